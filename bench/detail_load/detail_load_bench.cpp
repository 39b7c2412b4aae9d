// The window while the detail screen opens a large stored transcript, next to an opening without
// one (the anchor), the two measured in alternating rounds in the same run: the longest the
// event loop stood still between two ticks of a 16 ms timer (a frame's time) from the tap to the
// tick after the first frame that shows the screen's body (so a stall that the first frame itself
// causes, laying out the text, is counted), with the event loop's own processor time in that stall
// (the rest of it the thread waited for a core), and the time until that frame; then, until the long
// paragraphs are cut at their lines on a worker, the longest stall while its batches are taken in
// and how long that took. The loop blocks as the
// program's does: a wait that polls would add its own sleeps to every figure. Documents: 200 MB of
// transcript and 200 MB of garbage (refused unread), one paragraph (no line break) of 0.3, 1.3, 3
// and 60 MB, 60 MB with a paragraph every five sentences (about 2 KB) and 100,000 one-sentence
// paragraphs. Goal for every document: no stall over 100 ms.
// Then transcripts of 2,000 to 16,000 paragraphs of about 2,000 characters (words), each cut at its
// lines: once the cut is over, the window is made wider and then the text larger, and the longest
// stall from each change until the paragraphs are cut again is measured, next to the same changes
// on the empty project (the anchor). Goal: no stall over 100 ms.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <functional>
#include <map>
#include <vector>

#include "../support/bench_data_folder.h"
#include "../support/blocking_wait.h"
#include "../support/main_in_view.h"
#include "../support/median.h"
#include "../support/sentence_block.h"
#include "../support/shown_item.h"
#include "../support/silent_detail_player.h"
#include "../support/thread_cpu.h"
#include "components/trans_view/transcribe_logic.h"
#include "pages/detail_transcribe/detail_audio_player.h"
#include "pages/detail_transcribe/detail_transcribe_logic.h"
#include "preferences/pref.h"
#include "router/app_router.h"
#include "store/registry.h"
#include "temp_home.h"
#include "utils/database_util.h"
#include "utils/file_util.h"
#include "utils/project_file_util.h"
#include "utils/theme_util.h"

using namespace app;

namespace {

QQuickView* view = nullptr;
constexpr int kStallGoalMs = 100;

// A transcript document of about `megabytes` MB: one block of sentences repeated. Without
// `breakEvery` no sentence carries a line break, so the whole document is one paragraph.
QByteArray transcriptBytes(double megabytes, int breakEvery = 0) {
    const QList<Segment> block = sentenceBlock(breakEvery);
    const QByteArray encoded = Segment::encodeDocument(block);
    const QByteArray inner = encoded.mid(1, encoded.size() - 2);  // without the brackets
    // Whole blocks, or the first sentences of one for a document smaller than a block.
    const qsizetype wanted = qsizetype(megabytes * 1e6);
    if (wanted < encoded.size()) return Segment::encodeDocument(block.first(wanted * block.size() / encoded.size()));
    QByteArray out("[");
    while (out.size() < qsizetype(megabytes * 1e6)) {
        if (out.size() > 1) out += ',';
        out += inner;
    }
    return out + ']';
}

// `count` paragraphs of about 2,000 characters: four sentences of words, the last with a line break.
QByteArray wordParagraphs(int count) {
    static const QStringList words = {"the", "meeting",  "discussed", "budget", "for",  "next",       "quarter",
                                      "and", "staff",    "plans",     "while",  "each", "department", "reported",
                                      "its", "progress", "draft",     "review", "in",   "detail"};
    QList<Segment> segments;
    segments.reserve(qsizetype(count) * 4);
    for (int p = 0, w = 0; p < count; ++p)
        for (int i = 0; i < 4; ++i) {
            QString text;
            while (text.size() < 495) text += words[w++ % words.size()] + ' ';
            text += i == 3 ? QStringLiteral("end.\n") : QStringLiteral("end. ");
            const int64_t at = (int64_t(p) * 4 + i) * 3000;
            segments.append(
                {text,
                 Attribute(
                     {.isFinal = true, .shorthandStart = at, .shorthandEnd = at + 2800, .shorthandLanguage = "en"})});
        }
    return Segment::encodeDocument(segments);
}

// `count` paragraphs of one short sentence each.
QByteArray tinyParagraphs(int count) {
    QList<Segment> segments;
    segments.reserve(count);
    for (int i = 0; i < count; ++i)
        segments.append({QStringLiteral("第%1句。\n").arg(i), Attribute({.isFinal = true,
                                                                         .shorthandStart = int64_t(i) * 1000,
                                                                         .shorthandEnd = int64_t(i) * 1000 + 900,
                                                                         .shorthandLanguage = "cn"})});
    return Segment::encodeDocument(segments);
}

QByteArray garbageBytes(int megabytes) {
    QByteArray out("[{\"insert\": ");
    out += QByteArray(qsizetype(megabytes) * 1000 * 1000, 'x');
    return out;
}

struct Document {
    ProjectInfo project;
    qint64 bytes = 0;
};

Document storedProject(const QByteArray& document) {
    ProjectInfo p = ProjectFileUtil::initProjectInfo("transcribe", "media", QString("cn"));
    ProjectFileUtil::initWavAudioFile(p, 1000);
    if (!document.isEmpty()) {
        FileInfo row = ProjectFileUtil::initJsonFileByJsonTypeAndStruct(p, "ast_original", {});
        QFile f(row.filePath);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(document) != document.size()) {
            std::fprintf(stderr, "benchmark stopped: cannot write %s\n", qPrintable(row.filePath));
            std::exit(1);
        }
    }
    p.summary = document.isEmpty() ? QStringLiteral("暂无转写") : QStringLiteral("会议");
    p.duration = 1000;
    DatabaseUtil::updateProject(p);
    return {p, document.size()};
}

enum Kind : int64_t {
    Anchor,
    Transcript200,
    Garbage200,
    Paragraph03,
    Paragraph1,
    Paragraph3,
    Paragraph60,
    Breaks60,
    Tiny100k,
    // Paragraphs of about 2,000 characters, by their count.
    Words2k = 1002000,
    Words4k = 1004000,
    Words8k = 1008000,
    Words16k = 1016000
};

const Document& document(int64_t kind) {
    static std::map<int64_t, Document> made;
    if (!made.count(kind)) {
        switch (kind) {
        case Anchor: made[kind] = storedProject({}); break;
        case Transcript200: made[kind] = storedProject(transcriptBytes(200)); break;
        case Garbage200: made[kind] = storedProject(garbageBytes(200)); break;
        case Paragraph03: made[kind] = storedProject(transcriptBytes(0.3)); break;
        case Paragraph1: made[kind] = storedProject(transcriptBytes(1)); break;
        case Paragraph3: made[kind] = storedProject(transcriptBytes(3)); break;
        case Paragraph60: made[kind] = storedProject(transcriptBytes(60)); break;
        case Breaks60: made[kind] = storedProject(transcriptBytes(60, 5)); break;
        case Words2k:
        case Words4k:
        case Words8k:
        case Words16k: made[kind] = storedProject(wordParagraphs(int(kind - 1000000))); break;
        default: made[kind] = storedProject(tinyParagraphs(100000)); break;
        }
    }
    return made[kind];
}

QString label(int64_t kind) {
    const QString size = QStringLiteral("%1 MB").arg(document(kind).bytes / 1e6, 0, 'f', 2);
    switch (kind) {
    case Transcript200: return size + ", refused";
    case Garbage200: return size + " of garbage, refused";
    case Breaks60: return size + ", a paragraph every five sentences (about 2 KB)";
    case Tiny100k: return size + ", 100,000 one-sentence paragraphs";
    case Words2k:
    case Words4k:
    case Words8k:
    case Words16k: return size + QStringLiteral(", %1 paragraphs of about 2,000 characters").arg(kind - 1000000);
    default: return size + ", one paragraph";
    }
}

struct Opening {
    qint64 longestStallMs = 0;
    // The event loop's own processor time in that stall: the rest of it the thread waited for a
    // core (a busy machine), not for its own work.
    double longestStallBusyMs = 0;
    // The time in that stall it waited on a run queue for a core; the rest it was blocked (a lock,
    // a page fault) or asleep until the tick.
    double longestStallQueuedMs = 0;
    qint64 shownAfterMs = 0;
    // After that frame, until long paragraphs are cut at their lines (on a worker, batch by batch).
    qint64 cutAfterMs = 0;
    qint64 longestStallWhileCuttingMs = 0;
};

// Leaves for the home screen and lets it settle (two frames).
void goHome() {
    AppRouter::instance()->replaceAll("/home");
    int frames = 0;
    runUntil(
        view, &QQuickWindow::frameSwapped, [&] { return ++frames >= 2 && itemShown(view, "homeContent"); },
        "the home screen");
}

// From the tap to the tick after the first frame that shows the body: the longest gap between
// ticks, and when that frame came.
Opening open(const ProjectInfo& p) {
    Opening result;
    QElapsedTimer sinceTick, total;
    qint64 shownAt = -1;
    QTimer ticker;
    ticker.setInterval(16);
    bool tickAfterShown = false;
    double cpuAtTick = threadCpuMs();
    double queuedAtTick = threadRunQueueWaitMs();
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 stall = sinceTick.restart();
        const double cpu = threadCpuMs();
        const double queued = threadRunQueueWaitMs();
        if (stall > result.longestStallMs) {
            result.longestStallMs = stall;
            result.longestStallBusyMs = cpu - cpuAtTick;
            result.longestStallQueuedMs = queued - queuedAtTick;
        }
        cpuAtTick = cpu;
        queuedAtTick = queued;
        if (shownAt >= 0) tickAfterShown = true;
    });
    QObject::connect(view, &QQuickWindow::frameSwapped, &ticker, [&] {
        if (shownAt < 0 && itemShown(view, "detailContent")) shownAt = total.elapsed();
    });
    sinceTick.start();
    total.start();
    ticker.start();
    AppRouter::instance()->replaceAll("/detailTranscribe", QVariantList{QVariant::fromValue<qlonglong>(p.id)});
    runUntil(
        &ticker, &QTimer::timeout, [&] { return tickAfterShown; }, "a frame of the detail screen");
    result.shownAfterMs = shownAt;
    // The cutting goes on: its batches are taken on the event loop.
    const ParagraphListModel* paragraphs =
        Registry::find<DetailTranscribeLogic>()->transcribeLogic()->state()->paragraphs();
    const qint64 stallBefore = result.longestStallMs;
    const double busyBefore = result.longestStallBusyMs;
    const double queuedBefore = result.longestStallQueuedMs;
    result.longestStallMs = 0;
    runUntil(
        &ticker, &QTimer::timeout, [&] { return paragraphs->cutComplete(); }, "the cut at the lines");
    result.longestStallWhileCuttingMs = result.longestStallMs;
    result.longestStallMs = stallBefore;
    result.longestStallBusyMs = busyBefore;
    result.longestStallQueuedMs = queuedBefore;
    result.cutAfterMs = total.elapsed() - shownAt;
    return result;
}

void openLargeTranscript(benchmark::State& state) {
    const int64_t kind = state.range(0);
    const Document& doc = document(kind);
    const Document& anchor = document(Anchor);
    // The screen's types are loaded by a first opening, not measured.
    static const bool warm = (goHome(), open(anchor.project), true);
    (void)warm;
    std::vector<double> stalls, anchorStalls, shown, anchorShown, cutting, cutAfter;
    Opening worst;
    QString message;
    for (auto _ : state) {
        goHome();
        const Opening a = open(anchor.project);
        goHome();
        const Opening d = open(doc.project);
        state.SetIterationTime(d.shownAfterMs / 1e3);
        stalls.push_back(double(d.longestStallMs));
        if (d.longestStallMs >= worst.longestStallMs) worst = d;
        shown.push_back(double(d.shownAfterMs));
        anchorStalls.push_back(double(a.longestStallMs));
        anchorShown.push_back(double(a.shownAfterMs));
        cutting.push_back(double(d.longestStallWhileCuttingMs));
        cutAfter.push_back(double(d.cutAfterMs));
        message = Registry::find<DetailTranscribeLogic>()->state()->transcriptMessage();
    }
    state.counters["longest_stall_ms"] = *std::max_element(stalls.begin(), stalls.end());
    state.counters["median_stall_ms"] = median(stalls);
    state.counters["longest_stall_busy_ms"] = worst.longestStallBusyMs;
    state.counters["longest_stall_queued_ms"] = worst.longestStallQueuedMs;
    state.counters["anchor_longest_stall_ms"] = *std::max_element(anchorStalls.begin(), anchorStalls.end());
    state.counters["anchor_median_stall_ms"] = median(anchorStalls);
    state.counters["shown_after_ms"] = median(shown);
    state.counters["anchor_shown_after_ms"] = median(anchorShown);
    state.counters["longest_stall_while_cutting_ms"] = *std::max_element(cutting.begin(), cutting.end());
    state.counters["cut_after_shown_ms"] = median(cutAfter);
    state.SetLabel(QStringLiteral("%1%2; goal: longest_stall_ms <= %3")
                       .arg(label(kind), message.isEmpty() ? QString() : ": " + message)
                       .arg(kStallGoalMs)
                       .toStdString());
    goHome();
}
BENCHMARK(openLargeTranscript)
    ->Arg(Transcript200)
    ->Arg(Garbage200)
    ->Arg(Paragraph03)
    ->Arg(Paragraph1)
    ->Arg(Paragraph3)
    ->Arg(Paragraph60)
    ->Arg(Breaks60)
    ->Arg(Tiny100k)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// From a change of the screen's text layout until the paragraphs are cut again: the longest gap
// between ticks of a 16 ms timer, and how long the cut took.
struct Relayout {
    qint64 longestStallMs = 0;
    qint64 cutAfterMs = 0;
};

Relayout relayout(const std::function<void()>& change) {
    const ParagraphListModel* paragraphs =
        Registry::find<DetailTranscribeLogic>()->transcribeLogic()->state()->paragraphs();
    Relayout result;
    QElapsedTimer sinceTick, total;
    QTimer ticker;
    ticker.setInterval(16);
    int ticks = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        result.longestStallMs = std::max(result.longestStallMs, sinceTick.restart());
        ++ticks;
    });
    sinceTick.start();
    total.start();
    ticker.start();
    change();
    // Two ticks at least: the stall of the change itself shows in the first one.
    runUntil(
        &ticker, &QTimer::timeout, [&] { return ticks >= 2 && paragraphs->cutComplete(); }, "the cut after a change");
    result.cutAfterMs = total.elapsed();
    return result;
}

// The wider window, then the larger text, on the opened screen.
std::pair<Relayout, Relayout> widerThenLarger() {
    const QSize size = view->size();
    const Relayout wider = relayout([&] { view->resize(size.width() + 200, size.height()); });
    const Relayout larger = relayout([] { Registry::find<DetailTranscribeLogic>()->setFontSizeMode(1, false); });
    view->resize(size);
    return {wider, larger};
}

void relayoutCutParagraphs(benchmark::State& state) {
    const int64_t kind = state.range(0);
    const Document& doc = document(kind);
    const Document& anchor = document(Anchor);
    static const bool warm = (goHome(), open(anchor.project), true);
    (void)warm;
    std::vector<double> wider, larger, anchorWider, anchorLarger, widerCut, largerCut, openCut, openCutStall;
    for (auto _ : state) {
        goHome();
        open(anchor.project);
        const auto [aw, al] = widerThenLarger();
        goHome();
        const Opening opened = open(doc.project);  // returns once the paragraphs are cut
        openCut.push_back(double(opened.cutAfterMs));
        openCutStall.push_back(double(opened.longestStallWhileCuttingMs));
        const auto [w, l] = widerThenLarger();
        state.SetIterationTime(std::max(w.longestStallMs, l.longestStallMs) / 1e3);
        wider.push_back(double(w.longestStallMs));
        larger.push_back(double(l.longestStallMs));
        anchorWider.push_back(double(aw.longestStallMs));
        anchorLarger.push_back(double(al.longestStallMs));
        widerCut.push_back(double(w.cutAfterMs));
        largerCut.push_back(double(l.cutAfterMs));
    }
    state.counters["wider_longest_stall_ms"] = *std::max_element(wider.begin(), wider.end());
    state.counters["larger_longest_stall_ms"] = *std::max_element(larger.begin(), larger.end());
    state.counters["anchor_wider_longest_stall_ms"] = *std::max_element(anchorWider.begin(), anchorWider.end());
    state.counters["anchor_larger_longest_stall_ms"] = *std::max_element(anchorLarger.begin(), anchorLarger.end());
    state.counters["wider_cut_ms"] = median(widerCut);
    state.counters["larger_cut_ms"] = median(largerCut);
    state.counters["cut_after_shown_ms"] = median(openCut);
    state.counters["longest_stall_while_cutting_ms"] = *std::max_element(openCutStall.begin(), openCutStall.end());
    state.SetLabel(QStringLiteral("%1; goal: longest stalls <= %2").arg(label(kind)).arg(kStallGoalMs).toStdString());
    goHome();
}
BENCHMARK(relayoutCutParagraphs)
    ->Arg(Words2k)
    ->Arg(Words4k)
    ->Arg(Words8k)
    ->Arg(Words16k)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    testing_support::useTemporaryHome();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName("Tallivox");
    DetailAudioPlayer::setFactory([] { return std::make_unique<SilentDetailPlayer>(); });

    BenchDataFolder data;

    QQuickView quick;
    view = &quick;
    showMainInView(quick);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    AppRouter::instance()->replaceAll("/auth");
    DetailAudioPlayer::setFactory(nullptr);
    return 0;
}
