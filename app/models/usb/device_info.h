#pragma once
// One identified recorder. Built once by the identification worker and handed to the event
// loop as a value; there it is shared (DeviceInfoPtr) so that a battery refresh, which changes
// useBattery and storageUsed in place, is seen by every holder and a removal leaves no holder
// with a dangling record.
#include <QMetaType>
#include <QString>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

namespace app {

struct DeviceInfo {
    QString path;  // call-out device path; identifies the entry
    std::optional<int> vendorId;
    std::optional<int> productId;
    QString name;
    QString model = QStringLiteral("zx8");
    QString sn;
    QString version;
    int totalBattery = 100;
    int useBattery = 0;
    int storageTotal = 0;  // MB
    int storageUsed = 0;   // MB

    // The eleven fields in order, vendorId and productId as null.
    nlohmann::ordered_json toJson() const;
    // "DeviceInfo(" + sn + ")".
    QString toString() const;

    // Text from the recorder without control characters (line breaks, escapes, NUL...), so it
    // cannot break a log line or an HTTP header.
    static QString cleanText(const QString& text);
};

using DeviceInfoPtr = std::shared_ptr<DeviceInfo>;

}  // namespace app

Q_DECLARE_METATYPE(app::DeviceInfo)
Q_DECLARE_METATYPE(app::DeviceInfoPtr)
