#pragma once
// One identified recorder. Built once by the identification worker and handed to the event
// loop as a value; there it is shared (DeviceInfoPtr) so that a battery refresh, which changes
// useBattery and storageUsed in place, is seen by every holder and a removal leaves no holder
// with a dangling record.
#include <QMetaType>
#include <QString>
#include <algorithm>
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
    qint64 storageTotal = 0;  // MB
    qint64 storageUsed = 0;   // MB

    // The eleven fields in order, vendorId and productId as null.
    nlohmann::ordered_json toJson() const;
    // "DeviceInfo(" + sn + ")".
    QString toString() const;

    // Text from the recorder without control characters (line breaks, escapes, NUL...), so it
    // cannot break a log line or an HTTP header, nor bidirectional controls that reorder what is read.
    static QString cleanText(const QString& text);

    // The longest text field a recorder's answer may carry; a longer one refuses the answer.
    static constexpr qsizetype kMaxTextChars = 256;
    // A text field of a recorder's answer, cleaned: "" when absent; another type or a text longer
    // than kMaxTextChars throws std::runtime_error (the answer is refused).
    static QString textField(const nlohmann::ordered_json& object, const char* key);
    // An integer field in 64 bits: 0 when absent; another type throws std::runtime_error; a value
    // past the 64-bit range is held at its end.
    static qint64 integerField(const nlohmann::ordered_json& object, const char* key);
    // A charge as a percentage from 0 to 100.
    static int batteryPercent(qint64 value) { return int(std::clamp<qint64>(value, 0, 100)); }
};

using DeviceInfoPtr = std::shared_ptr<DeviceInfo>;

}  // namespace app

Q_DECLARE_METATYPE(app::DeviceInfo)
Q_DECLARE_METATYPE(app::DeviceInfoPtr)
