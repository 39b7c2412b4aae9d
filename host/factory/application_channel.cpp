/*
 * Registers the host's handler for the application channel: init configures the logger and swaps
 * in the library's texts, eventByExit ends the event loop, and getResourceUsage returns the
 * monitor's text. The handler holds the window through a QPointer, so calls that arrive after the
 * window is destroyed get an UNAVAILABLE error.
 */
#include <QCoreApplication>
#include <QPointer>
#include <optional>

#include "application_monitor.h"
#include "channels.h"
#include "host_texts.h"
#include "logger/logger.h"
#include "main_window.h"

namespace host {
namespace {

constexpr const char* kApplicationChannelTag = "native_application_factory";

// Reads init's nine keys in order, each with its exact type; nothing is coerced.
std::optional<std::pair<std::pair<std::string, bool>, HostTexts>> parseInit(const channel::Value& args) {
    // The arguments must be a map with text keys only; a missing key, or a key holding another
    // type, makes the whole init fail.
    if (!args.isStringKeyedMap()) return std::nullopt;
    auto logPath = args.stringAt("logPath");
    auto logEnable = args.boolAt("logEnable");
    if (!logPath || !logEnable) return std::nullopt;
    HostTexts texts;
    std::pair<const char*, std::string*> keys[] = {
        {"applicationName", &texts.applicationName},
        {"menuAbout", &texts.menuAbout},
        {"menuUpdate", &texts.menuUpdate},
        {"menuSettings", &texts.menuSettings},
        {"menuOpen", &texts.menuOpen},
        {"menuExit", &texts.menuExit},
        {"menuAboutCopyrightTip", &texts.menuAboutCopyrightTip},
    };
    for (auto& [key, field] : keys) {
        auto text = args.stringAt(key);
        if (!text) return std::nullopt;
        *field = *text;
    }
    // All seven texts go into a fresh HostTexts, so a failed init never leaves the fields partly
    // updated.
    return std::make_pair(std::make_pair(*logPath, *logEnable), texts);
}

}  // namespace

void registerApplicationMethodChannel(MainWindow* window, AppDelegate*) {
    window->applicationChannel =
        std::make_unique<channel::MethodChannel>(window->messenger().hostSide(), "native_application_factory");
    QPointer<MainWindow> weak(window);
    window->applicationChannel->setMethodCallHandler(
        [weak](const channel::MethodCall& call, const channel::MethodResult& result) {
            if (!weak) {
                result.error("UNAVAILABLE", "Instance not available");
                return;
            }
            if (call.method == "init") {
                auto parsed = parseInit(call.arguments);
                if (!parsed) {
                    result.error("INVALID_ARGS", "Missing paths");
                    return;
                }
                const auto& [log, texts] = *parsed;
                Logger::shared().configure(log.first, log.second);
                Logger::shared().infoWithTag(kApplicationChannelTag, "init. logPath: " + log.first);
                // The texts are replaced as a whole. The menu's own texts were read from the
                // defaults, so the new texts show only where they are read afterwards, such as in
                // the About panel.
                HostTexts::current() = texts;
                result.success(true);
            } else if (call.method == "eventByExit") {
                // exit only asks the event loop to stop, so the reply below is still given.
                QCoreApplication::exit(0);
                result.success();
            } else if (call.method == "getResourceUsage") {
                result.success(ApplicationMonitor::getResourceUsage());
            } else {
                result.notImplemented();
            }
        });
}

}  // namespace host
