#include "device_info.h"

namespace app {

nlohmann::ordered_json DeviceInfo::toJson() const {
    auto optional = [](const std::optional<int>& v) {
        return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json();
    };
    return {{"path", path.toStdString()},       {"vendorId", optional(vendorId)}, {"productId", optional(productId)},
            {"name", name.toStdString()},       {"model", model.toStdString()},   {"sn", sn.toStdString()},
            {"version", version.toStdString()}, {"totalBattery", totalBattery},   {"useBattery", useBattery},
            {"storageTotal", storageTotal},     {"storageUsed", storageUsed}};
}

QString DeviceInfo::toString() const { return QStringLiteral("DeviceInfo(") + sn + QStringLiteral(")"); }

QString DeviceInfo::cleanText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        QChar::Category category = c.category();
        if (category == QChar::Other_Control || c == QChar(0x2028) || c == QChar(0x2029)) continue;
        out += c;
    }
    return out;
}

}  // namespace app
