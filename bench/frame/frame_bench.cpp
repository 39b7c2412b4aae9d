// A rail tap to the first frame that shows the new route's page, in the real root view
// (offscreen): the tap, the route change, the page's creation in the frame and its rendering.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>

#include "../../tests/ui/kit/quick_fixture.h"
#include "router/app_frame.h"
#include "router/app_router.h"
#include "temp_home.h"

using kit_testing::QuickWindow;

static void BM_RailTapToFirstFrame(benchmark::State& state) {
    QuickWindow w;
    if (!w.load("import Tallivox\nMain {}")) {
        state.SkipWithError("Main did not load");
        return;
    }
    app::AppRouter* router = app::AppRouter::instance();
    router->replaceAll("/home");
    w.view().grabWindow();  // laid out and rendered once
    QQuickItem* stack = w.find("routeStack");
    const QString files = QString("navIcon%1").arg(int(app::RailEntry::Files));
    const QString settings = QString("navIcon%1").arg(int(app::RailEntry::Settings));
    bool toFiles = true;
    QObject* page = nullptr;  // the page shown before the tap
    bool shown = false;
    // The frame may come while the tap is still being delivered.
    QObject::connect(&w.view(), &QQuickWindow::frameSwapped, [&] {
        QObject* current = stack->property("currentItem").value<QObject*>();
        if (current && current != page) shown = true;
    });
    for (auto _ : state) {
        QQuickItem* icon = w.find(toFiles ? files : settings);
        const QString route = toFiles ? "/file" : "/settings";
        shown = false;
        page = stack->property("currentItem").value<QObject*>();  // the page that leaves
        QElapsedTimer timer;
        timer.start();
        w.clickItem(icon);
        if (router->current() != route) {
            state.SkipWithError("the tap did not navigate");
            return;
        }
        if (!testing_support::waitUntil([&] { return shown; }, 5000)) {
            state.SkipWithError("no frame");
            return;
        }
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        toFiles = !toFiles;
        QTest::qWait(1);  // lets the page that left be deleted outside the measured time
    }
}
BENCHMARK(BM_RailTapToFirstFrame)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    testing_support::useTemporaryHome();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
