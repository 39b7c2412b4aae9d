// A rail tap to the first frame that shows the new route's page, in the real root view (offscreen):
// the tap, what the entry does before its route changes (the Files entry loads the project list
// first), the route change, the page's creation in the frame and its rendering. Taps on Files and
// Settings take turns with the anchor: the route stack showing an empty page in the same window,
// its own work up to the frame. Medians of each, with the taps' ratio to the anchor.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "../../tests/ui/kit/quick_fixture.h"
#include "../support/bench_data_folder.h"
#include "../support/median.h"
#include "preferences/pref.h"
#include "router/app_frame.h"
#include "router/app_router.h"
#include "temp_home.h"
#include "utils/database_util.h"
#include "utils/file_util.h"

using kit_testing::QuickWindow;

namespace {

// Times one change of the shown page: from `change` to the first frame whose route stack shows
// another page than before while the router is on `route`. -1 when none came in 5 s.
class PageChangeClock {
public:
    PageChangeClock(QuickWindow& w, QQuickItem* stack) : w_(w), stack_(stack) {
        // The frame may come while the tap is still being delivered: the time is taken there.
        QObject::connect(&w_.view(), &QQuickWindow::frameSwapped, &w_.view(), [this] {
            if (shownMs_ >= 0 || !timer_.isValid()) return;
            if (route_.isEmpty() || app::AppRouter::instance()->current() == route_)
                if (currentPage() != before_) shownMs_ = timer_.nsecsElapsed() / 1e6;
        });
    }

    template <typename Change> double time(const QString& route, Change change) {
        route_ = route;
        before_ = currentPage();
        shownMs_ = -1;
        timer_.start();
        change();
        const bool shown = testing_support::waitUntil([this] { return shownMs_ >= 0; }, 5000);
        timer_.invalidate();
        QTest::qWait(1);  // lets the page that left be deleted outside the measured time
        return shown ? shownMs_ : -1;
    }

private:
    QObject* currentPage() const { return stack_->property("currentItem").value<QObject*>(); }

    QuickWindow& w_;
    QQuickItem* stack_;
    QElapsedTimer timer_;
    QString route_;  // empty: any route (the anchor changes the page without the router)
    QObject* before_ = nullptr;
    double shownMs_ = -1;
};

void BM_RailTapToFirstFrame(benchmark::State& state) {
    QuickWindow w;
    if (!w.load("import Tallivox\nMain {}")) {
        state.SkipWithError("Main did not load");
        return;
    }
    app::AppRouter* router = app::AppRouter::instance();
    router->replaceAll("/home");
    w.view().grabWindow();  // laid out and rendered once
    QQuickItem* stack = w.find("routeStack");
    QQuickItem* root = w.find("framedPage")->parentItem();
    PageChangeClock clock(w, stack);
    const auto tap = [&](app::RailEntry entry) {
        return [&w, entry] { w.clickItem(w.find(QString("navIcon%1").arg(int(entry)))); };
    };
    // The anchor: what a navigation asks of the route stack, with a page that draws nothing.
    const auto emptyPage = [root] {
        const int op = int(app::AppRouter::Operation::Replace);
        const QUrl empty(QStringLiteral("qrc:/bench/EmptyPage.qml"));
        const QVariantMap properties;
        // The function's parameters reach the meta-object typed or as variants, by Qt version.
        if (!QMetaObject::invokeMethod(root, "show", Q_ARG(int, op), Q_ARG(QUrl, empty), Q_ARG(QVariant, properties)))
            QMetaObject::invokeMethod(root, "show", Q_ARG(QVariant, op), Q_ARG(QVariant, empty),
                                      Q_ARG(QVariant, properties));
    };
    std::vector<double> files, settings, anchor;
    for (auto _ : state) {
        const double a = clock.time({}, emptyPage);
        const double f = clock.time("/file", tap(app::RailEntry::Files));
        const double s = clock.time("/settings", tap(app::RailEntry::Settings));
        if (a < 0 || f < 0 || s < 0) {
            state.SkipWithError(a < 0 ? "the empty page was not shown" : "the tap did not show its route's page");
            return;
        }
        anchor.push_back(a);
        files.push_back(f);
        settings.push_back(s);
        state.SetIterationTime((f + s) / 2 / 1e3);
    }
    const double route = median(anchor);
    state.counters["files_ms"] = median(files);
    state.counters["settings_ms"] = median(settings);
    state.counters["route_change_ms"] = route;
    state.counters["files_x_route_change"] = median(files) / route;
    state.counters["settings_x_route_change"] = median(settings) / route;
}
BENCHMARK(BM_RailTapToFirstFrame)->Iterations(60)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    testing_support::useTemporaryHome();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The Files entry loads the project list from the store before its route opens.
    BenchDataFolder data;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    app::AppRouter::instance()->replaceAll("/auth");
    return 0;
}
