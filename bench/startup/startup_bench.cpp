// Launch to first frame with empty data: window, library start-up, first route, first frame.
// The library starts once per process, so this is one measured run.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include "app_delegate.h"
#include "main_window.h"
#include "temp_home.h"

static void BM_LaunchToFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        host::AppDelegate delegate;
        host::MainWindow window;
        delegate.setMainWindow(&window);
        QString error;
        if (!window.awakeFromNib(&delegate, QStringLiteral(TALLIVOX_BIN_DIR "/libApp.so"), &error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        bool framed = false;
        QObject::connect(window.window(), &QQuickWindow::frameSwapped, [&] {
            // The first frame that shows a page.
            if (window.window()->findChild<QQuickItem*>("routeStack")) framed = true;
        });
        delegate.applicationDidFinishLaunching();
        if (!testing_support::waitUntil([&] { return framed; }, 20000)) {
            state.SkipWithError("no frame");
            return;
        }
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        state.counters["ms"] = timer.nsecsElapsed() / 1e6;
    }
}
BENCHMARK(BM_LaunchToFirstFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    testing_support::useTemporaryHome();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName("Tallivox");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
