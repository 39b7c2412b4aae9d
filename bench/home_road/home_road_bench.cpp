// Figures of the live session's screens, through the host's pipeline on a private sound server:
// the time from a tap on the transcribe card's Start (its action) to the recording screen's first frame with
// the capture running, and the process's CPU time per second of recording while the recording
// screen draws its waveform (every 20 ms) and its elapsed time.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "factory/channels.h"
#include "main_window.h"
#include "pages/record_transcribe/record_transcribe_logic.h"
#include "preferences/pref.h"
#include "pulse_server.h"
#include "router/app_router.h"
#include "store/device_state.h"
#include "temp_home.h"
#include "utils/database_util.h"
#include "utils/file_util.h"
#include "utils/host_channels.h"
#include "utils/native_audio_util.h"
#include "utils/network_util.h"
#include "utils/theme_util.h"
#include "utils/trans_language_util.h"

using namespace app;

namespace {

QQuickView* view = nullptr;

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

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Ends the recording on screen and waits for the home screen's cards.
void endRecording() {
    if (auto logic = Registry::find<RecordTranscribeLogic>()) {
        auto ended = logic->onEndClick();
        QTest::qWaitFor([&] { return ended.isFinished(); }, 30000);
    }
    QTest::qWaitFor([] { return shown("transcribeCard"); }, 30000);
}

// What the Start button's tap runs (synthetic clicks in a row at one place would read as double
// clicks).
void clickStart() {
    QObject* card = find(view->contentItem(), "transcribeCard")->property("logic").value<QObject*>();
    QMetaObject::invokeMethod(card, "startRecordOrTrans");
}

void tapToFirstFrame(benchmark::State& state) {
    AppRouter::instance()->replaceAll("/home");
    QTest::qWaitFor([] { return shown("transcribeCard"); }, 30000);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        clickStart();
        // The screen shows its content once the capture has started; then its first frame.
        QTest::qWaitFor([] { return shown("recordContent"); }, 30000);
        QSignalSpy frame(view, &QQuickWindow::frameSwapped);
        view->update();
        frame.wait(5000);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        state.PauseTiming();
        endRecording();
        state.ResumeTiming();
    }
}
BENCHMARK(tapToFirstFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void recordingScreenCpu(benchmark::State& state) {
    AppRouter::instance()->replaceAll("/home");
    QTest::qWaitFor([] { return shown("transcribeCard"); }, 30000);
    clickStart();
    QTest::qWaitFor([] { return shown("recordContent"); }, 30000);
    for (auto _ : state) {
        const double cpu = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QTest::qWait(5000);
        state.counters["cpu_per_s_%"] = (cpuSeconds() - cpu) / (wall.nsecsElapsed() / 1e9) * 100;
    }
    endRecording();
}
BENCHMARK(recordingScreenCpu)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    testing_support::useTemporaryHome();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName("Tallivox");

    testing_support::PulseServer sound;
    QString error;
    if (!sound.start(&error)) {
        fprintf(stderr, "no sound server: %s\n", qPrintable(error));
        return 1;
    }
    host::MainWindow window;
    host::registerAudioMethodChannel(&window);
    HostChannels::install(&window.messenger().appSide());
    auto init = NativeAudioUtil::init();
    QTest::qWaitFor([&] { return init.isFinished(); }, 20000);

    QTemporaryDir temp;
    PrefUtil::initPref(temp.filePath("preferences.json"));
    PrefUtil::setString("supportPath", temp.filePath("support"));
    FileUtil::initCreateDir(temp.filePath("support"));
    DatabaseUtil::initDatabase();
    TransLanguageUtil::initialize();
    NetworkProbeEnvironment network = NetworkUtil::defaultEnvironment();
    network.hosts = {"127.0.0.1"};
    network.pingProgram = "true";
    network.hasNonLoopbackAddress = [] { return true; };
    NetworkUtil::setEnvironment(network);
    auto recorder = std::make_shared<DeviceInfo>();
    recorder->path = "/dev/bench-recorder";
    recorder->sn = "BENCH0001";
    DeviceState::shared().updateDeviceList({recorder});

    ThemeUtil::buildTheme();
    QQuickView quick;
    view = &quick;
    quick.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    quick.resize(1100, 700);
    quick.show();
    QTest::qWaitForWindowExposed(&quick);
    QQmlComponent main(quick.engine());
    main.setData("import Tallivox\nMain {}", QUrl(QStringLiteral("qrc:/bench/Root.qml")));
    auto* root = qobject_cast<QQuickItem*>(main.create());
    if (!root) {
        fprintf(stderr, "%s\n", qPrintable(main.errorString()));
        return 1;
    }
    root->setParentItem(quick.contentItem());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    AppRouter::instance()->replaceAll("/auth");
    return 0;
}
