/*
 * Connects the application to the host through HostChannels. init passes the log settings and
 * localized menu texts; once the host accepts them, it installs a handler that turns menu and
 * shutdown calls into log lines or the exit procedure. Exit can be held back by one process-wide
 * before-exit hook, whose future decides whether eventByExit is sent, and a flag drops new exit
 * requests while that future is pending. BackgroundActivityUtil asks the host to begin or end a
 * background task and logs the reply. NativeUrlLauncher hands checked web addresses to an external
 * opener process and answers through a future.
 */
#include "native_application_util.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QPromise>
#include <QUrl>

#include "build_settings.h"
#include "config/config.h"
#include "file_util.h"
#include "host_channels.h"
#include "l10n/app_localizations.h"
#include "log_util.h"

namespace app {
namespace {

constexpr const char* kNativeApplicationUtilTag = "nativeApplicationUtil";

NativeApplicationUtil::ExitHook& hookSlot() {
    static NativeApplicationUtil::ExitHook hook;
    return hook;
}
bool& exitRunning() {
    static bool running = false;
    return running;
}
QString& urlOpener() {
    // The opener program; setOpenerForTest replaces it for later launches.
    static QString program = QStringLiteral("xdg-open");
    return program;
}

QFuture<void> finished() {
    QPromise<void> p;
    p.start();
    p.finish();
    return p.future();
}

}  // namespace

NativeApplicationUtil::MenuTexts NativeApplicationUtil::menuTextsFor(const AppLocalizations& t) {
    return {t.appName(), t.menuAbout, t.menuUpdate, t.menuSettings, t.menuOpen, t.menuExit};
}

QFuture<channel::MethodReply> NativeApplicationUtil::init(const MenuTexts& texts) {
    bool logEnable = Config::logEnable();
    QString logPath = FileUtil::getNativeLogPath();
    LogUtil::info(kNativeApplicationUtilTag, "init, logPath: " + logPath);
    channel::Value args(channel::makeMap({
        {"logPath", logPath.toStdString()},
        {"logEnable", logEnable},
        {"applicationName", texts.applicationName.toStdString()},
        {"menuAbout", texts.menuAbout.toStdString()},
        {"menuUpdate", texts.menuUpdate.toStdString()},
        {"menuSettings", texts.menuSettings.toStdString()},
        {"menuOpen", texts.menuOpen.toStdString()},
        {"menuExit", texts.menuExit.toStdString()},
        {"menuAboutCopyrightTip", std::string(build_settings::kCopyrightTip)},
    }));
    // The handler is installed only after an ok reply, so a host that refused init gets no menu
    // handling. The reply is passed on to the caller unchanged.
    return HostChannels::application().invoke("init", args).then([](const channel::MethodReply& reply) {
        if (reply.ok())
            HostChannels::application().setMethodCallHandler(
                [](const channel::MethodCall& call, const channel::MethodResult& result) {
                    handleHostCall(call);
                    // Every call, unknown methods included, is answered with success.
                    result.success();
                });
        return reply;
    });
}

void NativeApplicationUtil::handleHostCall(const channel::MethodCall& call) {
    const std::string& m = call.method;
    // About, update and settings are only logged; exit and shutdown both run the exit procedure,
    // and other methods are ignored.
    if (m == "menuOnAbout") {
        LogUtil::info(kNativeApplicationUtilTag, QStringLiteral("onAbout menu clicked"));
    } else if (m == "menuOnUpdate") {
        LogUtil::info(kNativeApplicationUtilTag, QStringLiteral("onUpdate menu clicked"));
    } else if (m == "menuOnSettings") {
        LogUtil::info(kNativeApplicationUtilTag, QStringLiteral("onSettings menu clicked"));
    } else if (m == "menuOnExit") {
        LogUtil::info(kNativeApplicationUtilTag, QStringLiteral("onExit menu clicked"));
        runExitProcedure();
    } else if (m == "eventByShutdown") {
        LogUtil::info(kNativeApplicationUtilTag, QStringLiteral("device shutdown......"));
        runExitProcedure();
    }
}

QFuture<channel::MethodReply> NativeApplicationUtil::getResourceUsage() {
    return HostChannels::application().invoke("getResourceUsage");
}

void NativeApplicationUtil::exitApplication() { HostChannels::application().invokeMethod("eventByExit"); }

namespace {
const void*& hookOwner() {
    static const void* owner = nullptr;
    return owner;
}
}  // namespace

void NativeApplicationUtil::setBeforeExitHook(ExitHook hook, const void* owner) {
    // Replaces any earlier hook and owner, so only one hook is in force.
    hookSlot() = std::move(hook);
    hookOwner() = owner;
}
void NativeApplicationUtil::clearBeforeExitHook(const void* owner) {
    // A null owner clears the hook whatever its owner. If A sets a hook and then B sets one, A's
    // later clear leaves B's hook in place.
    if (owner && hookOwner() != owner) return;  // another part's action stays in force
    hookSlot() = nullptr;
    hookOwner() = nullptr;
}
bool NativeApplicationUtil::hasBeforeExitHook() { return bool(hookSlot()); }

void NativeApplicationUtil::runExitProcedure() {
    // While a hook's future is pending, further exit or shutdown requests are dropped, not queued.
    if (exitRunning()) return;  // the first request's hook is still deciding
    if (!hookSlot()) {
        exitApplication();
        return;
    }
    exitRunning() = true;
    // Copied before it runs, so a hook that clears or replaces the slot while running does not
    // destroy the function being called.
    ExitHook hook = hookSlot();
    // The continuations run where the hook's future finishes. Every outcome (allowed, refused,
    // failed or canceled) clears the flag so a later request can run, and only an allowed answer
    // exits.
    hook()
        .then(QtFuture::Launch::Sync,
              [](bool allowed) {
                  exitRunning() = false;
                  if (allowed) exitApplication();
              })
        .onFailed([] {
            exitRunning() = false;
            LogUtil::error(kNativeApplicationUtilTag, QStringLiteral("before-exit hook failed; staying open"));
        })
        .onCanceled([] { exitRunning() = false; });
}

QFuture<void> BackgroundActivityUtil::beginBackgroundTask() {
    const QString reason = QStringLiteral("send file");
    return HostChannels::background()
        .invoke("beginBackgroundTask", channel::Value(channel::makeMap({{"reason", reason.toStdString()}})))
        .then([reason](const channel::MethodReply& reply) {
            // Only an Error reply counts as a failure; any other kind is logged as a request made.
            // The returned future finishes after the logging and carries no result.
            if (reply.kind == channel::MethodReply::Kind::Error) {
                LogUtil::error("BackgroundActivityUtil", "Failed to begin background task: '" +
                                                             QString::fromStdString(reply.errorMessage) + "'.");
                return;
            }
            LogUtil::info("BackgroundActivityUtil", "Requested to begin background activity for: " + reason);
        });
}

QFuture<void> BackgroundActivityUtil::endBackgroundTask() {
    return HostChannels::background().invoke("endBackgroundTask").then([](const channel::MethodReply& reply) {
        if (reply.kind == channel::MethodReply::Kind::Error) {
            LogUtil::error("BackgroundActivityUtil",
                           "Failed to end background task: '" + QString::fromStdString(reply.errorMessage) + "'.");
            return;
        }
        LogUtil::info("BackgroundActivityUtil", QStringLiteral("Requested to end background activity."));
    });
}

QFuture<bool> NativeUrlLauncher::openUrlonDefaultBrowser(const QString& url) {
    // The promise is shared so that the early return and both process signals settle the same
    // future.
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    auto answer = [promise](bool handedOn) {
        promise->addResult(handedOn);
        promise->finish();
    };
    QUrl parsed(url, QUrl::StrictMode);
    QString scheme = parsed.scheme().toLower();
    // The address must parse in strict mode, use http or https in any letter case, and name a
    // host. A file address, or one with a scheme but no host, is answered false without starting
    // anything.
    if (!parsed.isValid() || (scheme != "http" && scheme != "https") || parsed.host().isEmpty()) {
        LogUtil::warning("NativeUrlLauncher", "invalid url : " + url);
        answer(false);
        return promise->future();
    }
    // The address is one argument of the opener: no shell ever sees it. The answer comes when
    // the opener has ended; its exit status is not looked at.
    // The application owns it until it has ended, so an opener still running at exit is let go.
    auto* opener = new QProcess(QCoreApplication::instance());
    QObject::connect(opener, &QProcess::errorOccurred, [opener, answer](QProcess::ProcessError error) {
        // After FailedToStart no finished signal follows, so the answer is given here.
        if (error != QProcess::FailedToStart) return;  // other failures end in `finished`
        LogUtil::warning("NativeUrlLauncher", "url launch error : " + opener->errorString());
        answer(false);
        opener->deleteLater();
    });
    QObject::connect(opener, &QProcess::finished, [opener, answer](int, QProcess::ExitStatus status) {
        if (status == QProcess::CrashExit)
            LogUtil::warning("NativeUrlLauncher", "url open error : " + opener->errorString());
        // True for any normal exit whatever its exit code, false for a crash.
        answer(status == QProcess::NormalExit);
        opener->deleteLater();
    });
    // The address is passed in its fully encoded form.
    opener->start(urlOpener(), {parsed.toString(QUrl::FullyEncoded)});
    return promise->future();
}

void NativeUrlLauncher::setOpenerForTest(QString program) { urlOpener() = std::move(program); }

}  // namespace app
