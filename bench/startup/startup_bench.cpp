// Start-up figures of Tallivox beside a bare Qt Quick Controls window (hello_window) in the same
// run: the whole process from launch to its first frame that shows a page, and its resident memory
// 5 s after launch, offscreen and on X11 (a private Xvfb). The two programs are launched in turn
// (interleaved), after one unmeasured launch of each, and the medians are compared; each figure
// prints with the hello window's, their ratio and the goal. Pin the run to fixed cores so both
// programs share them: `taskset -c 2,3 ./startup_bench`; the launched programs inherit the pinning.
// TALLIVOX_STARTUP_RUNS sets the number of measured launches per program (5).
// A third program in the same turns gives the floor that Tallivox's font sets: the hello window
// drawing its text in the family Tallivox draws with (TALLIVOX_STARTUP_FONT, "Noto Sans CJK SC",
// the theme's fallback on a desktop without its own font). The hello window has no library, no
// database and no CJK font; the floor's figures say what the font alone costs. A fourth program
// gives the floor of the login screen itself: the hello window showing the screen's picture, card
// and texts (login_screen_contents.qml) with stock controls, so what Tallivox adds beyond what its
// first screen shows prints beside the goals.
// On X11 also the program as it starts by itself beside the same program told the software
// renderer by hand, for what deciding the renderer costs.
// Then the in-process figure: window, library start-up, first route, first frame.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <algorithm>
#include <optional>
#include <thread>

#include "../support/bench_sound_server.h"
#include "../support/median.h"
#include "app_delegate.h"
#include "fake_cloud.h"
#include "main_window.h"
#include "private_x_server.h"
#include "pulse_server.h"
#include "temp_home.h"

namespace {

constexpr int kMemoryAfterMs = 5000;
constexpr double kStartGoalOffscreen = 1.3;
constexpr double kStartGoalX11 = 1.2;
constexpr double kMemoryGoalOffscreen = 1.3;
constexpr double kMemoryGoalX11 = 1.2;

struct Launch {
    double firstFrameMs = 0;
    double residentMiB = 0;
};

// VmRSS of a running process, in MiB; 0 when it cannot be read.
double residentMiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Launches `program` with `environment`, waits for its "first frame" line, reads its resident
// memory 5 s after launch and ends it. Nothing when it shows no frame.
std::optional<Launch> launch(const QString& program, const QStringList& arguments,
                             const QProcessEnvironment& environment, QString* error) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer timer;
    Launch result;
    bool framed = false;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, [&] {
        if (!framed && process.readAllStandardOutput().contains("first frame")) {
            result.firstFrameMs = timer.nsecsElapsed() / 1e6;
            framed = true;
        }
    });
    timer.start();
    process.start(program, arguments);
    const bool shown =
        testing_support::waitUntil([&] { return framed || process.state() == QProcess::NotRunning; }, 30000);
    if (framed) {
        testing_support::waitUntil([&] { return timer.elapsed() >= kMemoryAfterMs; }, kMemoryAfterMs + 1000);
        result.residentMiB = residentMiB(process.processId());
    }
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    if (!framed) {
        *error = QStringLiteral("%1 showed no frame%2: %3")
                     .arg(QFileInfo(program).fileName(), shown ? QString() : QStringLiteral(" in 30 s"),
                          QString::fromLocal8Bit(process.readAllStandardError().right(400)));
        return std::nullopt;
    }
    return result;
}

using testing_support::PrivateXServer;

QProcessEnvironment baseEnvironment;  // set up in main: private home, sound server, service stand-in

QString floorFont() {
    const QString family = qEnvironmentVariable("TALLIVOX_STARTUP_FONT");
    return family.isEmpty() ? QStringLiteral("Noto Sans CJK SC") : family;
}

int runs() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("TALLIVOX_STARTUP_RUNS", &ok);
    return ok && n > 0 ? n : 5;
}

// One program of the comparison and its figures.
struct Contender {
    const char* key;  // counter prefix
    QString program;
    QStringList arguments;
    std::vector<double> ms, mib;
};

// A program's median first frame and memory over another's.
double startRatio(const Contender& c, const Contender& anchor) { return median(c.ms) / median(anchor.ms); }
double memoryRatio(const Contender& c, const Contender& anchor) { return median(c.mib) / median(anchor.mib); }

// Interleaved launches of the hello window, its two floors and Tallivox on one platform.
void compareLaunches(benchmark::State& state, const QString& platform, double startGoal, double memoryGoal) {
    QProcessEnvironment environment = baseEnvironment;
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    PrivateXServer x;
    if (platform == QLatin1String("xcb")) {
        auto display = x.start();
        if (!display) {
            state.SkipWithError("Xvfb could not start");
            return;
        }
        environment.insert(QStringLiteral("DISPLAY"), *display);
    }
    const QString hello = QStringLiteral(HELLO_WINDOW);
    for (auto _ : state) {
        Contender contenders[] = {
            {"hello", hello, {}},
            {"tallivox", QStringLiteral(TALLIVOX_BIN_DIR "/Tallivox"), {}},
            {"font_floor", hello, {QStringLiteral("--font"), floorFont()}},
            {"screen_floor",
             hello,
             {QStringLiteral("--font"), floorFont(), QStringLiteral("--qml"), QStringLiteral(LOGIN_SCREEN_CONTENTS)}},
        };
        QString error;
        // One unmeasured launch of each: the files are in the page cache and the program's
        // first-launch work is done, as on a user's machine.
        for (const Contender& c : contenders)
            if (!launch(c.program, c.arguments, environment, &error)) {
                state.SkipWithError(qPrintable(error));
                return;
            }
        for (int i = 0; i < runs(); ++i)
            for (Contender& c : contenders) {
                auto result = launch(c.program, c.arguments, environment, &error);
                if (!result) {
                    state.SkipWithError(qPrintable(error));
                    return;
                }
                c.ms.push_back(result->firstFrameMs);
                c.mib.push_back(result->residentMiB);
            }
        for (const Contender& c : contenders) {
            state.counters[std::string(c.key) + "_ms"] = median(c.ms);
            state.counters[std::string(c.key) + "_MiB"] = median(c.mib);
        }
        const Contender& helloRun = contenders[0];
        const Contender& tallivox = contenders[1];
        const double start = startRatio(tallivox, helloRun);
        const double memory = memoryRatio(tallivox, helloRun);
        state.SetIterationTime(median(tallivox.ms) / 1e3);
        state.counters["start_ratio"] = start;
        state.counters["start_goal"] = startGoal;
        state.counters["memory_ratio"] = memory;
        state.counters["memory_goal"] = memoryGoal;
        std::fprintf(stderr,
                     "%s: first frame hello %.0f ms, Tallivox %.0f ms, ratio %.2f (goal <= %.1f) %s; "
                     "memory after 5 s hello %.1f MiB, Tallivox %.1f MiB, ratio %.2f (goal <= %.1f) %s\n",
                     qPrintable(platform), median(helloRun.ms), median(tallivox.ms), start, startGoal,
                     start <= startGoal ? "met" : "NOT met", median(helloRun.mib), median(tallivox.mib), memory,
                     memoryGoal, memory <= memoryGoal ? "met" : "NOT met");
        const Contender& fontFloor = contenders[2];
        std::fprintf(stderr,
                     "%s: floor of the font (hello window in \"%s\"): first frame %.0f ms, ratio %.2f; "
                     "memory %.1f MiB, ratio %.2f\n",
                     qPrintable(platform), qPrintable(floorFont()), median(fontFloor.ms),
                     startRatio(fontFloor, helloRun), median(fontFloor.mib), memoryRatio(fontFloor, helloRun));
        const Contender& screenFloor = contenders[3];
        std::fprintf(stderr,
                     "%s: floor of the login screen (its picture, card and texts in a bare window): first frame "
                     "%.0f ms, ratio %.2f; memory %.1f MiB, ratio %.2f; Tallivox against it: first frame %.2f, "
                     "memory %.2f\n",
                     qPrintable(platform), median(screenFloor.ms), startRatio(screenFloor, helloRun),
                     median(screenFloor.mib), memoryRatio(screenFloor, helloRun), startRatio(tallivox, screenFloor),
                     memoryRatio(tallivox, screenFloor));
    }
}

void processToFirstFrameOffscreen(benchmark::State& state) {
    compareLaunches(state, QStringLiteral("offscreen"), kStartGoalOffscreen, kMemoryGoalOffscreen);
}
BENCHMARK(processToFirstFrameOffscreen)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void processToFirstFrameX11(benchmark::State& state) {
    compareLaunches(state, QStringLiteral("xcb"), kStartGoalX11, kMemoryGoalX11);
}
BENCHMARK(processToFirstFrameX11)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// On X11 the program decides between OpenGL and Qt Quick's software renderer before its window is
// made (a software OpenGL rasteriser, as under Xvfb, gives the software renderer). The anchor is
// the same program told the software renderer by hand (QT_QUICK_BACKEND=software), which decides
// nothing: launched in turns with the program as it starts by itself, the decision's cost shows
// in the first frame, and what it leaves in memory in the resident memory after 5 s (goal: within
// 5 MiB of the anchor). With TALLIVOX_STARTUP_BEFORE naming another build's Tallivox, that build
// takes the same turns.
void rendererChoiceX11(benchmark::State& state) {
    constexpr double kMemoryGoalMiB = 5;
    PrivateXServer x;
    auto display = x.start();
    if (!display) {
        state.SkipWithError("Xvfb could not start");
        return;
    }
    QProcessEnvironment chosen = baseEnvironment;
    chosen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    chosen.insert(QStringLiteral("DISPLAY"), *display);
    QProcessEnvironment byHand = chosen;
    byHand.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    const QString program = QStringLiteral(TALLIVOX_BIN_DIR "/Tallivox");
    // Another build of the program (TALLIVOX_STARTUP_BEFORE: its Tallivox, with its library beside
    // it), as it starts by itself, in the same turns: the program before a change.
    const QString before = qEnvironmentVariable("TALLIVOX_STARTUP_BEFORE");
    for (auto _ : state) {
        struct Way {
            const char* key;
            QString program;
            const QProcessEnvironment* environment;
            std::vector<double> ms, mib;
        };
        std::vector<Way> ways = {{"chosen", program, &chosen, {}, {}}, {"by_hand", program, &byHand, {}, {}}};
        if (!before.isEmpty()) ways.push_back({"before", before, &chosen, {}, {}});
        QString error;
        for (int i = -1; i < runs(); ++i)  // the first launch of each is not measured
            for (Way& way : ways) {
                auto result = launch(way.program, {}, *way.environment, &error);
                if (!result) {
                    state.SkipWithError(qPrintable(error));
                    return;
                }
                if (i < 0) continue;
                way.ms.push_back(result->firstFrameMs);
                way.mib.push_back(result->residentMiB);
            }
        const Way& own = ways[0];
        const Way& anchor = ways[1];
        for (const Way& way : ways) {
            state.counters[std::string(way.key) + "_ms"] = median(way.ms);
            state.counters[std::string(way.key) + "_MiB"] = median(way.mib);
        }
        const double extraMiB = median(own.mib) - median(anchor.mib);
        state.counters["extra_MiB"] = extraMiB;
        state.counters["extra_ms"] = median(own.ms) - median(anchor.ms);
        state.SetIterationTime(median(own.ms) / 1e3);
        std::fprintf(stderr,
                     "X11, renderer chosen by the program beside the software renderer set by hand: first frame "
                     "%.0f ms against %.0f ms (%+.0f ms); memory after 5 s %.1f MiB against %.1f MiB (%+.1f MiB, "
                     "goal <= %.0f) %s\n",
                     median(own.ms), median(anchor.ms), median(own.ms) - median(anchor.ms), median(own.mib),
                     median(anchor.mib), extraMiB, kMemoryGoalMiB, extraMiB <= kMemoryGoalMiB ? "met" : "NOT met");
        if (ways.size() > 2)
            std::fprintf(stderr, "X11, the build in TALLIVOX_STARTUP_BEFORE: first frame %.0f ms, memory %.1f MiB\n",
                         median(ways[2].ms), median(ways[2].mib));
    }
}
BENCHMARK(rendererChoiceX11)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// In this process: the library starts once per process, so this is one measured run, last.
void BM_LaunchToFirstFrame(benchmark::State& state) {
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

}  // namespace

int main(int argc, char** argv) {
    testing_support::useTemporaryHome();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName("Tallivox");

    // What a launched Tallivox meets on a user's machine: a sound server and the services.
    testing_support::PulseServer sound;
    startOrStop(sound);
    fake_cloud::FakeCloud cloud;
    if (cloud.start() == 0) {
        std::fprintf(stderr, "no service stand-in\n");
        return 1;
    }
    qputenv("TALLIVOX_SERVICE_BASE", cloud.baseUrl().toUtf8());
    baseEnvironment = QProcessEnvironment::systemEnvironment();
    baseEnvironment.insert(QStringLiteral("TALLIVOX_REPORT_FIRST_FRAME"), QStringLiteral("1"));
    baseEnvironment.remove(QStringLiteral("DISPLAY"));
    baseEnvironment.remove(QStringLiteral("WAYLAND_DISPLAY"));

    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly)) std::fprintf(stderr, "load average: %s", load.readAll().constData());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
