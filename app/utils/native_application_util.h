#pragma once
// The library's side of `native_application_factory`: configures the host, asks for resource
// usage, handles the host's menu calls and runs the exit procedure with the before-exit hook.
#include <QFuture>
#include <QString>
#include <functional>
#include <optional>

#include "channel/standard_codec.h"

namespace app {

class AppLocalizations;

class NativeApplicationUtil {
public:
    // An action that completes true to let the exit go ahead.
    using ExitHook = std::function<QFuture<bool>()>;

    struct MenuTexts {
        QString applicationName, menuAbout, menuUpdate, menuSettings, menuOpen, menuExit;
    };
    // The application name and menu texts of a text table.
    static MenuTexts menuTextsFor(const AppLocalizations& table);

    // Sends `init`; the future holds the host's reply. The handler for host calls is installed
    // only once the host has answered true.
    static QFuture<channel::MethodReply> init(const MenuTexts& texts);
    // The host's usage text, or nothing when it answered nothing (or failed: see `error`).
    static QFuture<channel::MethodReply> getResourceUsage();
    static void exitApplication();

    // `owner` marks whose action it is: clearing with an owner leaves another owner's action.
    static void setBeforeExitHook(ExitHook hook, const void* owner = nullptr);
    static void clearBeforeExitHook(const void* owner = nullptr);
    static bool hasBeforeExitHook();
    // Runs the hook (if any) and, when it allows, sends `eventByExit`. A request while a hook
    // is still running is ignored.
    static void runExitProcedure();

    static void handleHostCall(const channel::MethodCall& call);
};

class BackgroundActivityUtil {
public:
    static QFuture<void> beginBackgroundTask();
    static QFuture<void> endBackgroundTask();
};

class NativeUrlLauncher {
public:
    // Hands an http(s) address to the desktop's opener and completes when the opener has ended:
    // true when it ran, false for any other address or when it could not run or crashed.
    static QFuture<bool> openUrlonDefaultBrowser(const QString& url);
    // Tests replace the program that opens addresses.
    static void setOpenerForTest(QString program);
};

}  // namespace app
