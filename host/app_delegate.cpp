/*
 * Carries the host's window and menu actions. The menu's texts come from the built-in defaults,
 * the About panel uses the texts set by the library's init, and menu choices become calls on the
 * application channel. setMainWindow must come first; until then the window actions do nothing.
 */
#include "app_delegate.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>

#include "about_panel.h"
#include "host_texts.h"
#include "logger/logger.h"
#include "main_window.h"

namespace host {

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {}

QString AppDelegate::defaultApplicationName() const {
    return QString::fromStdString(HostTexts::defaults().applicationName);
}
QString AppDelegate::defaultMenuAbout() const { return QString::fromStdString(HostTexts::defaults().menuAbout); }
QString AppDelegate::defaultMenuExit() const { return QString::fromStdString(HostTexts::defaults().menuExit); }

void AppDelegate::applicationDidFinishLaunching() {
    QQuickWindow* window = mainWindow_ ? mainWindow_->window() : nullptr;
    if (!window) return;
    window->setMinimumSize(QSize(kWindowWidth, kWindowHeight));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        // The window is centred in the screen's free area: on 1920 by 1080 at the origin this
        // gives x = (1920 - 1100) / 2 = 410 and y = (1080 - 700) / 2 = 190, and a smaller area
        // gives negative offsets.
        window->setGeometry(area.x() + (area.width() - kWindowWidth) / 2,
                            area.y() + (area.height() - kWindowHeight) / 2, kWindowWidth, kWindowHeight);
    } else {
        window->resize(kWindowWidth, kWindowHeight);
    }
    window->show();
}

void AppDelegate::callApp(const std::string& method, channel::Value arguments,
                          std::function<void(const channel::MethodReply&)> completion) {
    // Without a window or its channel the call is dropped and the completion is never run.
    if (!mainWindow_ || !mainWindow_->applicationChannel) return;
    mainWindow_->applicationChannel->invokeMethod(method, std::move(arguments), std::move(completion));
}

void AppDelegate::showAbout() {
    const HostTexts& texts = HostTexts::current();
    QObject* panel = showCustomAboutPanel(mainWindow_ ? &mainWindow_->engine() : nullptr,
                                          QString::fromStdString(texts.applicationName), aboutVersionText(),
                                          QString::fromStdString(texts.menuAboutCopyrightTip));
    if (panel) emit aboutPanelShown(panel);
}

// These are fire-and-forget calls: the library's replies to these menu calls are ignored.
void AppDelegate::openExit() { callApp("menuOnExit"); }
void AppDelegate::checkUpdate() { callApp("menuOnUpdate"); }
void AppDelegate::openSettings() { callApp("menuOnSettings"); }

void AppDelegate::showMainWindow() {
    QQuickWindow* window = mainWindow_ ? mainWindow_->window() : nullptr;
    if (!window) return;
    window->show();
    window->raise();
    window->requestActivate();
}

void AppDelegate::simulateShutdown() {
    Logger::shared().infoWithTag("native_application_factory", "simulateShutdown clicked!");
    // Ends the event loop with status 0 directly, without making any call to the library.
    QCoreApplication::exit(0);
}

void AppDelegate::windowShouldClose() {
    if (QQuickWindow* window = mainWindow_ ? mainWindow_->window() : nullptr) window->hide();
}

}  // namespace host
