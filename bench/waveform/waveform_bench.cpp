// CPU of the live waveform on screen, in percent of one core over a few seconds of scrolling
// (a scroll step every 20 ms, a new level every 100 ms, as in a recording): the window without a
// waveform (the anchor), the waveform as drawn now (the bars one texture, moved while only the
// scroll moves them) and, for comparison, the former drawing (the whole picture repainted with
// antialiased rounded bars). Five rounds of the three in turn, each a blocking event loop as the
// program runs; medians. Offscreen Qt Quick uses its software renderer; run with
// QT_QPA_PLATFORM=xcb under an X server for the OpenGL one.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QQuickPaintedItem>
#include <QQuickView>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <vector>

#include "../support/median.h"
#include "../support/wait_or_stop.h"
#include "components/waveform_painter/waveform_painter.h"
#include "components/waveform_painter/waveform_painter_logic.h"
#include "temp_home.h"

using namespace app;

namespace {

constexpr int kMeasureMs = 4000;

// The former drawing, kept here as the reference.
class RepaintedWaveform : public QQuickPaintedItem {
public:
    explicit RepaintedWaveform(WaveformPainterState* state) : state_(state) {
        setAntialiasing(true);
        for (auto signal : {&WaveformPainterState::scrollOffsetChanged, &WaveformPainterState::currentIndexChanged,
                            &WaveformPainterState::amplitudesChanged})
            connect(state_, signal, this, [this] { update(); });
    }
    void paint(QPainter* p) override {
        const WaveformPainter::Shapes shapes = WaveformPainter::shapesOf(
            size(), {state_->amplitudes(), state_->scrollOffset(), state_->currentIndex(), 8, 208, 8});
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        for (const auto& [rects, colour] : {std::pair{&shapes.pastBars, WaveformPainter::pastBarColour()},
                                            std::pair{&shapes.comingDots, WaveformPainter::comingDotColour()}}) {
            p->setBrush(colour);
            for (const QRectF& r : *rects) p->drawRoundedRect(r, 4, 4);
        }
        p->setPen(QPen(WaveformPainter::playheadColour(), 1.5));
        p->drawLine(shapes.playhead.center().x(), 0, shapes.playhead.center().x(), height());
    }

private:
    WaveformPainterState* state_;
};

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

enum class Drawing { None, Nodes, Repainted };

double cpuPercent(Drawing drawing) {
    QQuickView view;
    view.resize(700, 300);
    WaveformPainterLogic logic;
    logic.onInit();  // scroll steps every 20 ms
    QTimer levels;
    int n = 0;
    QObject::connect(&levels, &QTimer::timeout, [&] {
        QByteArray block(640, 0);
        const int sample = int(20000 * std::abs(std::sin(n++ / 5.0)));
        for (int i = 0; i + 1 < block.size(); i += 2) block[i] = char(sample & 0xff), block[i + 1] = char(sample >> 8);
        logic.handlePcm(block);
    });
    levels.start(100);
    QQuickItem* item = nullptr;
    if (drawing == Drawing::Nodes) {
        auto* painter = new WaveformPainter;
        painter->setProperty("maxBarHeight", 208);
        painter->setProperty("minBarHeight", 8);
        painter->setProperty("spacing", 8);
        painter->setWaveformState(logic.state());
        item = painter;
    } else if (drawing == Drawing::Repainted) {
        item = new RepaintedWaveform(logic.state());
    }
    if (item) {
        item->setParentItem(view.contentItem());
        item->setSize(QSizeF(652, 240));
    }
    view.show();
    waitOrStop([&] { return view.isExposed(); }, 5000, "the window to show");
    QTest::qWait(500);
    const double cpu = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(kMeasureMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    const double percent = (cpuSeconds() - cpu) / (wall.nsecsElapsed() / 1e9) * 100;
    logic.onClose();
    delete item;
    return percent;
}

void waveformCpu(benchmark::State& state) {
    std::vector<double> anchor, nodes, repainted, beyond, formerBeyond;
    for (auto _ : state) {
        anchor.push_back(cpuPercent(Drawing::None));
        nodes.push_back(cpuPercent(Drawing::Nodes));
        repainted.push_back(cpuPercent(Drawing::Repainted));
        beyond.push_back(nodes.back() - anchor.back());
        formerBeyond.push_back(repainted.back() - anchor.back());
    }
    state.counters["window_alone_%"] = median(anchor);
    state.counters["waveform_%"] = median(nodes);
    state.counters["former_repaint_%"] = median(repainted);
    state.counters["waveform_beyond_window_%"] = median(beyond);
    state.counters["former_beyond_window_%"] = median(formerBeyond);
}
BENCHMARK(waveformCpu)->Iterations(5)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    testing_support::useTemporaryHome();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
