// Tallivox: the host program. One instance per user; it opens the window, runs the application
// library inside it and serves the library's method channels.
#include <QDir>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <csignal>
#include <cstdio>

#include "app_delegate.h"
#include "build_settings.h"
#include "main_window.h"
#include "platform/frame_pacer.h"
#include "platform/opengl_renderer_probe.h"
#include "platform/scene_graph_backend.h"
#include "platform/single_instance.h"
#include "platform/termination_signal.h"

namespace {

// A development build with TALLIVOX_REPORT_FIRST_FRAME set writes "first frame" to its standard
// output once the window has shown a page, for the start-up benchmark that launches the program.
void reportFirstPageFrame(QQuickWindow* window) {
    if (!build_settings::kDevelopmentBuild || !window || !qEnvironmentVariableIsSet("TALLIVOX_REPORT_FIRST_FRAME"))
        return;
    // The connection lives as long as this reporter; it goes after the report.
    auto* reporter = new QObject(window);
    QObject::connect(window, &QQuickWindow::frameSwapped, reporter, [window, reporter] {
        auto* stack = window->findChild<QQuickItem*>(QStringLiteral("routeStack"));
        if (!stack || !stack->property("currentItem").value<QQuickItem*>()) return;
        QObject::disconnect(window, &QQuickWindow::frameSwapped, reporter, nullptr);
        reporter->deleteLater();
        std::fputs("first frame\n", stdout);
        std::fflush(stdout);
    });
}

// A development build with TALLIVOX_REPORT_ACTIVATION_SOCKET set writes "activation socket " and the
// socket's address to its standard output once it listens, for tests that start the program from
// folders whose paths decide where the socket goes.
void reportActivationSocket(const host::SingleInstance& instance) {
    const std::optional<host::ActivationAddress> address = instance.listeningAt();
    if (!build_settings::kDevelopmentBuild || !address ||
        !qEnvironmentVariableIsSet("TALLIVOX_REPORT_ACTIVATION_SOCKET"))
        return;
    std::fprintf(stdout, "activation socket %s\n", qPrintable(address->shown()));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    // First, before any thread: the renderer's name is asked in a child while the program starts.
    host::OpenGlRendererProbe renderer = host::OpenGlRendererProbe::startIfUseful();
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(build_settings::kAppName);
    QGuiApplication::setApplicationVersion(build_settings::kVersion);
    // The desktop entry's name: Wayland compositors match the window to its entry and icon by it.
    QGuiApplication::setDesktopFileName(build_settings::kPackageName);
    QGuiApplication::setQuitOnLastWindowClosed(false);

    // Before the activation socket appears: whoever sees the program can end it in order.
    host::quitOnTerminationSignal();
    host::SingleInstance instance;
    if (!instance.acquire()) {
        // A launch that only hands over ends on a signal at once, as any short command does.
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        // Another Tallivox runs: bring its window back and leave, saying so (a launch that only
        // hands over would otherwise end without a word).
        const qint64 pid = instance.runningProcessId();
        const QString running = pid > 0 ? QStringLiteral("Tallivox already runs (process %1)").arg(pid)
                                        : QStringLiteral("Tallivox already runs");
        QString why;
        if (!instance.activateRunning(&why)) {
            std::fprintf(stderr, "Tallivox: %s, and its window could not be brought back: %s\n", qPrintable(running),
                         qPrintable(why));
            return 1;
        }
        std::fprintf(stderr, "Tallivox: %s: its window is brought back\n", qPrintable(running));
        return 0;
    }
    reportActivationSocket(instance);

    host::chooseSceneGraphBackend(renderer);
    host::AppDelegate delegate;
    host::MainWindow window;
    delegate.setMainWindow(&window);
    QObject::connect(&instance, &host::SingleInstance::activationRequested, &delegate,
                     &host::AppDelegate::showMainWindow);

    QString error;
    QString library = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libApp.so"));
    if (!window.awakeFromNib(&delegate, library, &error)) {
        std::fprintf(stderr, "Tallivox: %s\n", qPrintable(error));
        return 1;
    }
    host::paceFramesWhereUnsynced(window.window());
    reportFirstPageFrame(window.window());
    delegate.applicationDidFinishLaunching();
    return app.exec();
}
