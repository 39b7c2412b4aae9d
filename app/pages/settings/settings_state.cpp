/*
 * Builds the texts of the version line from the status, the current version and the latest version
 * that SettingsState holds. The service hotline comes from the build settings.
 */
#include "settings_state.h"

#include "build_settings.h"

namespace app {

QString SettingsState::hotline() { return QString::fromUtf8(build_settings::kServiceHotline); }

QString SettingsState::versionText() const {
    const QString v = currentVersion_;
    switch (status_) {
    case VersionStatus::Normal:
    case VersionStatus::Check: return QStringLiteral("当前版本:  ") + v;
    case VersionStatus::CheckFail: return QStringLiteral("当前版本: ") + v;
    case VersionStatus::NoUpdate: return QStringLiteral("当前已是最新版本:  ") + v;
    // Once a newer version is known, the line leads with that version and versionHint adds the
    // current one in brackets; e.g. status HasUpdate with latest "2.1.0" gives "检测到新版本: 2.1.0 ".
    case VersionStatus::HasUpdate: return QStringLiteral("检测到新版本: ") + latestVersion_ + QLatin1Char(' ');
    case VersionStatus::Downloaded: return QStringLiteral("已下载新版本: ") + latestVersion_ + QLatin1Char(' ');
    }
    // Reached only for a status value outside the listed enum cases.
    return QString();
}

QString SettingsState::versionHint() const {
    if (status_ != VersionStatus::HasUpdate && status_ != VersionStatus::Downloaded) return QString();
    return QStringLiteral("（当前版本:  ") + currentVersion_ + QStringLiteral("）");
}

QString SettingsState::versionLink() const {
    switch (status_) {
    case VersionStatus::Normal:
    case VersionStatus::CheckFail: return QStringLiteral("检查更新");
    case VersionStatus::HasUpdate: return QStringLiteral("立即更新");
    case VersionStatus::Downloaded: return QStringLiteral("重启更新");
    // Check and NoUpdate land here, so there is no link while a check runs or when the version is
    // already the newest.
    default: return QString();
    }
}

}  // namespace app
