// A recording's stop on a slow disk: the program stands in for the C library's fdatasync and fsync
// (its own definitions come first for every library it loads, SQLite's included) and makes each
// flush wait kSlowSyncMs before it runs, as a card at a few MB/s does with a recording's audio.
// The figure is the event loop's longest stall during the stop (a 2 ms timer beating, from the tap
// on End over 12 s, past the home screen), next to its anchor, the same stop with instant flushes
// watched as long, in alternating rounds; medians. Goal: within 50 ms of the anchor.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "../support/bench_data_folder.h"
#include "../support/bench_sound_server.h"
#include "../support/median.h"
#include "../support/wait_or_stop.h"
#include "components/home_card/home_basic_card_logic.h"
#include "factory/channels.h"
#include "main_window.h"
#include "pages/record_transcribe/record_transcribe_logic.h"
#include "pulse_server.h"
#include "router/app_router.h"
#include "services/session_event_bus.h"
#include "store/registry.h"
#include "temp_home.h"
#include "utils/host_channels.h"
#include "utils/native_audio_util.h"
#include "utils/project_file_util.h"

namespace {

std::atomic<int> g_stopBenchSyncDelayMs{0};
std::atomic<int> g_stopBenchSyncs{0};

template <typename F> F realSyncFunction(const char* name) { return reinterpret_cast<F>(dlsym(RTLD_NEXT, name)); }

std::atomic<int> g_stopBenchEventLoopSyncs{0};

void slowDown() {
    ++g_stopBenchSyncs;
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        ++g_stopBenchEventLoopSyncs;
    if (const int ms = g_stopBenchSyncDelayMs.load()) ::usleep(useconds_t(ms) * 1000);
}

}  // namespace

extern "C" int fdatasync(int fd) {
    static const auto real = realSyncFunction<int (*)(int)>("fdatasync");
    slowDown();
    return real(fd);
}

extern "C" int fsync(int fd) {
    static const auto real = realSyncFunction<int (*)(int)>("fsync");
    slowDown();
    return real(fd);
}

using namespace app;

namespace {

constexpr int kSlowSyncMs = 2000;
constexpr double kGoalMs = 50;
constexpr int kRecordSeconds = 2;
// How long each stop is watched from the tap on End: longer than a stop with slow flushes takes.
constexpr int kWindowMs = 12000;

struct StopFigures {
    double stallMs = 0;      // the longest gap between two beats of the event loop
    double stopMs = 0;       // the tap on End to the home screen
    int syncs = 0;           // flushes during the stop
    int eventLoopSyncs = 0;  // of which on the event loop's thread
};

// One recording of a few seconds and its stop, with the flushes `delayMs` slow during the stop.
StopFigures recordAndStop(int delayMs) {
    ProjectInfo project = ProjectFileUtil::initProjectInfo("transcribe", "meeting", QString("cn"), std::nullopt);
    AppRouter::instance()->replaceAll("/recordTranscribe", QVariantList{qint64(project.id), false, "meeting"});
    std::shared_ptr<RecordTranscribeLogic> logic = Registry::find<RecordTranscribeLogic>();
    if (!logic) {
        std::fprintf(stderr, "benchmark stopped: no recording screen\n");
        std::exit(1);
    }
    QFuture<void> started = logic->initProjectAndJsonInfo();
    waitOrStop([&] { return started.isFinished(); }, 20000, "the recording to start");
    const qint64 until = logic->pcmByteCount() + kRecordSeconds * 32000;
    waitOrStop([&] { return logic->pcmByteCount() >= until; }, 30000, "the recording's audio");

    StopFigures figures;
    QElapsedTimer clock, sinceBeat;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    beat.setInterval(2);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        figures.stallMs = std::max(figures.stallMs, sinceBeat.nsecsElapsed() / 1e6);
        sinceBeat.restart();
    });
    g_stopBenchSyncDelayMs = delayMs;
    const int syncsBefore = g_stopBenchSyncs;
    const int eventLoopSyncsBefore = g_stopBenchEventLoopSyncs;
    clock.start();
    sinceBeat.start();
    beat.start();
    QFuture<void> ended = logic->onEndClick();
    logic.reset();
    waitOrStop([&] { return ended.isFinished() && AppRouter::instance()->current() == "/home"; }, 60000, "the stop");
    figures.stopMs = clock.nsecsElapsed() / 1e6;
    // Both stops are watched over the same stretch of time, so that a loaded machine's hiccups
    // weigh on the figure and its anchor alike.
    QTest::qWait(std::max(0, kWindowMs - int(clock.elapsed())));
    figures.stallMs = std::max(figures.stallMs, sinceBeat.nsecsElapsed() / 1e6);
    beat.stop();
    figures.syncs = g_stopBenchSyncs - syncsBefore;
    figures.eventLoopSyncs = g_stopBenchEventLoopSyncs - eventLoopSyncsBefore;
    g_stopBenchSyncDelayMs = 0;
    const std::optional<ProjectInfo> saved = DatabaseUtil::findProjectById(project.id);
    if (!saved || !saved->complete) {
        std::fprintf(stderr, "benchmark stopped: the stop did not save the recording\n");
        std::exit(1);
    }
    // The checkpointer's flushes of this stop's commits end before the next round begins.
    QThread::msleep(500);
    return figures;
}

void stopOnASlowDisk(benchmark::State& state) {
    std::vector<double> slowStalls, instantStalls, slowStops, instantStops, syncs, eventLoopSyncs;
    for (auto _ : state) {
        // Alternating, so the machine's load weighs on both alike.
        const StopFigures instant = recordAndStop(0);
        const StopFigures slow = recordAndStop(kSlowSyncMs);
        instantStalls.push_back(instant.stallMs);
        slowStalls.push_back(slow.stallMs);
        instantStops.push_back(instant.stopMs);
        slowStops.push_back(slow.stopMs);
        syncs.push_back(slow.syncs);
        eventLoopSyncs.push_back(slow.eventLoopSyncs);
    }
    state.counters["stall_slow_ms"] = median(slowStalls);
    state.counters["stall_instant_ms"] = median(instantStalls);
    state.counters["stall_beyond_anchor_ms"] = median(slowStalls) - median(instantStalls);
    state.counters["goal_beyond_anchor_ms"] = kGoalMs;
    state.counters["stop_slow_ms"] = median(slowStops);
    state.counters["stop_instant_ms"] = median(instantStops);
    state.counters["flushes_per_stop"] = median(syncs);
    state.counters["flushes_on_event_loop"] = median(eventLoopSyncs);
    state.counters["flush_delay_ms"] = kSlowSyncMs;
}
BENCHMARK(stopOnASlowDisk)->Iterations(3)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    testing_support::useTemporaryHome();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName("Tallivox");

    testing_support::PulseServer sound;
    startOrStop(sound);
    host::MainWindow window;
    host::registerAudioMethodChannel(&window);
    HostChannels::install(&window.messenger().appSide());
    auto init = NativeAudioUtil::init();
    waitOrStop([&] { return init.isFinished(); }, 20000, "the audio channel");
    BenchDataFolder data;
    Registry::put(std::make_shared<SessionEventBus>(), true);
    Registry::put(std::make_shared<HomeBasicCardLogic>(), true);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    AppRouter::instance()->replaceAll("/auth");
    return 0;
}
