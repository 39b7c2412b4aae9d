#include "main_window.h"

#include <QLibrary>
#include <QQuickItem>

#include "app_delegate.h"
#include "channel/host_context.h"
#include "factory/audio_channel.h"
#include "factory/channels.h"
#include "platform/black_hole_util.h"
#include "platform/process_activity.h"

// The registration of the host's QML module (AppDelegate for the window); referenced so that
// every program linking the host's static library links it too.
void qml_register_types_TallivoxHost();

namespace host {

MainWindow::MainWindow(QObject* parent) : QObject(parent), messenger_(std::make_unique<channel::Messenger>(this)) {}

// A running recording ends first, while the channels it reports on still exist; it gives the
// former output back. The library's interface and controllers go next, while the engine that made
// the interface still exists. Then the loopback leaves the user's sound session, when it is ours.
MainWindow::~MainWindow() {
    // A start or a stop still running on its worker finishes first, so no capture is set up on
    // a loopback that is being removed and a stop's files are closed.
    waitForCaptureStarts();
    nativeAudioFactory.reset();
    if (stopApp_) stopApp_();
    // Audio calls still without an answer (one whose answer is posted but not yet delivered,
    // those waiting behind it) are answered now, while the messenger that carries it exists.
    if (audioChannel) audioChannel->setMethodCallHandler({});
    BlackHoleUtil::unloadOwnedLoopback();
}

bool MainWindow::awakeFromNib(AppDelegate* delegate, const QString& appLibraryPath, QString* error) {
    [[maybe_unused]] static volatile auto registration = &qml_register_types_TallivoxHost;
    engine_.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine_.setInitialProperties({{QStringLiteral("appDelegate"), QVariant::fromValue(delegate)}});
    engine_.load(QUrl(QStringLiteral("qrc:/qt/qml/TallivoxHost/qml/HostWindow.qml")));
    if (engine_.rootObjects().isEmpty()) {
        *error = QStringLiteral("the window could not be loaded");
        return false;
    }
    window_ = qobject_cast<QQuickWindow*>(engine_.rootObjects().constFirst());
    auto* content = window_ ? window_->property("appContent").value<QQuickItem*>() : nullptr;
    if (!content) {
        *error = QStringLiteral("the window has no content item");
        return false;
    }

    QLibrary library(appLibraryPath);
    auto entry = reinterpret_cast<decltype(&tallivox_app_main)>(library.resolve("tallivox_app_main"));
    if (!entry) {
        *error = QStringLiteral("cannot load the application library: ") + library.errorString();
        return false;
    }

    // The library only posts its start-up, so the handlers below are in place before any message.
    static channel::HostContext context;
    context = {&engine_, content, &messenger_->appSide()};
    entry(&context);
    stopApp_ = context.stop;

    registerApplicationMethodChannel(this, delegate);
    registerAudioMethodChannel(this);
    registerUsbMethodChannel(this);
    registerBackgroundActivityChannel(this);
    return true;
}

}  // namespace host
