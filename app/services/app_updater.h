#pragma once
// The self-updater as the settings screen and the start-up sequence use it: one ask of the upgrade
// service, preparing and starting the download of an entry, the install, the periodic checker.
// The real updater replaces this default (setInstance); until then the ask answers a failure
// and nothing is downloaded.
#include <QFuture>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <memory>
#include <optional>

namespace app {

// What the version line of the settings screen shows. QML reads enumeration values only when
// they begin with a capital letter.
namespace VersionStatusEnum {
Q_NAMESPACE
QML_NAMED_ELEMENT(VersionStatus)
enum Value { Normal, Check, CheckFail, NoUpdate, HasUpdate, Downloaded };
Q_ENUM_NS(Value)
}  // namespace VersionStatusEnum
using VersionStatus = VersionStatusEnum::Value;

// One installable package of the upgrade service's reply.
struct AppUpdateEntry {
    QString changeLog, url, sign, pkgName;
    qint64 size = 0;
    QString newAppVer;  // the version code, a decimal number when the reply is sound
    QString newAppVerName;
    bool force = false;  // its install strategy forces the update
};

// One answer of the upgrade service. `code` "000000": `latest` is the newest installable entry
// (none when no entry qualifies); "300012": no update; anything else a failure described by
// `message` (the updater's own transport failures included).
struct AppUpdateCheck {
    QString code, message;
    std::optional<AppUpdateEntry> latest;
};

class DownloadController;

class AppUpdater {
public:
    virtual ~AppUpdater() = default;
    static AppUpdater& instance();
    // The updater in force; nullptr puts the default back. Whoever installs one keeps it alive.
    static void setInstance(AppUpdater* updater);

    virtual void startAutoUpdateChecker();
    bool started() const { return started_; }

    // Asks the upgrade service once; always completes, a failure as a reply with its own code.
    virtual QFuture<AppUpdateCheck> checkUpdate();
    // The running build number ("0" when the package gives none).
    virtual QString buildNumber() const;
    // Prepares the download of `entry`; `controller` is the update window's, none outside it.
    virtual void initialize(const AppUpdateEntry& entry, bool autoUpdate, bool force,
                            std::shared_ptr<DownloadController> controller);
    // True when the prepared entry's package is on disk, complete and matching its signature.
    virtual QFuture<bool> downloadedLatestVersion();
    virtual void checkAndStartDownload();
    virtual void installUpdate();
    virtual void cancelDownload();

private:
    bool started_ = false;
};

}  // namespace app
