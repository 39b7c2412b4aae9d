#pragma once
// The telemetry reporter's interface. Events are accepted and, until the reporter is built,
// not sent anywhere.
#include <QString>
#include <QVariantMap>
#include <optional>

namespace app {

class LogReportUtils {
public:
    static void firstStartupReportLog();
    static void settingReportLog(const QString& id);
    static void deviceReportLog(const std::optional<QString>& account, const QString& eventId, const QString& model,
                                const QString& sn, const QVariantMap& extraFields = {});
    static void authReportLog(const QString& eventId, const std::optional<QString>& account = std::nullopt,
                              const QVariantMap& extraFields = {});
    static void switchDeviceReportLog(const std::optional<QString>& account, const QString& afterSn,
                                      const QString& beforeSn, const QString& eventId,
                                      const QVariantMap& extraFields = {});
    // Every event passes here; fire-and-forget.
    static void reportEvent(const QString& id, const QVariantMap& udmap);
    // Tests observe what would be sent.
    static int acceptedEvents();
    static QString lastEventId();
};

}  // namespace app
