// Figures of the live session's screens, through the host's pipeline on a private sound server:
// - the time from a tap on the transcribe card's Start (its action) to the recording screen's first
//   frame with the capture running, the first tap after start-up apart from the later ones, next
//   to a plain route change to an empty page in the same window (the anchor) and the goal;
// - the process's CPU time per second of recording: the capture pipeline alone with no screen,
//   and a real-time transcribe recording on screen (waveform every 20 ms, elapsed time, results
//   from the recognition stand-in each 400 ms), in alternating windows, and what the screen adds
//   (the median of the rounds' differences, with their range), with its goal. The windows run a
//   blocking event loop as the program does, so each event costs its own wake-up; the service
//   stand-ins run in a process of their own (cloud_process.h).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "../support/bench_data_folder.h"
#include "../support/bench_sound_server.h"
#include "../support/main_in_view.h"
#include "../support/median.h"
#include "../support/wait_or_stop.h"
#include "cloud_process.h"
#include "components/home_card/home_basic_card_logic.h"
#include "components/trans_view/transcribe_logic.h"
#include "factory/channels.h"
#include "lib_account_api/service_urls.h"
#include "main_window.h"
#include "pages/record_transcribe/record_transcribe_logic.h"
#include "preferences/pref.h"
#include "pulse_server.h"
#include "router/app_router.h"
#include "services/audio/audio_service.h"
#include "store/device_state.h"
#include "store/user_info.h"
#include "temp_home.h"
#include "utils/database_util.h"
#include "utils/file_util.h"
#include "utils/host_channels.h"
#include "utils/http_util.h"
#include "utils/native_audio_util.h"
#include "utils/network_util.h"
#include "utils/project_file_util.h"
#include "utils/theme_util.h"
#include "utils/trans_language_util.h"

using namespace app;

namespace {

QQuickView* view = nullptr;
double routeChangeMs = -1;        // the anchor of the tap, measured first
constexpr int kMeasureMs = 3000;  // one window of a CPU figure
constexpr double kTapGoalMs = 25;
constexpr double kBeyondPipelineGoalPercent = 2.5;

QQuickItem* find(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* found = find(child, name)) return found;
    return nullptr;
}

bool shown(const QString& name) {
    QQuickItem* item = find(view->contentItem(), name);
    QQuickItem* stack = find(view->contentItem(), "routeStack");
    return item && item->isVisible() && stack && !stack->property("busy").toBool();
}

double cpuSeconds(int who = RUSAGE_SELF) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Ends the recording on screen and waits for the home screen's cards.
void endRecording() {
    if (auto logic = Registry::find<RecordTranscribeLogic>()) {
        auto ended = logic->onEndClick();
        waitOrStop([&] { return ended.isFinished(); }, 30000, "the recording to end");
    }
    waitOrStop([] { return shown("transcribeCard"); }, 30000, "the home screen");
}

// Runs the event loop until the condition holds, checked each time the loop has handled what was
// pending, so the wait ends with the event that made it true, as in the program's own loop.
// (QTest::qWaitFor sleeps 10 ms between its checks, which would add up to that at every hop of
// a tap through the channel's queued answers.)
template <typename Condition> void runUntil(Condition condition, int timeoutMs, const char* what) {
    if (condition()) return;
    QEventLoop loop;
    QTimer::singleShot(timeoutMs, &loop, [&loop] { loop.exit(1); });
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop,
                     [&loop, &condition] {
                         if (condition()) loop.exit(0);
                     });
    if (loop.exec() == 0 || condition()) return;
    std::fprintf(stderr, "benchmark stopped: timed out waiting for %s\n", what);
    std::exit(1);
}

// What the Start button's tap runs (synthetic clicks in a row at one place would read as double
// clicks).
void clickStart() {
    QObject* card = find(view->contentItem(), "transcribeCard")->property("logic").value<QObject*>();
    QMetaObject::invokeMethod(card, "startRecordOrTrans");
}

// Waits for the window's next frame after what the last events changed.
void nextFrame() {
    QSignalSpy frame(view, &QQuickWindow::frameSwapped);
    view->update();
    frame.wait(5000);
}

void showHome() {
    AppRouter::instance()->replaceAll("/home");
    waitOrStop([] { return shown("transcribeCard"); }, 30000, "the home screen");
    nextFrame();
}

// The anchor: the route stack replaces the home screen with an empty page, as a navigation
// does, up to the frame that shows it.
void routeChangeToEmptyPage(benchmark::State& state) {
    QQuickItem* root = find(view->contentItem(), "framedPage")->parentItem();
    const QUrl empty(QStringLiteral("qrc:/bench/EmptyPage.qml"));
    std::vector<double> times;
    for (auto _ : state) {
        state.PauseTiming();
        showHome();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const int op = int(AppRouter::Operation::ReplaceAll);
        const QVariantMap properties;
        // The function's parameters reach the meta-object typed or as variants, by Qt version.
        if (!QMetaObject::invokeMethod(root, "show", Q_ARG(int, op), Q_ARG(QUrl, empty), Q_ARG(QVariant, properties)) &&
            !QMetaObject::invokeMethod(root, "show", Q_ARG(QVariant, op), Q_ARG(QVariant, empty),
                                       Q_ARG(QVariant, properties))) {
            state.SkipWithError("the route stack cannot be reached");
            return;
        }
        nextFrame();
        times.push_back(timer.nsecsElapsed() / 1e6);
        state.SetIterationTime(times.back() / 1e3);
    }
    routeChangeMs = median(times);
    state.counters["median_ms"] = routeChangeMs;
    showHome();
}
BENCHMARK(routeChangeToEmptyPage)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

// The first tap after start-up apart (nothing of the screen loaded yet), then the median of the
// later ones.
void tapToFirstFrame(benchmark::State& state) {
    std::vector<double> times;
    for (auto _ : state) {
        state.PauseTiming();
        showHome();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        clickStart();
        // The screen shows its content once the capture has started; then its first frame.
        runUntil([] { return shown("recordContent"); }, 30000, "the recording screen");
        nextFrame();
        times.push_back(timer.nsecsElapsed() / 1e6);
        state.SetIterationTime(times.back() / 1e3);
        state.PauseTiming();
        endRecording();
        state.ResumeTiming();
    }
    state.counters["first_ms"] = times.front();
    const double later = median(std::vector<double>(times.begin() + 1, times.end()));
    state.counters["median_ms"] = later;
    state.counters["goal_ms"] = kTapGoalMs;
    if (routeChangeMs > 0) {
        state.counters["route_change_ms"] = routeChangeMs;
        state.counters["x_route_change"] = later / routeChangeMs;
    }
}
BENCHMARK(tapToFirstFrame)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

// Percent of one core over a window: the whole process, and its event loop's thread alone (where
// the screens do all their work; the capture's threads, busy alike in both windows, stay out of
// it, and so does most of the noise a loaded machine puts into them).
struct CpuPercent {
    double process = 0;
    double loopThread = 0;
};

// Over the next few seconds of the event loop, run as the program's own loop runs: it sleeps until
// the next event. (QTest::qWait would look every 10 ms and handle what came meanwhile at once,
// hiding what each wake-up costs.)
CpuPercent cpuPercentWhileRunning() {
    const double process = cpuSeconds(), thread = cpuSeconds(RUSAGE_THREAD);
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(kMeasureMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    const double seconds = wall.nsecsElapsed() / 1e9;
    return {(cpuSeconds() - process) / seconds * 100, (cpuSeconds(RUSAGE_THREAD) - thread) / seconds * 100};
}

// The anchor: the host's capture into a project's files with the app's streams open, and the home
// screen standing still.
CpuPercent pipelineAloneWindow() {
    AppRouter::instance()->replaceAll("/home");
    waitOrStop([] { return shown("transcribeCard"); }, 30000, "the home screen");
    const ProjectInfo project = ProjectFileUtil::initProjectInfo("pipeline", "meeting", QString("cn"));
    auto started = AudioService::instance().startRecording(project, false);
    waitOrStop([&] { return started.isFinished(); }, 20000, "the capture to start");
    QTest::qWait(500);
    const CpuPercent percent = cpuPercentWhileRunning();
    auto stopped =
        AudioService::instance().stopRecording([](bool, int64_t, int64_t) { return QtFuture::makeReadyFuture(); });
    waitOrStop([&] { return stopped.isFinished(); }, 30000, "the capture to stop");
    DatabaseUtil::deleteProject(project.id);
    return percent;
}

// The same capture with the transcribe screen shown and the stand-in's results arriving; the
// results per second the screen took in go to `resultsPerSecond`.
CpuPercent recordingScreenWindow(double* resultsPerSecond) {
    AppRouter::instance()->replaceAll("/home");
    waitOrStop([] { return shown("transcribeCard"); }, 30000, "the home screen");
    clickStart();
    waitOrStop([] { return shown("recordContent"); }, 30000, "the recording screen");
    auto recording = Registry::find<RecordTranscribeLogic>();
    if (!recording) {
        std::fprintf(stderr, "benchmark stopped: no recording controller\n");
        std::exit(1);
    }
    // Each result changes the transcript once.
    int results = 0;
    QObject counter;
    QObject::connect(recording->transcribeLogic()->state(), &TranscribeState::segmentsChanged, &counter,
                     [&results] { ++results; });
    waitOrStop([&] { return results > 0; }, 10000, "a recognition result");
    QTest::qWait(500);
    results = 0;
    const CpuPercent percent = cpuPercentWhileRunning();
    *resultsPerSecond = results * 1000.0 / kMeasureMs;
    endRecording();
    return percent;
}

// The recording screen's CPU next to the capture pipeline alone, in alternating windows of each,
// so both meet the same load of the machine; medians of the windows and of the rounds' differences
// (with their range), for the process and for its event loop's thread.
void recordingScreenCpu(benchmark::State& state) {
    HomeBasicCardLogic::ensureRegistered()->state()->setTranscribeRealtime(true);
    std::vector<double> alone, screen, beyond, loopBeyond, results;
    for (auto _ : state) {
        double perSecond = 0;
        const CpuPercent pipeline = pipelineAloneWindow();
        const CpuPercent recording = recordingScreenWindow(&perSecond);
        alone.push_back(pipeline.process);
        screen.push_back(recording.process);
        beyond.push_back(recording.process - pipeline.process);
        loopBeyond.push_back(recording.loopThread - pipeline.loopThread);
        results.push_back(perSecond);
    }
    state.counters["cpu_per_s_%"] = median(screen);
    state.counters["pipeline_alone_%"] = median(alone);
    state.counters["beyond_pipeline_%"] = median(beyond);
    state.counters["beyond_min_%"] = *std::min_element(beyond.begin(), beyond.end());
    state.counters["beyond_max_%"] = *std::max_element(beyond.begin(), beyond.end());
    state.counters["loop_thread_beyond_%"] = median(loopBeyond);
    state.counters["loop_thread_min_%"] = *std::min_element(loopBeyond.begin(), loopBeyond.end());
    state.counters["loop_thread_max_%"] = *std::max_element(loopBeyond.begin(), loopBeyond.end());
    state.counters["results_per_s"] = median(results);
    state.counters["goal_%"] = kBeyondPipelineGoalPercent;
    HomeBasicCardLogic::ensureRegistered()->state()->setTranscribeRealtime(false);
}
BENCHMARK(recordingScreenCpu)->Iterations(5)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    testing_support::useTemporaryHome();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName("Tallivox");

    testing_support::PulseServer sound;
    startOrStop(sound);
    QString error;
    host::MainWindow window;
    host::registerAudioMethodChannel(&window);
    HostChannels::install(&window.messenger().appSide());
    auto init = NativeAudioUtil::init();
    waitOrStop([&] { return init.isFinished(); }, 20000, "the audio channel");

    BenchDataFolder data;
    TransLanguageUtil::initialize();
    // The business and recognition stand-ins on loopback, for the real-time recording.
    CloudProcess cloud;
    if (!cloud.start(data.path(), "13812345678", &error)) {
        fprintf(stderr, "no service stand-in: %s\n", qPrintable(error));
        return 1;
    }
    qputenv(account::ServiceUrls::kBaseVariable, cloud.baseUrl.toUtf8());
    UserInfo::instance().userId = cloud.userId;
    UserInfo::instance().session = cloud.session;
    UserInfo::instance().phone = "13812345678";
    NetworkProbeEnvironment network = NetworkUtil::defaultEnvironment();
    network.hosts = {"127.0.0.1"};
    network.pingProgram = "true";
    network.hasNonLoopbackAddress = [] { return true; };
    NetworkUtil::setEnvironment(network);
    auto recorder = std::make_shared<DeviceInfo>();
    recorder->path = "/dev/bench-recorder";
    recorder->sn = "BENCH0001";
    DeviceState::shared().updateDeviceList({recorder});

    QQuickView quick;
    view = &quick;
    showMainInView(quick);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    AppRouter::instance()->replaceAll("/auth");
    return 0;
}
