#include "log_report_utils.h"

#include "build_settings.h"
#include "utils/clock.h"

namespace app {
namespace {
int accepted = 0;
QString lastId;
QString now() { return Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }
}  // namespace

void LogReportUtils::firstStartupReportLog() {
    reportEvent("FD2501001001", {{"time", now()}, {"version", build_settings::kVersion}});
}

void LogReportUtils::settingReportLog(const QString& id) {
    reportEvent(id, {{"time", now()}, {"version", build_settings::kVersion}});
}

void LogReportUtils::deviceReportLog(const std::optional<QString>& account, const QString& eventId, const QString& model,
                                     const QString& sn, const QVariantMap& extraFields) {
    QVariantMap udmap{{"model", model}, {"sn", sn}};
    if (account) udmap["account"] = *account;
    udmap["time"] = now();
    udmap["platform"] = "macos";
    udmap["version"] = build_settings::kVersion;
    udmap.insert(extraFields);
    reportEvent(eventId, udmap);
}

void LogReportUtils::authReportLog(const QString& eventId, const std::optional<QString>& account,
                                   const QVariantMap& extraFields) {
    QVariantMap udmap;
    if (account) udmap["account"] = *account;
    udmap["time"] = now();
    udmap["platform"] = "macos";
    udmap["version"] = build_settings::kVersion;
    udmap.insert(extraFields);
    reportEvent(eventId, udmap);
}

void LogReportUtils::switchDeviceReportLog(const std::optional<QString>& account, const QString& afterSn,
                                           const QString& beforeSn, const QString& eventId,
                                           const QVariantMap& extraFields) {
    QVariantMap udmap{{"model", "zx8"}, {"beforeSn", beforeSn}, {"afterSn", afterSn}};
    if (account) udmap["account"] = *account;
    udmap["time"] = now();
    udmap["platform"] = "macos";
    udmap["version"] = build_settings::kVersion;
    udmap.insert(extraFields);
    reportEvent(eventId, udmap);
}

void LogReportUtils::reportEvent(const QString& id, const QVariantMap&) {
    ++accepted;
    lastId = id;
}

int LogReportUtils::acceptedEvents() { return accepted; }
QString LogReportUtils::lastEventId() { return lastId; }

}  // namespace app
