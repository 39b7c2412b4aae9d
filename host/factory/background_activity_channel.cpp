/*
 * Serves the background_activity_factory channel. beginBackgroundTask replaces the window's held
 * process activity with a new one carrying the given reason, or a default reason when none is
 * passed. endBackgroundTask drops the activity, and any other method is answered as not
 * implemented.
 */
#include <QPointer>

#include "channels.h"
#include "main_window.h"
#include "platform/process_activity.h"

namespace host {

void registerBackgroundActivityChannel(MainWindow* window) {
    window->backgroundChannel =
        std::make_unique<channel::MethodChannel>(window->messenger().hostSide(), "background_activity_factory");
    // The handler can outlive the window; the guarded pointer turns calls made after the window is
    // gone into an UNAVAILABLE error.
    QPointer<MainWindow> weak(window);
    window->backgroundChannel->setMethodCallHandler(
        [weak](const channel::MethodCall& call, const channel::MethodResult& result) {
            if (!weak) {
                result.error("UNAVAILABLE", "Instance not available");
                return;
            }
            if (call.method == "beginBackgroundTask") {
                weak->backgroundActivity.reset();  // at most one activity is held
                std::string reason = call.arguments.stringAt("reason").value_or("Performing a long-running task");
                weak->backgroundActivity = std::make_unique<ProcessActivity>(QString::fromStdString(reason));
                result.success();
            } else if (call.method == "endBackgroundTask") {
                weak->backgroundActivity.reset();
                result.success();
            } else {
                result.notImplemented();
            }
        });
}

}  // namespace host
