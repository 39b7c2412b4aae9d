/*
 * Checks for a newer build, downloads its package into a private folder, verifies it and starts
 * the installer. AppUpdater forwards to a private Impl that holds the entry of the last check, the
 * download state and an optional DownloadController window mirroring status, progress and time
 * left. A download is one QNetworkReply written into a ".part" file. When it finishes, its size is
 * checked and its MD5 computed on a worker thread; a match renames the part to the package and
 * records its version under "downloaded_version", and a mismatch downloads again up to
 * kMaxMd5Restarts times. Install hashes the package once more, then launches it and exits.
 */
#include "app_updater.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QPromise>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <thread>

#include "build_settings.h"
#include "lib_account_api/logged_body.h"
#include "lib_account_api/service_urls.h"
#include "preferences/pref.h"
#include "services/download_controller.h"
#include "services/update_api.h"
#include "store/registry.h"
#include "utils/app_paths.h"
#include "utils/dialog_utils.h"
#include "utils/log_util.h"
#include "utils/native_application_util.h"
#include "utils/package_util.h"
#include "utils/toast_util.h"

namespace app {
namespace {
constexpr auto kAppUpdaterTag = "AppUpdater";
const QString kDownloadedVersion = QStringLiteral("downloaded_version");
// Set by setInstance(); instance() prefers it over its own fallback.
AppUpdater* installed = nullptr;

// An already finished future holding `value`, so the quick answers share the signature of the
// hashing one.
template <typename T> QFuture<T> ready(T value) {
    QPromise<T> promise;
    promise.start();
    promise.addResult(std::move(value));
    promise.finish();
    return promise.future();
}

// One to eighteen ASCII digits only, so toLongLong cannot overflow: "120" gives 120, while "",
// "-5", "1.2" and a 19-digit string give nothing.
std::optional<qint64> decimal(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
    if (!digits.match(text).hasMatch()) return std::nullopt;
    return text.toLongLong();
}

// An absent key, PrefArgumentError and PrefTypeError all give the fallback, so a bad preference
// never stops a check.
bool updatePrefBool(const QString& key, bool fallback) {
    try {
        return PrefUtil::getBool(key).value_or(fallback);
    } catch (const std::exception&) {
        return fallback;
    }
}

// The MD5 of a whole file, read as a stream off the event loop; "" when it cannot be read.
void md5OfFile(const QString& path, QObject* context, std::function<void(QString)> done) {
    // The thread is detached; `done` runs on the context's thread through a queued call, and not
    // at all when the context has been destroyed by then.
    std::thread([path, context = QPointer<QObject>(context), done = std::move(done)] {
        QString hex;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            QCryptographicHash hash(QCryptographicHash::Md5);
            // addData reads the file to its end; a read failure leaves `hex` empty, which no
            // expected MD5 matches.
            if (hash.addData(&file)) hex = QString::fromLatin1(hash.result().toHex());
        }
        if (context)
            QMetaObject::invokeMethod(
                context, [done, hex] { done(hex); }, Qt::QueuedConnection);
    }).detach();
}

}  // namespace

struct AppUpdater::Impl {
    AppUpdater* q;
    // Parent of the network manager and the timer and context of every continuation, so all of
    // them go with Impl.
    QObject context;
    QNetworkAccessManager* network = nullptr;
    QTimer* autoCheckTimer = nullptr;
    int intervalMs = kCheckIntervalMs;

    AppUpdateEntry entry;
    // Set by initialize(); checkAndStartDownload() does nothing before it.
    bool prepared = false;
    bool forceUpdate = false;
    std::shared_ptr<DownloadController> controller;
    QString packageFolder;
    bool isDownloading = false;
    // The running download's last progress, for a window that attaches to it later.
    double progress = 0;
    qint64 timeLeftSeconds = 0;
    // Nulls itself once the reply is deleted, so cancelDownload() and the destructor never touch a
    // deleted reply.
    QPointer<QNetworkReply> reply;
    // Tells a user's cancel apart from the other aborts when the reply finishes.
    bool cancelled = false;
    bool installing = false;
    Launcher launcher = [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    };
    std::function<void()> exit = [] { NativeApplicationUtil::runExitProcedure(); };

    QString folder() const {
        return packageFolder.isEmpty() ? AppPaths::supportFolder() + QStringLiteral("/update") : packageFolder;
    }
    // Empty when pkgName fails isSafePackageName, and savePath() is then empty too; callers take
    // an empty path as no package. E.g. pkgName "app-121" gives "app-121" followed by the build's
    // package suffix.
    QString fileName() const {
        return isSafePackageName(entry.pkgName)
                   ? entry.pkgName + QString::fromLatin1(build_settings::kUpdatePackageSuffix)
                   : QString();
    }
    QString savePath() const { return fileName().isEmpty() ? QString() : folder() + '/' + fileName(); }
    QString partPath() const { return savePath() + QStringLiteral(".part"); }

    // Whether the prepared entry is newer than the running build; logs as the check does.
    bool isNewer() const {
        // Both codes are compared as numbers: build "120" against latest "121" is newer; "121"
        // against "121", or any code that is not plain digits, is not.
        const QString build = q->buildNumber();
        LogUtil::info(kAppUpdaterTag, "current version: " + build + ", latest version: " + entry.newAppVer);
        const auto running = decimal(build), latest = decimal(entry.newAppVer);
        if (!running || !latest) {
            LogUtil::info(kAppUpdaterTag, "a version code is not a decimal number; no update is offered");
            return false;
        }
        if (*running >= *latest) {
            LogUtil::info(kAppUpdaterTag, QStringLiteral("当前已是最新版"));
            return false;
        }
        return true;
    }

    // The recorded version goes with the files, so downloadedLatestVersion() can never match a
    // stale package against it.
    void clearCache() {
        QFile::remove(savePath());
        QFile::remove(partPath());
        PlainPreferences::remove(kDownloadedVersion);
    }

    void setStatus(DownloadStatus status) {
        if (controller) controller->updateStatus(status);
    }

    // A window opened while a download runs (started by a check, without a window) takes it
    // over from here on: it shows the progress so far, then the rest and the end.
    void attach(std::shared_ptr<DownloadController> window) {
        controller = std::move(window);
        LogUtil::info(kAppUpdaterTag, "a download is running; its entry stays and the window follows it");
        controller->updateStatus(DownloadStatus::Downloading);
        controller->updateProgress(progress);
        controller->updateTimeLeft(timeLeftSeconds);
    }

    // The verified package is on disk: tell the window and prompt (forced always, the notice once
    // a run).
    void announceDownloaded() {
        // A forced update prompts every time; otherwise the notice shows only while
        // "shouldShowUpdateNotice" holds, which defaults to true and is then set to false.
        if (controller) controller->updateDownLoadFinished();
        const bool showNotice = updatePrefBool(QStringLiteral("shouldShowUpdateNotice"), true);
        if (forceUpdate) {
            promptInstall(true);
        } else if (showNotice) {
            promptInstall(false);
            PrefUtil::setBool(QStringLiteral("shouldShowUpdateNotice"), false);
        }
    }

    void promptInstall(bool force) {
        // The force dialog installs without closing itself; the notice is closed first.
        if (force)
            DialogUtils::showForceUpdateDialog([this] { q->installUpdate(); });
        else
            DialogUtils::showUpdateNotice(entry.newAppVerName, entry.changeLog,
                                          [this](const DialogUtils::Action& close) {
                                              close();
                                              q->installUpdate();
                                          });
    }

    void promptUpdateNotice(const AppUpdateEntry& e) {
        DialogUtils::showUpdateNotice(e.newAppVerName, e.changeLog, [this, e](const DialogUtils::Action& close) {
            close();
            // Accepting the notice registers a new DownloadController, which then gets every
            // status, and opens the window wired to download, install and cancel.
            controller = Registry::put(std::make_shared<DownloadController>(), true);
            DialogUtils::openUpdateWindow(entryMap(e),
                                          {[this] { q->checkAndStartDownload(); }, [this] { q->installUpdate(); },
                                           [this] { q->cancelDownload(); }, nullptr});
        });
    }

    static QVariantMap entryMap(const AppUpdateEntry& e) {
        return {{"changeLog", e.changeLog},
                {"newAppVer", e.newAppVer},
                {"newAppVerName", e.newAppVerName},
                {"size", e.size},
                {"force", e.force}};
    }

    void periodicCheck() {
        // Both preferences are read before the request, so the values at the check's start decide
        // what its answer does.
        const bool autoUpdate = updatePrefBool(QStringLiteral("autoUpdate"), false);
        const bool showNotice = updatePrefBool(QStringLiteral("shouldShowUpdateNotice"), true);
        q->checkUpdate().then(&context, [this, autoUpdate, showNotice](const AppUpdateCheck& reply) {
            // Any reply code other than "000000" ends the check, and "300012" ends it without a
            // log line.
            if (reply.code != QLatin1String("000000")) {
                if (reply.code != QLatin1String("300012"))
                    LogUtil::info(kAppUpdaterTag, "update check failed: " + reply.code + " " +
                                                      account::LoggedBody::text(reply.message));
                return;
            }
            if (!reply.latest) return;
            if (isDownloading) {
                // A running download keeps its entry and its window.
                LogUtil::info(kAppUpdaterTag, "a download is running; the check changes nothing");
                return;
            }
            const AppUpdateEntry& e = *reply.latest;
            // With no download running, this replaces the entry and leaves no window attached; a
            // forced or auto update then downloads at once, and checkAndStartDownload() itself
            // refuses a build that is not newer.
            q->initialize(e, autoUpdate, e.force, nullptr);
            if (forceUpdate || autoUpdate) {
                q->checkAndStartDownload();
                return;
            }
            if (!isNewer()) return;
            if (showNotice) {
                promptUpdateNotice(e);
                PrefUtil::setBool(QStringLiteral("shouldShowUpdateNotice"), false);
            }
        });
    }

    void fail(const QString& reason) {
        LogUtil::info(kAppUpdaterTag, reason);
        setStatus(DownloadStatus::Error);
        // Cleared after the status is set, so a window sees Error while the state still reads as
        // downloading.
        isDownloading = false;
    }

    // One transfer into "<name>.part", always from the first byte: a part left by an earlier
    // transfer (or a killed run) is discarded, never continued.
    void startDownload(int restarts) {
        const QUrl url(entry.url);
        if (!account::ServiceUrls::isAcceptableReplyUrl(url)) {
            // Marked as downloading only so the window sees Downloading, then Error, as it would
            // for a transfer that failed.
            isDownloading = true;
            setStatus(DownloadStatus::Downloading);
            return fail(QStringLiteral("下载异常: ") + "refused download address (not https)");
        }
        if (!AppPaths::makePrivatePath(folder())) {
            isDownloading = true;
            return fail(QStringLiteral("下载异常: ") + "cannot create the package folder");
        }
        // Applied again to a folder that already existed.
        QFile::setPermissions(folder(), AppPaths::kPrivateFolder);
        const QString part = partPath();
        // Any earlier part is deleted, so the new transfer never appends to old bytes.
        QFile::remove(part);
        cancelled = false;
        isDownloading = true;
        progress = 0;
        timeLeftSeconds = 0;
        setStatus(DownloadStatus::Downloading);

        QNetworkRequest request(url);
        // Each redirect then waits for redirectAllowed, which the redirected handler emits only
        // for an https target.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
        // Made on the first download and reused for the later ones.
        if (!network) network = new QNetworkAccessManager(&context);
        QNetworkReply* r = network->get(request);
        reply = r;

        // State shared by the reply's handlers; it lives as long as those connections, that is,
        // with the reply.
        auto file = std::make_shared<QFile>(part);
        auto opened = std::make_shared<bool>(false);
        auto received = std::make_shared<qint64>(0);
        auto refused = std::make_shared<QString>();
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();

        QObject::connect(r, &QNetworkReply::redirected, r, [r, refused](const QUrl& target) {
            // Only https leads on; a redirect never lowers the transport.
            if (target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
                emit r->redirectAllowed();
                return;
            }
            *refused = "redirect to a non-https address refused";
            r->abort();
        });
        QObject::connect(r, &QNetworkReply::readyRead, r, [this, r, file, opened, received, refused, clock] {
            const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // A body under a non-2xx status is never written; the finished handler reports that
            // status.
            if (status < 200 || status > 299) return;
            // The part is opened on the first 2xx data, so a reply that fails outright leaves no
            // file.
            if (!*opened) {
                if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                    *refused = "cannot write " + file->fileName();
                    r->abort();
                    return;
                }
                file->setPermissions(AppPaths::kPrivateFile);
                *opened = true;
            }
            const QByteArray bytes = r->readAll();
            // Aborts as soon as a chunk would pass the announced size: with 1000 bytes announced
            // and 900 received, a 200-byte chunk is refused.
            if (*received + bytes.size() > entry.size) {
                *refused = "the package is larger than announced";
                r->abort();
                return;
            }
            if (file->write(bytes) != bytes.size()) {
                *refused = "cannot write " + file->fileName();
                r->abort();
                return;
            }
            *received += bytes.size();
            if (!isDownloading || entry.size <= 0) return;
            // E.g. 250 of 1000 bytes gives 0.25.
            progress = std::clamp(double(*received) / double(entry.size), 0.0, 1.0);
            if (controller) controller->updateProgress(progress);
            const qint64 ms = clock->elapsed();
            // Bytes per second since the request: 500000 bytes in 2000 ms is 250000 B/s, and with
            // 1000000 announced the remaining 500000 bytes give 2 seconds.
            const double speed = ms > 0 ? double(*received) / double(ms) * 1000.0 : 0;
            if (speed <= 0) return;
            timeLeftSeconds = std::llround(double(entry.size - *received) / speed);
            if (controller) controller->updateTimeLeft(timeLeftSeconds);
        });
        // Tied to `context`, not to the reply, so this handler goes with Impl.
        QObject::connect(r, &QNetworkReply::finished, &context, [this, r, file, refused, restarts] {
            r->deleteLater();
            file->close();
            const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QNetworkReply::NetworkError error = r->error();
            // Checked first, since the user's abort also sets a network error that would otherwise
            // read as a failure; the window is reset to Init and the files go.
            if (cancelled) {
                if (controller) {
                    controller->updateStatus(DownloadStatus::Init);
                    controller->updateProgress(0);
                    controller->updateTimeLeft(0);
                }
                clearCache();
                isDownloading = false;
                return;
            }
            // A reason set before an abort (redirect, write or size) is reported instead of the
            // abort's own error.
            if (!refused->isEmpty()) {
                QFile::remove(partPath());
                return fail(QStringLiteral("下载异常: ") + *refused);
            }
            if (error != QNetworkReply::NoError || status < 200 || status > 299)
                return fail(QStringLiteral("下载异常: ") + (status ? QString::number(status) + ' ' : QString()) +
                            r->errorString());
            // Within 2xx only 200 and 206 are taken; e.g. a 204 fails.
            if (status != 200 && status != 206) return fail(QStringLiteral("下载失败: ") + QString::number(status));
            // A longer body was refused while it came; a shorter one cannot match its MD5.
            if (const qint64 size = QFileInfo(partPath()).size(); size != entry.size) {
                LogUtil::info(
                    kAppUpdaterTag,
                    QStringLiteral("the package is shorter than announced: %1 of %2 bytes").arg(size).arg(entry.size));
                return downloadAgainOrGiveUp(restarts);
            }
            // The hash arrives on `context`'s thread, and the restart count travels with it.
            md5OfFile(partPath(), &context, [this, restarts](const QString& md5) { verifyDownloaded(md5, restarts); });
        });
    }

    void verifyDownloaded(const QString& md5, int restarts) {
        LogUtil::info(kAppUpdaterTag, QStringLiteral("计算的 MD5: ") + md5);
        LogUtil::info(kAppUpdaterTag, QStringLiteral("期待的 MD5: ") + account::LoggedBody::text(entry.sign.toLower()));
        // toHex gives lowercase digits, so the announced sign is lowered to compare; an empty
        // hash, from a file that could not be read, never matches.
        if (!md5.isEmpty() && md5 == entry.sign.toLower()) {
            // QFile::rename does not overwrite, so an older package is removed first.
            QFile::remove(savePath());
            if (!QFile::rename(partPath(), savePath()))
                return fail(QStringLiteral("下载异常: ") + "cannot rename the package");
            // The version is recorded only once the package is in place, and
            // downloadedLatestVersion() relies on it.
            PlainPreferences::setString(kDownloadedVersion, entry.newAppVer);
            isDownloading = false;
            announceDownloaded();
            return;
        }
        downloadAgainOrGiveUp(restarts);
    }

    // After an MD5 mismatch: the file goes, and the download starts again until the restarts
    // are used up.
    void downloadAgainOrGiveUp(int restarts) {
        clearCache();
        // `restarts` counts the transfers after the first, which starts with 0, so at most
        // kMaxMd5Restarts + 1 transfers run.
        if (restarts >= kMaxMd5Restarts) {
            LogUtil::info(kAppUpdaterTag, QStringLiteral("MD5 校验失败，放弃下载（已重新下载 %1 次）").arg(restarts));
            return fail(QStringLiteral("下载异常: ") + "MD5 mismatch after every retry");
        }
        LogUtil::info(kAppUpdaterTag, QStringLiteral("MD5 校验失败，重新下载"));
        startDownload(restarts + 1);
    }
};

AppUpdater::AppUpdater() : d_(std::make_unique<Impl>()) { d_->q = this; }

AppUpdater::~AppUpdater() {
    // An outstanding transfer is aborted when the updater is destroyed.
    if (d_->reply) d_->reply->abort();
}

AppUpdater& AppUpdater::instance() {
    static AppUpdater* fallback = new AppUpdater();
    // The updater passed to setInstance() when one is set; otherwise a fallback made on the first
    // call and kept for the process.
    return installed ? *installed : *fallback;
}

void AppUpdater::setInstance(AppUpdater* updater) { installed = updater; }

void AppUpdater::startAutoUpdateChecker() {
    // The timer is made once; a later call restarts it with the current interval and checks again
    // at once.
    started_ = true;
    if (!d_->autoCheckTimer) {
        d_->autoCheckTimer = new QTimer(&d_->context);
        QObject::connect(d_->autoCheckTimer, &QTimer::timeout, &d_->context, [this] { d_->periodicCheck(); });
    }
    d_->autoCheckTimer->start(d_->intervalMs);
    d_->periodicCheck();
}

QFuture<AppUpdateCheck> AppUpdater::checkUpdate() { return UpdateApi::checkUpdate(); }

QString AppUpdater::buildNumber() const {
    const QString number = PackageUtil::getPackageInfo().buildNumber;
    // An empty build number reads as "0", which any positive decimal latest version is newer than.
    return number.isEmpty() ? QStringLiteral("0") : number;
}

void AppUpdater::initialize(const AppUpdateEntry& entry, bool, bool force,
                            std::shared_ptr<DownloadController> controller) {
    // A running download keeps its entry: only a different, non-null window takes it over.
    if (d_->isDownloading) {
        if (controller && controller != d_->controller)
            d_->attach(std::move(controller));
        else
            LogUtil::info(kAppUpdaterTag, "a download is running; its entry stays");
        return;
    }
    d_->entry = entry;
    d_->prepared = true;
    d_->forceUpdate = force;
    d_->controller = std::move(controller);
    // A refused name is only logged here; its empty savePath() stops any download and install
    // later.
    if (!isSafePackageName(entry.pkgName))
        LogUtil::warning(kAppUpdaterTag, "package name refused: not a safe file name");
}

QFuture<bool> AppUpdater::downloadedLatestVersion() {
    const QString path = d_->savePath();
    // The cheap tests run first (file present, recorded version equal to the entry's, size equal
    // to the announced one), and only then is the file hashed.
    if (path.isEmpty() || !QFileInfo::exists(path)) return ready(false);
    LogUtil::info(kAppUpdaterTag, QStringLiteral("文件存在"));
    if (PlainPreferences::getString(kDownloadedVersion).value_or(QString()) != d_->entry.newAppVer) return ready(false);
    LogUtil::info(kAppUpdaterTag, QStringLiteral("文件存在且是最新版本"));
    if (QFileInfo(path).size() != d_->entry.size) return ready(false);
    LogUtil::info(kAppUpdaterTag, QStringLiteral("下载完成，版本匹配"));
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    const QString expected = d_->entry.sign.toLower();
    md5OfFile(path, &d_->context, [promise, expected](const QString& md5) {
        LogUtil::info(kAppUpdaterTag, QStringLiteral("计算的 MD5: ") + md5);
        LogUtil::info(kAppUpdaterTag, QStringLiteral("期待的 MD5: ") + account::LoggedBody::text(expected));
        promise->addResult(!md5.isEmpty() && md5 == expected);
        promise->finish();
    });
    return promise->future();
}

void AppUpdater::checkAndStartDownload() {
    // Nothing starts while a download runs, before initialize(), or for a build that is not newer.
    if (d_->isDownloading || !d_->prepared) return;
    if (!d_->isNewer()) return;
    if (d_->savePath().isEmpty()) {
        d_->setStatus(DownloadStatus::Error);
        LogUtil::warning(kAppUpdaterTag, "download refused: the package name is not a safe file name");
        return;
    }
    downloadedLatestVersion().then(&d_->context, [this](bool downloaded) {
        // A download may have started while the existing package was hashed.
        if (d_->isDownloading) return;
        if (downloaded) {
            d_->announceDownloaded();
            return;
        }
        // A package that did not verify and its recorded version go before the new transfer.
        QFile::remove(d_->savePath());
        PlainPreferences::remove(kDownloadedVersion);
        d_->startDownload(0);
    });
}

void AppUpdater::installUpdate() {
    // A second press while the package is checked would start the installer twice.
    if (d_->installing) {
        LogUtil::info(kAppUpdaterTag, "an install is already running");
        return;
    }
    const QString path = d_->savePath();
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        LogUtil::info(kAppUpdaterTag, "no package to install");
        ToastUtil::showWarning(QStringLiteral("安装包不存在，请重新下载"), 3000);
        return;
    }
    // Set before the hashing and cleared when its result comes, so a second press in between is
    // refused.
    d_->installing = true;
    const QString expected = d_->entry.sign.toLower();
    md5OfFile(path, &d_->context, [this, path, expected](const QString& md5) {
        d_->installing = false;
        // The package is hashed again, since the file may have changed after it was verified.
        if (md5.isEmpty() || md5 != expected) {
            LogUtil::warning(kAppUpdaterTag, "the package on disk no longer matches its MD5; it is deleted");
            d_->clearCache();
            d_->setStatus(DownloadStatus::Error);
            ToastUtil::showWarning(QStringLiteral("安装包校验失败，已删除，请重新下载"), 3000);
            return;
        }
        // A launcher that cannot start leaves the application running and shows the package path
        // for a manual install.
        if (!d_->launcher(QStringLiteral("xdg-open"), {path})) {
            LogUtil::warning(kAppUpdaterTag, "xdg-open could not be started");
            ToastUtil::showWarning(QStringLiteral("无法打开安装程序，请手动安装：%1").arg(path), 5000);
            return;
        }
        LogUtil::info(kAppUpdaterTag, "installer started; exiting");
        d_->exit();
    });
}

void AppUpdater::cancelDownload() {
    // Ignored when nothing runs, or a cancel is already under way; the reply's finished handler
    // resets the window and removes the files.
    if (!d_->isDownloading || !d_->reply || d_->cancelled) return;
    LogUtil::info(kAppUpdaterTag, QStringLiteral("用户取消下载"));
    d_->cancelled = true;
    d_->reply->abort();
}

void AppUpdater::removePartialPackages() {
    // The running transfer's own part is kept; every other ".part" in the folder, hidden ones
    // included, is removed.
    const QString running = d_->isDownloading ? QFileInfo(d_->partPath()).fileName() : QString();
    QStringList removed, failed;
    const QFileInfoList entries = QDir(d_->folder()).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (!name.endsWith(QLatin1String(".part")) || name == running) continue;
        (QFile::remove(entry.filePath()) ? removed : failed) << name;
    }
    if (!removed.isEmpty())
        LogUtil::info(kAppUpdaterTag, "removed the partial packages of downloads cut short: " + removed.join(", "));
    if (!failed.isEmpty()) LogUtil::warning(kAppUpdaterTag, "cannot remove the partial packages " + failed.join(", "));
}

QString AppUpdater::savePath() const { return d_->savePath(); }
bool AppUpdater::isDownloading() const { return d_->isDownloading; }
std::shared_ptr<DownloadController> AppUpdater::downloadController() const { return d_->controller; }

bool AppUpdater::isSafePackageName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._-]{1,128}$"));
    // E.g. "app_1.2-x" passes, while "../a" fails on '/' and a 129-character name on its length;
    // "." and ".." fit the pattern, so they are refused by name.
    return pattern.match(name).hasMatch() && name != "." && name != "..";
}

void AppUpdater::setPackageFolder(const QString& folder) { d_->packageFolder = folder; }
void AppUpdater::setLauncher(Launcher launcher) { d_->launcher = std::move(launcher); }
void AppUpdater::setExitAction(std::function<void()> exit) { d_->exit = std::move(exit); }
// Read only by startAutoUpdateChecker(), so a new interval takes effect at its next call.
void AppUpdater::setCheckIntervalMs(int ms) { d_->intervalMs = ms; }

}  // namespace app
