/*
 * Turns a recorder's identity into JSON and log text, and reads single fields of a recorder's JSON
 * answer. Text fields are length-checked and then stripped of control and bidirectional
 * characters. Integer fields are widened to 64 bits, with unsigned values held at the signed
 * maximum. A field of the wrong type throws std::runtime_error, so the whole answer can be
 * refused.
 */
#include "device_info.h"

#include <limits>
#include <stdexcept>

namespace app {

nlohmann::ordered_json DeviceInfo::toJson() const {
    // A missing vendor or product id becomes JSON null, not 0.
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
        // Other_Control covers characters such as NUL, tab, CR, LF and ESC; U+2028 and U+2029, the
        // line and paragraph separators, are not in that category and so are tested by code.
        if (category == QChar::Other_Control || c == QChar(0x2028) || c == QChar(0x2029)) continue;
        // Marks and embeddings, overrides and isolates of the bidirectional algorithm.
        const char16_t u = c.unicode();
        if (u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069))
            continue;
        out += c;
    }
    return out;
}

QString DeviceInfo::textField(const nlohmann::ordered_json& object, const char* key) {
    if (!object.contains(key) || object[key].is_null()) return QString();
    if (!object[key].is_string()) throw std::runtime_error(std::string("\"") + key + "\" is not a text");
    const std::string& text = object[key].get_ref<const std::string&>();
    const QString decoded = QString::fromStdString(text);
    // The limit counts UTF-16 units after decoding and is applied before cleaning, so characters
    // that are later stripped still count.
    if (decoded.size() > kMaxTextChars)
        throw std::runtime_error(std::string("\"") + key + "\" is " + std::to_string(decoded.size()) +
                                 " characters long, more than " + std::to_string(kMaxTextChars));
    return cleanText(decoded);
}

qint64 DeviceInfo::integerField(const nlohmann::ordered_json& object, const char* key) {
    if (!object.contains(key) || object[key].is_null()) return 0;
    const auto& value = object[key];
    if (!value.is_number_integer()) throw std::runtime_error(std::string("\"") + key + "\" is not an integer");
    if (value.is_number_unsigned()) {
        const auto big = value.get<std::uint64_t>();
        // A value above the signed maximum, such as 2^64-1, becomes 9223372036854775807 instead of
        // wrapping to -1.
        return big > std::uint64_t(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                       : qint64(big);
    }
    return value.get<std::int64_t>();
}

}  // namespace app
