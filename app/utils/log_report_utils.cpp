#include "log_report_utils.h"

#include "build_settings.h"
#include "utils/clock.h"
#include "utils/date_util.h"

namespace app {
namespace {
int accepted = 0;
QString lastId;
QString now() { return DateUtil::formatDate(Clock::now()); }

// The fields every recorder and account event carries after its own: the account (when someone is
// logged in), the time, the platform and the version, then the caller's extra fields.
QVariantMap withCommonFields(QVariantMap udmap, const std::optional<QString>& account, const QVariantMap& extraFields) {
    if (account) udmap["account"] = *account;
    udmap["time"] = now();
    udmap["platform"] = "macos";
    udmap["version"] = build_settings::kVersion;
    udmap.insert(extraFields);
    return udmap;
}
}  // namespace

void LogReportUtils::firstStartupReportLog() {
    reportEvent("FD2501001001", {{"time", now()}, {"version", build_settings::kVersion}});
}

void LogReportUtils::settingReportLog(const QString& id) {
    reportEvent(id, {{"time", now()}, {"version", build_settings::kVersion}});
}

void LogReportUtils::deviceReportLog(const std::optional<QString>& account, const QString& eventId, const QString& model,
                                     const QString& sn, const QVariantMap& extraFields) {
    reportEvent(eventId, withCommonFields({{"model", model}, {"sn", sn}}, account, extraFields));
}

void LogReportUtils::authReportLog(const QString& eventId, const std::optional<QString>& account,
                                   const QVariantMap& extraFields) {
    reportEvent(eventId, withCommonFields({}, account, extraFields));
}

void LogReportUtils::switchDeviceReportLog(const std::optional<QString>& account, const QString& afterSn,
                                           const QString& beforeSn, const QString& eventId,
                                           const QVariantMap& extraFields) {
    reportEvent(eventId,
                withCommonFields({{"model", "zx8"}, {"beforeSn", beforeSn}, {"afterSn", afterSn}}, account, extraFields));
}

void LogReportUtils::reportEvent(const QString& id, const QVariantMap&) {
    ++accepted;
    lastId = id;
}

int LogReportUtils::acceptedEvents() { return accepted; }
QString LogReportUtils::lastEventId() { return lastId; }

}  // namespace app
