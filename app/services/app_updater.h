#pragma once
// The self-updater as the settings screen and the start-up sequence use it: one ask of the upgrade
// service, preparing and starting the download of an entry, the install, the periodic checker.
// The package (the program's Debian package) is downloaded as "<name>.part" into a private folder,
// renamed only once its length and MD5 match, checked again before every install, and handed to
// the desktop's installer (xdg-open); the program then exits through the menu's Exit path.
// Tests replace the whole updater (setInstance) or only its seams (folder, launcher, exit).
#include <QFuture>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <functional>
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
    AppUpdater();
    virtual ~AppUpdater();
    AppUpdater(const AppUpdater&) = delete;
    AppUpdater& operator=(const AppUpdater&) = delete;

    static constexpr int kCheckIntervalMs = 300 * 1000;
    // Downloads restarted after an MD5 mismatch (a body shorter than announced is one) before the
    // window shows the failure.
    static constexpr int kMaxMd5Restarts = 3;
    // Starts a program with an argument list; true once it has started.
    using Launcher = std::function<bool(const QString& program, const QStringList& arguments)>;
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
    // While a download runs its entry stays, and a window's controller is attached to it.
    virtual void initialize(const AppUpdateEntry& entry, bool autoUpdate, bool force,
                            std::shared_ptr<DownloadController> controller);
    // True when the prepared entry's package is on disk, complete and matching its signature.
    virtual QFuture<bool> downloadedLatestVersion();
    virtual void checkAndStartDownload();
    // Checks the package again and hands it to the installer; a second call while one runs does
    // nothing.
    virtual void installUpdate();
    virtual void cancelDownload();
    // Removes the partial packages ("<name>.part") that downloads cut short left in the package
    // folder; a running download keeps its own. The start-up runs it before any download can
    // start: a package no longer offered would otherwise leave its part for good.
    void removePartialPackages();

    // The package file's full path ("" before an entry with a safe package name is prepared).
    QString savePath() const;
    bool isDownloading() const;
    std::shared_ptr<DownloadController> downloadController() const;
    // A package name is letters, digits, ".", "_" and "-", at most 128 characters.
    static bool isSafePackageName(const QString& name);

    // Seams: the package folder (default: "update" in the application-support folder), the
    // launcher of the installer, the exit (default: the menu's Exit procedure), the interval.
    void setPackageFolder(const QString& folder);
    void setLauncher(Launcher launcher);
    void setExitAction(std::function<void()> exit);
    void setCheckIntervalMs(int ms);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
    bool started_ = false;
};

}  // namespace app
