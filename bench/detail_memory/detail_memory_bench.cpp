// Resident memory around the detail screen of a 60 MB transcript, the way a user meets it: the
// program's window on the home screen before any detail screen has opened (before), the screen
// opened until its rows are drawn (the peak on the way), and the home screen again once the detail
// screen's page and controllers are gone and a second has passed (after; also printed at once,
// while a worker that was still cutting the paragraphs ends), four times over. Goal: after within
// 30 MB of before, every time. Documents: one paragraph (no line break), and a paragraph every
// five sentences (about 2 KB each); the second runs after the first from the same before, so it
// carries what the first left. Also the longest the event loop stood still while leaving (the
// memory is given back then), next to leaving the screen of a project without a transcript, in
// alternating rounds.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>
#include <algorithm>
#include <map>
#include <vector>

#include "../support/bench_data_folder.h"
#include "../support/bench_sound_server.h"
#include "../support/main_in_view.h"
#include "../support/median.h"
#include "../support/process_memory.h"
#include "../support/sentence_block.h"
#include "../support/shown_item.h"
#include "pages/detail_transcribe/detail_transcribe_logic.h"
#include "preferences/pref.h"
#include "pulse_server.h"
#include "router/app_router.h"
#include "store/registry.h"
#include "temp_home.h"
#include "utils/database_util.h"
#include "utils/file_util.h"
#include "utils/heap_release.h"
#include "utils/project_file_util.h"

using namespace app;

namespace {

QQuickView* view = nullptr;
constexpr int kCycles = 4;
constexpr int kSettleMs = 1000;
constexpr double kDocumentMb = 60;
constexpr int kBreakEvery = 5;

// Sentences of 60 ideographs 3 s apart, as a document of about `megabytes` MB, written block by
// block to the file so the benchmark's own heap holds nothing of it. With `breakEvery`, every
// such sentence ends its paragraph. Gives the bytes of a paragraph.
double writeTranscript(const QString& path, double megabytes, int breakEvery) {
    const QList<Segment> block = sentenceBlock(breakEvery);
    const QByteArray encoded = Segment::encodeDocument(block);
    const QByteArray inner = encoded.mid(1, encoded.size() - 2);  // without the brackets
    QFile f(path);
    bool ok = f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write("[") == 1;
    for (qint64 written = 1; ok && written < qint64(megabytes * 1e6); written += inner.size() + 1)
        ok = (written == 1 || f.write(",") == 1) && f.write(inner) == inner.size();
    ok = ok && f.write("]") == 1;
    if (!ok) {
        std::fprintf(stderr, "benchmark stopped: cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    return breakEvery > 0 ? double(inner.size()) * breakEvery / block.size() : megabytes * 1e6;
}

double paragraphBytes = 0;  // of the document with paragraphs

ProjectInfo storedProject(int breakEvery, bool withTranscript) {
    ProjectInfo p = ProjectFileUtil::initProjectInfo("transcribe", "media", QString("cn"));
    ProjectFileUtil::initWavAudioFile(p, 1000);
    if (withTranscript) {
        const FileInfo row = ProjectFileUtil::initJsonFileByJsonTypeAndStruct(p, "ast_original", {});
        const double bytes = writeTranscript(row.filePath, kDocumentMb, breakEvery);
        if (breakEvery > 0) paragraphBytes = bytes;
    }
    p.summary = withTranscript ? QStringLiteral("会议") : QStringLiteral("暂无转写");
    p.duration = 1000;
    DatabaseUtil::updateProject(p);
    return p;
}

// 0: one paragraph; 1: a paragraph every five sentences; 2: no transcript (the anchor).
const ProjectInfo& project(int64_t kind) {
    static std::map<int64_t, ProjectInfo> made;
    if (!made.count(kind)) made[kind] = storedProject(kind == 0 ? 0 : kBreakEvery, kind != 2);
    return made[kind];
}

// Runs the event loop, blocking as the program's does, until `condition` holds.
template <typename Condition> void loopUntil(Condition condition, int timeoutMs, const char* what) {
    QEventLoop loop;
    QTimer check, limit;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (condition()) loop.quit();
    });
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    check.start(5);
    limit.start(timeoutMs);
    if (!condition()) loop.exec();
    if (condition()) return;
    std::fprintf(stderr, "benchmark stopped: timed out waiting for %s\n", what);
    std::exit(1);
}

void nextFrame() {
    int frames = 0;
    QObject counter;
    QObject::connect(view, &QQuickWindow::frameSwapped, &counter, [&] { ++frames; });
    view->update();
    loopUntil([&] { return frames > 0; }, 10000, "a frame");
}

// The detail screen shown, with its transcript's first rows drawn when it has one.
QPointer<DetailTranscribeLogic> open(const ProjectInfo& p) {
    AppRouter::instance()->replaceAll("/detailTranscribe", QVariantList{QVariant::fromValue<qlonglong>(p.id)});
    loopUntil([] { return itemShown(view, "detailContent"); }, 600000, "the detail screen");
    if (p.summary != QStringLiteral("暂无转写"))
        loopUntil(
            [] {
                QQuickItem* list = findNamedItem(view->contentItem(), QStringLiteral("transcribeView"));
                QQuickItem* row = nullptr;
                if (list) QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, 0));
                return row != nullptr;
            },
            600000, "the transcript's rows");
    nextFrame();
    return Registry::find<DetailTranscribeLogic>().get();
}

// Back to the home screen, drawn, once the detail screen's controllers are gone and the event
// loop has turned after them. Gives the longest the event loop stood still on the way (between
// two ticks of a 16 ms timer).
double leave(QPointer<DetailTranscribeLogic> logic) {
    QElapsedTimer sinceTick;
    qint64 stall = 0;
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(16);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        stall = std::max(stall, sinceTick.restart());
        ++ticks;
    });
    sinceTick.start();
    ticker.start();
    AppRouter::instance()->replaceAll("/home");
    loopUntil([&] { return logic.isNull() && itemShown(view, "homeContent"); }, 60000, "the detail screen to go");
    nextFrame();
    const int ticked = ticks;
    loopUntil([&] { return ticks > ticked; }, 10000, "a tick after leaving");
    return double(stall);
}

// A second of the event loop after leaving, as a user who looks at the memory meets it: a worker
// that was cutting the transcript's paragraphs ends its batch and gives its memory back meanwhile.
void settle() {
    QElapsedTimer since;
    since.start();
    loopUntil([&] { return since.elapsed() >= kSettleMs; }, kSettleMs + 1000, "a second after leaving");
}

// Resident memory with the home screen drawn before any detail screen has opened: every case
// measures from it. A case's own start would hold what the cases before it left in the heap, and
// giving that back during the case made its figure read below zero.
double beforeAnyOpeningMb = -1;

// Four openings of the document's screen, each followed by an opening of a project without a
// transcript (the anchor of the stall on leaving).
void memoryAfterLeaving(benchmark::State& state) {
    const ProjectInfo& p = project(state.range(0));
    for (auto _ : state) {
        AppRouter::instance()->replaceAll("/home");
        nextFrame();
        const double before = beforeAnyOpeningMb;
        state.counters["case_start_MB"] = statusMb("VmRSS");
        double worstAfter = 0, worstAtOnce = 0;
        std::vector<double> stalls, anchorStalls;
        for (int cycle = 1; cycle <= kCycles; ++cycle) {
            resetPeak();
            stalls.push_back(leave(open(p)));
            worstAtOnce = std::max(worstAtOnce, statusMb("VmRSS"));
            settle();
            const double after = statusMb("VmRSS");
            state.counters[QString("peak%1_MB").arg(cycle).toStdString()] = statusMb("VmHWM");
            state.counters[QString("after%1_MB").arg(cycle).toStdString()] = after;
            worstAfter = std::max(worstAfter, after);
            anchorStalls.push_back(leave(open(project(2))));
        }
        state.counters["before_MB"] = before;
        state.counters["most_above_before_MB"] = worstAfter - before;
        state.counters["most_above_before_at_once_MB"] = worstAtOnce - before;
        state.counters["leave_stall_ms"] = median(stalls);
        state.counters["anchor_leave_stall_ms"] = median(anchorStalls);
        if (state.range(0) == 1) state.counters["paragraph_KB"] = paragraphBytes / 1e3;
    }
    state.SetLabel(state.range(0) == 0 ? "60 MB, one paragraph; goal: most_above_before_MB <= 30"
                                       : "60 MB, a paragraph every five sentences; goal: most_above_before_MB <= 30");
}
BENCHMARK(memoryAfterLeaving)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    testing_support::useTemporaryHome();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName("Tallivox");

    testing_support::PulseServer sound;
    startOrStop(sound);
    BenchDataFolder data;

    QQuickView quick;
    view = &quick;
    showMainInView(quick);
    // As the library's entry does.
    HeapRelease::fixThresholds();
    // The documents are written before anything is measured.
    project(0), project(1), project(2);
    AppRouter::instance()->replaceAll("/home");
    loopUntil([] { return itemShown(view, "homeContent"); }, 60000, "the home screen");
    nextFrame();
    beforeAnyOpeningMb = statusMb("VmRSS");

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    AppRouter::instance()->replaceAll("/auth");
    return 0;
}
