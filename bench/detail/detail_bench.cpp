// Figures of the detail screens, each next to its anchor measured in the same run:
// - a stored transcript of 20,000 segments read into segments (goal: at most twice simdjson's
//   parse of the same bytes; the streaming reader alone is shown too);
// - the detail screen of that project opened, up to the swap of the first frame that shows it
//   (goal: 250 ms), next to an empty project's in alternating rounds;
// - one position report with its highlight at 20,000 segments next to 20, both through the same
//   first minute with the same rows drawn (goal: the same cost);
// - one highlight change while a transcript of one 1 MB paragraph plays, from the position
//   report to the frame that shows it, next to the same report and frame on an empty project in
//   alternating rounds (goal: under 16 ms of the event loop);
// - the process's CPU while the project plays on the screen, next to the player alone with no
//   screen, and while paused, next to the window on another screen, each in alternating windows
//   with its anchor (goals: at most 5 % of a core beyond the player; paused, at most 0.25 % beyond
//   the idle window and no frame drawn). Playing, two cases: sentences of 300 ms, so the highlight
//   moves several times and the list glides twice in each 3 s window (the stress case), and an
//   ordinary recording, sentences of 3 s, in windows of 15 s that each hold one glide to a new
//   paragraph. The changes and the frames drawn are counted, and the frames that came within
//   60 ms of the one before (a change drawn twice shows there). Beside each, two floors with the
//   same player: a bare window of the same size that moves a slider and changes one highlighted
//   line at the same rate, gliding the line where the screen glides to a paragraph (x_floor: the
//   process's CPU with the screen over that with this floor), and the same window with a page of
//   plain text as large as the screen's list gliding with the line, so that it draws the same
//   frames as the screen, each as large (x_page_floor, over this floor; goal 1.3). x_floor shows
//   what drawing a page instead of a line costs on top. The screen and the floors read the
//   player's position as the program does: at the next sentence boundary or whole second;
// - plays heard at the private server's speakers' monitor on a project of one-second sentences,
//   each its own tone: 50 after a pause, 50 after a tap while paused and 50 seeks while playing,
//   on a 30 s and a 600 s project, next to a bare playback stream opened at the press (goal: 50 of
//   50 heard from the right sentence within 150 ms for each).
// Offscreen the window is drawn by Qt Quick's software renderer; run it under `xvfb-run` with
// QT_QPA_PLATFORM=xcb for the figures on X11, where the renderer is chosen as the program
// chooses it (the software renderer when OpenGL is Mesa's software rasteriser, as under Xvfb;
// QT_QUICK_BACKEND=opengl for OpenGL there). The floor window shares the process's renderer.
#include <benchmark/benchmark.h>
#include <simdjson.h>
#include <sys/resource.h>

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <random>
#include <vector>

#include "../../host/platform/opengl_renderer_probe.h"
#include "../../host/platform/scene_graph_backend.h"
#include "../support/bench_data_folder.h"
#include "../support/bench_sound_server.h"
#include "../support/main_in_view.h"
#include "../support/median.h"
#include "../support/shown_item.h"
#include "../support/silent_detail_player.h"
#include "../support/thread_cpu.h"
#include "../support/wait_or_stop.h"
#include "components/trans_view/transcribe_logic.h"
#include "pages/detail_transcribe/detail_audio_player.h"
#include "pages/detail_transcribe/detail_transcribe_logic.h"
#include "pages/detail_transcribe/position_follower.h"
#include "pages/detail_transcribe/segment_timeline.h"
#include "play_response.h"
#include "preferences/pref.h"
#include "pulse_server.h"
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
testing_support::PulseServer* soundServer = nullptr;
constexpr int kSegments = 20000;
constexpr int kMeasureMs = 3000;  // one window of a CPU figure
constexpr int kSentenceMs = 3000;
constexpr int kShortSentenceMs = 300;  // the playing screen's sentences: several per window
constexpr int kCloseFrameMs = 60;      // frames this close to the one before are counted apart

constexpr int kParagraphSentences = 5;

// Sentences of 30 to 90 ideographs `sentenceMs` apart, a paragraph every `breakEvery` sentences
// (as a long meeting gives), or one paragraph for all with 0.
QList<Segment> document(int count, int sentenceMs = kSentenceMs, int breakEvery = kParagraphSentences) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> ideograph(0x4E00, 0x4E00 + 2000);
    QList<Segment> segments;
    segments.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString text;
        const int length = 30 + int(rng() % 61);
        for (int k = 0; k < length; ++k) text += QChar(ideograph(rng));
        text += (breakEvery > 0 && i % breakEvery == breakEvery - 1) ? QStringLiteral("。\n") : QStringLiteral("。");
        segments.append({text, Attribute({.isFinal = true,
                                          .shorthandStart = qint64(i) * sentenceMs,
                                          .shorthandEnd = qint64(i) * sentenceMs + sentenceMs * 14 / 15,
                                          .shorthandLanguage = "cn",
                                          .color = "#00040A"})});
    }
    return segments;
}

const QByteArray& documentBytes() {
    static const QByteArray bytes = Segment::encodeDocument(document(kSegments));
    return bytes;
}

double simdjsonMs = -1;  // the anchor's processor time per parse, for the reader's ratio

void simdjsonParse(benchmark::State& state) {
    simdjson::dom::parser parser;
    const QByteArray& bytes = documentBytes();
    const double start = threadCpuMs();
    for (auto _ : state) {
        simdjson::dom::element doc;
        if (parser.parse(bytes.constData(), size_t(bytes.size())).get(doc)) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(doc);
    }
    simdjsonMs = (threadCpuMs() - start) / double(state.iterations());
    state.counters["MB"] = bytes.size() / 1e6;
    state.SetLabel("anchor");
}
BENCHMARK(simdjsonParse)->Unit(benchmark::kMillisecond);

// The document as a file read to its exact size gives it: no spare room behind the bytes.
// Only the read is timed: freeing the previous iteration's segments is not reading (the anchor
// keeps its parser's tape too), so it happens with the timer paused; its cost is shown apart.
void storeReader(benchmark::State& state) {
    QByteArray bytes(documentBytes().constData(), documentBytes().size());
    bytes.squeeze();
    double readMs = 0, freeMs = 0;
    for (auto _ : state) {
        const double start = threadCpuMs();
        QList<Segment> segments = Segment::decodeDocument(bytes);
        readMs += threadCpuMs() - start;
        if (segments.size() != kSegments) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(segments);
        state.PauseTiming();
        const double freeing = threadCpuMs();
        segments = {};
        freeMs += threadCpuMs() - freeing;
        state.ResumeTiming();
    }
    if (simdjsonMs > 0) state.counters["x_simdjson"] = readMs / double(state.iterations()) / simdjsonMs;
    state.counters["free_ms"] = freeMs / double(state.iterations());
    state.counters["segment_bytes"] = double(sizeof(Segment));
    state.SetLabel("goal: x_simdjson <= 2");
}
BENCHMARK(storeReader)->Unit(benchmark::kMillisecond);

void streamingReader(benchmark::State& state) {
    const QByteArray& bytes = documentBytes();
    for (auto _ : state) {
        QList<Segment> segments = Segment::decodeDocumentStreaming(bytes);
        if (segments.size() != kSegments) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(segments);
    }
    state.SetLabel("the reader without the fast path");
}
BENCHMARK(streamingReader)->Unit(benchmark::kMillisecond);

// A stored project of a transcript with a short WAV of one tone.
ProjectInfo storedProject(const QList<Segment>& transcript, int toneMs = 60000) {
    ProjectInfo p = ProjectFileUtil::initProjectInfo("transcribe", "media", QString("cn"));
    const int rate = 16000, samples = toneMs * rate / 1000;
    QByteArray pcm(samples * 2, '\0');
    auto* out = reinterpret_cast<int16_t*>(pcm.data());
    for (int i = 0; i < samples; ++i) out[i] = qToLittleEndian(int16_t(8000 * std::sin(2 * M_PI * 440 * i / rate)));
    QByteArray wav("RIFF");
    auto u32 = [&](quint32 v) { wav.append(reinterpret_cast<const char*>(&(v = qToLittleEndian(v))), 4); };
    auto u16 = [&](quint16 v) { wav.append(reinterpret_cast<const char*>(&(v = qToLittleEndian(v))), 2); };
    u32(36 + quint32(pcm.size()));
    wav.append("WAVEfmt ");
    u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16);
    wav.append("data");
    u32(quint32(pcm.size()));
    QFile f(ProjectFileUtil::getAudioAbsolutePath(p, "mono_wav"));
    f.open(QIODevice::WriteOnly);
    f.write(wav + pcm);
    f.close();
    ProjectFileUtil::initWavAudioFile(p, toneMs);
    if (!transcript.isEmpty()) ProjectFileUtil::initJsonFileByJsonTypeAndStruct(p, "ast_original", transcript);
    p.summary = !transcript.isEmpty() ? QStringLiteral("会议") : QStringLiteral("暂无转写");
    p.duration = toneMs;
    DatabaseUtil::updateProject(p);
    return p;
}

ProjectInfo storedProject(int segments, int toneMs = 60000, int sentenceMs = kSentenceMs) {
    return storedProject(segments > 0 ? document(segments, sentenceMs) : QList<Segment>{}, toneMs);
}

bool shown(const QString& name) { return itemShown(view, name); }

// The time from the route change to the swap of the first frame that shows the project's screen.
// A frame is told by its synchronisation, which reads the screen while the event loop waits for
// it (on the render thread where there is one). The event loop blocks between events, as the
// program's does, so the time holds no polling wait; when it goes idle with the screen shown and
// no such frame drawn yet, it asks for one, as a changed screen does.
double openToShownFrameMs(const ProjectInfo& p) {
    AppRouter::instance()->replaceAll("/home");
    waitOrStop([] { return !findNamedItem(view->contentItem(), QStringLiteral("detailContent")); }, 30000,
               "the last detail screen to go");
    QTest::qWait(50);
    // Shared with the render thread's handlers, which may outlive this call by a frame.
    struct Frame {
        QElapsedTimer timer;
        std::atomic<bool> shownAtSync{false};
        std::atomic<qint64> swappedNs{-1};
    };
    auto frame = std::make_shared<Frame>();
    QObject watch;
    QObject::connect(
        view, &QQuickWindow::beforeSynchronizing, &watch,
        [frame] {
            if (!frame->shownAtSync && shown("detailContent")) frame->shownAtSync = true;
        },
        Qt::DirectConnection);
    QObject::connect(
        view, &QQuickWindow::frameSwapped, &watch,
        [frame] {
            if (!frame->shownAtSync || frame->swappedNs >= 0) return;
            frame->swappedNs = frame->timer.nsecsElapsed();
            QMetaObject::invokeMethod(
                view, [] {}, Qt::QueuedConnection);  // wakes the event loop
        },
        Qt::DirectConnection);
    QEventLoop loop;
    bool asked = false;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop, [&] {
        if (frame->swappedNs >= 0) {
            loop.exit(0);
        } else if (!asked && shown("detailContent")) {
            asked = true;
            view->update();
        }
    });
    QTimer::singleShot(30000, &loop, [&loop] { loop.exit(1); });
    frame->timer.start();
    AppRouter::instance()->replaceAll("/detailTranscribe", QVariantList{QVariant::fromValue<qlonglong>(p.id)});
    if (loop.exec() != 0) {
        std::fprintf(stderr, "benchmark stopped: timed out waiting for the detail screen's first frame\n");
        std::exit(1);
    }
    return frame->swappedNs / 1e6;
}

// The screen of a 20,000-segment project next to an empty project's (the anchor), in alternating
// rounds, so both meet the same load of the machine; medians of the rounds.
void openToFirstFrame(benchmark::State& state) {
    const ProjectInfo empty = storedProject(0), large = storedProject(kSegments);
    std::vector<double> anchor, measured, ratio;
    bool largeFirst = false;
    for (auto _ : state) {
        const double a = largeFirst ? 0 : openToShownFrameMs(empty);
        const double m = openToShownFrameMs(large);
        const double b = largeFirst ? openToShownFrameMs(empty) : a;
        largeFirst = !largeFirst;
        anchor.push_back(b);
        measured.push_back(m);
        ratio.push_back(m / b);
        state.SetIterationTime(m / 1e3);
    }
    AppRouter::instance()->replaceAll("/home");
    state.counters["first_frame_ms"] = median(measured);
    state.counters["anchor_no_transcript_ms"] = median(anchor);
    state.counters["x_anchor"] = median(ratio);
    state.SetLabel("20,000 segments; goal: first_frame_ms <= 250");
}
BENCHMARK(openToFirstFrame)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

// The rows of the transcript drawn: until the list has made its first row (on the frame after the
// screen shows) a highlight change redraws nothing.
void waitForDrawnRows() {
    waitOrStop([] { return shown("detailContent"); }, 30000, "the detail screen");
    waitOrStop(
        [] {
            QQuickItem* list = findNamedItem(view->contentItem(), QStringLiteral("transcribeView"));
            QQuickItem* row = nullptr;
            if (list) QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, 0));
            return row != nullptr;
        },
        30000, "the transcript's rows");
}

// The event loop's processor time per position report, a report every 16 ms through the first
// minute, four times over: about one in 94 moves the highlight (on or off), which redraws the rows
// that hold the old and the new sentence. Both sizes play the same minute with the same rows drawn
// (the list does not scroll while the loop holds the event loop), so they differ only in what
// grows with the document: the look-up of the sentence and of its row.
struct ReportRound {
    double usPerReport = 0;
    int changes = 0;
};

ReportRound playFirstMinute(const ProjectInfo& p) {
    AppRouter::instance()->replaceAll("/detailTranscribe", QVariantList{QVariant::fromValue<qlonglong>(p.id)});
    waitForDrawnRows();
    auto logic = Registry::find<DetailTranscribeLogic>();
    ReportRound round;
    QObject counter;
    QObject::connect(logic->transcribeLogic()->state(), &TransViewState::currentSegmentIndexChanged, &counter,
                     [&] { ++round.changes; });
    constexpr qint64 kMinuteMs = 20 * kSentenceMs;
    constexpr int kReports = 4 * kMinuteMs / 16;
    const double cpu = threadCpuMs();
    for (int i = 0; i < kReports; ++i) logic->onPosition(qint64(i) * 16 % kMinuteMs);
    round.usPerReport = (threadCpuMs() - cpu) * 1000 / kReports;
    AppRouter::instance()->replaceAll("/home");
    return round;
}

// 20,000 segments next to 20 (the anchor) in alternating rounds, so both meet the same load of
// the machine; medians of the rounds.
void positionReport(benchmark::State& state) {
    DetailAudioPlayer::setFactory([] { return std::make_unique<SilentDetailPlayer>(); });
    const ProjectInfo small = storedProject(20, 1000), large = storedProject(kSegments, 1000);
    std::vector<double> anchor, measured, ratio;
    int changes = 0, anchorChanges = 0;
    bool largeFirst = false;
    for (auto _ : state) {
        const ReportRound a = largeFirst ? ReportRound{} : playFirstMinute(small);
        const ReportRound m = playFirstMinute(large);
        const ReportRound b = largeFirst ? playFirstMinute(small) : a;
        largeFirst = !largeFirst;
        anchor.push_back(b.usPerReport);
        measured.push_back(m.usPerReport);
        ratio.push_back(m.usPerReport / b.usPerReport);
        changes = m.changes, anchorChanges = b.changes;
    }
    DetailAudioPlayer::setFactory(nullptr);
    state.counters["report_us"] = median(measured);
    state.counters["anchor_20_segments_us"] = median(anchor);
    state.counters["x_anchor"] = median(ratio);
    state.counters["changes"] = changes;
    state.counters["anchor_changes"] = anchorChanges;
    state.SetLabel("20,000 segments; goal: x_anchor about 1");
}
BENCHMARK(positionReport)->Iterations(6)->Unit(benchmark::kSecond);

// Sentences without a line break, as many as make a document of about `megabytes` MB.
QList<Segment> oneParagraph(double megabytes) {
    const double bytesPerSentence = Segment::encodeDocument(document(1000, kSentenceMs, 0)).size() / 1000.0;
    return document(int(megabytes * 1e6 / bytesPerSentence), kSentenceMs, 0);
}

// One round of playing through a project's first sentences on its detail screen: for each
// highlight change, the event loop's processor time from the position report to the frame that
// shows it. Between changes the scroll that follows the highlight runs to its end, as during
// playback. Also the highlight changes seen and the longest stall between two ticks of a 16 ms
// timer, which counts the scrolling frames too.
struct PlayRound {
    std::vector<double> costs;
    int changes = 0;
    qint64 stall = 0;
};

PlayRound playThrough(const ProjectInfo& p) {
    constexpr int kChanges = 30;
    AppRouter::instance()->replaceAll("/home");
    QTest::qWait(50);
    AppRouter::instance()->replaceAll("/detailTranscribe", QVariantList{QVariant::fromValue<qlonglong>(p.id)});
    waitOrStop([] { return shown("detailContent"); }, 600000, "the detail screen");
    QTest::qWait(500);
    auto logic = Registry::find<DetailTranscribeLogic>();
    PlayRound round;
    int frames = 0;
    QObject counter;
    QObject::connect(view, &QQuickWindow::frameSwapped, &counter, [&] { ++frames; });
    QObject::connect(logic->transcribeLogic()->state(), &TransViewState::currentSegmentIndexChanged, &counter,
                     [&] { ++round.changes; });
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(16);
    QObject::connect(&ticker, &QTimer::timeout, [&] { round.stall = std::max(round.stall, sinceTick.restart()); });
    sinceTick.start();
    ticker.start();
    for (int i = 0; i < kChanges; ++i) {
        const int framesBefore = frames;
        const double cpu = threadCpuMs();
        logic->onPosition(qint64(i) * kSentenceMs + kSentenceMs / 2);
        view->update();
        waitOrStop([&] { return frames > framesBefore; }, 600000, "the frame after a highlight change");
        round.costs.push_back(threadCpuMs() - cpu);
        QTest::qWait(350);
    }
    ticker.stop();
    return round;
}

// Playing through a transcript that is one paragraph of 1 MB (Arg 1), or the same sentences with
// a paragraph every five (Arg 2), next to an empty project (the anchor: the same reports and
// frames with nothing to highlight) in alternating rounds; medians over the rounds of each
// round's median and worst change.
void highlightChange(benchmark::State& state) {
    static const QList<Segment> paragraph = oneParagraph(1.0);
    const bool shortParagraphs = state.range(0) == 2;
    DetailAudioPlayer::setFactory([] { return std::make_unique<SilentDetailPlayer>(); });
    const ProjectInfo empty = storedProject(QList<Segment>{}, 1000);
    const ProjectInfo p = storedProject(shortParagraphs ? document(int(paragraph.size())) : paragraph, 1000);
    std::vector<double> medians, worst, anchorMedians, anchorWorst;
    double worstEver = 0;
    qint64 stall = 0, anchorStall = 0;
    int changes = 0;
    for (auto _ : state) {
        PlayRound anchor = playThrough(empty);
        PlayRound round = playThrough(p);
        std::sort(anchor.costs.begin(), anchor.costs.end());
        std::sort(round.costs.begin(), round.costs.end());
        anchorMedians.push_back(median(anchor.costs));
        anchorWorst.push_back(anchor.costs.back());
        medians.push_back(median(round.costs));
        worst.push_back(round.costs.back());
        worstEver = std::max(worstEver, round.costs.back());
        stall = std::max(stall, round.stall);
        anchorStall = std::max(anchorStall, anchor.stall);
        changes = round.changes;
    }
    AppRouter::instance()->replaceAll("/home");
    DetailAudioPlayer::setFactory(nullptr);
    state.counters["change_median_ms"] = median(medians);
    state.counters["change_max_ms"] = median(worst);
    state.counters["change_max_any_round_ms"] = worstEver;
    state.counters["anchor_median_ms"] = median(anchorMedians);
    state.counters["anchor_max_ms"] = median(anchorWorst);
    state.counters["changes_per_round"] = changes;
    state.counters["longest_stall_ms"] = double(stall);
    state.counters["anchor_longest_stall_ms"] = double(anchorStall);
    state.counters["MB"] = Segment::encodeDocument(paragraph).size() / 1e6;
    state.SetLabel(shortParagraphs ? "the same sentences, a paragraph every five"
                                   : "one 1 MB paragraph; goal: change_max_ms < 16");
}
BENCHMARK(highlightChange)->Arg(1)->Arg(2)->Iterations(3)->Unit(benchmark::kSecond);

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One window of the process's CPU, the event loop blocking in between as the program's does (a
// wait that polls would gather the frames and timers of 10 ms into one wake-up). The window ends
// on time: a coarse timer of 15 s ends it at a whole second up to 750 ms early or late, which cut
// the glide near the end of each ordinary window at another place in each window (windows held
// 4 to 7 of its 19 frames, or all of them).
double cpuPercentWhileWaiting(int windowMs) {
    QEventLoop loop;
    QTimer::singleShot(windowMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    const double cpu = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    loop.exec();
    return (cpuSeconds() - cpu) / (wall.nsecsElapsed() / 1e9) * 100;
}

// The private server's speakers are a null sink, which renders up to 2 s ahead while nothing plays:
// a stream started then may wait that long for its first frame (its clock waits with it). A device
// plays at once; the sink does more often once its clock is started again. Each window begins once
// the sound runs.
void wakeSpeakers() {
    if (!soundServer->wakeSink(testing_support::PulseServer::kSpeakers)) {
        std::fprintf(stderr, "benchmark stopped: cannot wake the speakers\n");
        std::exit(1);
    }
}

// The detail screen of the project, shown and settled; when `playing`, it plays.
std::shared_ptr<DetailTranscribeLogic> openDetail(const ProjectInfo& p, bool playing) {
    AppRouter::instance()->replaceAll("/detailTranscribe", QVariantList{QVariant::fromValue<qlonglong>(p.id)});
    waitOrStop([] { return shown("detailContent"); }, 30000, "the detail screen");
    auto logic = Registry::find<DetailTranscribeLogic>();
    if (playing) {
        wakeSpeakers();
        logic->playAudio();
        waitOrStop([&] { return logic->player()->position() >= 300; }, 30000, "the screen to play");
    }
    QTest::qWait(500);
    return logic;
}

// A case of the playing screen: sentences `sentenceMs` apart (a paragraph every five) on a project of
// `sentences`, measured in windows of `windowMs`.
struct PlayingCase {
    int sentences;
    int sentenceMs;
    int windowMs;
};
// Several highlight changes and a glide in every 3 s window.
constexpr PlayingCase kStressCase{kSegments, kShortSentenceMs, kMeasureMs};
// A recording of 20 minutes as a meeting gives it: sentences of 3 s with a pause of 200 ms
// between them, so a window of 15 s holds five sentences and one glide to a new paragraph.
constexpr int kOrdinaryParagraphMs = kParagraphSentences * kSentenceMs;
constexpr PlayingCase kOrdinaryCase{400, kSentenceMs, kOrdinaryParagraphMs};

// The anchor of the playing screen: the same WAV played by the player alone, the window on the
// home screen.
double playerAloneWindow(const ProjectInfo& p, int windowMs) {
    AppRouter::instance()->replaceAll("/home");
    std::unique_ptr<DetailAudioPlayer> player = DetailAudioPlayer::make();
    wakeSpeakers();
    player->play(ProjectFileUtil::getAudioAbsolutePath(p, "mono_wav"), 0);
    waitOrStop([&] { return player->position() >= 300; }, 30000, "the player to play");
    QTest::qWait(500);
    const double percent = cpuPercentWhileWaiting(windowMs);
    player->stop();
    return percent;
}

// Where the transcript's list lies in the window (the detail screen of `p` shown once).
QRectF transcriptArea(const ProjectInfo& p) {
    AppRouter::instance()->replaceAll("/detailTranscribe", QVariantList{QVariant::fromValue<qlonglong>(p.id)});
    waitForDrawnRows();
    QQuickItem* list = findNamedItem(view->contentItem(), QStringLiteral("transcribeView"));
    const QRectF area = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
    AppRouter::instance()->replaceAll("/home");
    return area;
}

// The floors of the playing screen: the same WAV played by the same player, and a bare window of
// the same size that shows its position on a slider (whole seconds, as the screen's) and one line
// of text highlighted while a sentence plays, from the player's position reports through the
// same look-up, so it changes as often as the screen's highlight; where a paragraph starts, the
// line glides to its other place over 300 ms with an ease-in-out curve, as the screen's list
// glides to the paragraph, so the two draw about as many frames. That line floor repaints one line
// a frame where the screen's glide repaints the whole list; the page floor glides, with the line,
// a page of plain text as large as the screen's list (same place, font, size and line height), so
// its glide's frames repaint as much as the screen's. The program's window shows the home screen
// meanwhile. Gives the window's CPU; counts its highlights and frames.
struct Window {
    double percent = 0;
    int highlights = 0, frames = 0;
    int closeFrames = 0;  // frames within 60 ms of the one before
};

enum class Floor { Line, Page };

Window floorWindow(const ProjectInfo& p, const SegmentTimeline& timeline, int windowMs, Floor kind,
                   const QRectF& area) {
    AppRouter::instance()->replaceAll("/home");
    QQuickView bare;
    bare.resize(1100, 700);
    // Enough text to fill the page after the glide too.
    const int pageCharacters = kind == Floor::Page ? int(area.width() / 14 * (area.height() / 22.4 + 4)) : 0;
    QQmlComponent component(bare.engine());
    component.setData(
        "import QtQuick\nimport QtQuick.Controls\nItem {\n"
        "property real seconds: 0\nproperty int shade: 0\nproperty int place: 0\nproperty string family\n"
        "property rect area\n"
        "Item { x: parent.area.x; y: parent.area.y; width: parent.area.width; height: parent.area.height; clip: true\n"
        "Text { y: -40 * parent.parent.place; width: parent.width; wrapMode: Text.Wrap; text: '" +
            QString(pageCharacters, QChar(0x56FD)).toUtf8() +
            "'\nfont.family: parent.parent.family; font.pixelSize: 14\n"
            "lineHeightMode: Text.ProportionalHeight; lineHeight: 1.6\n"
            "Behavior on y { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } } } }\n"
            "Slider { x: 96; y: 652; width: 700; from: 0; to: 60; value: parent.seconds }\n"
            "Text { x: 120; y: 120 + 40 * parent.place; width: 852; text: '" +
            QString(60, QChar(0x4E2D)).toUtf8() +
            "。'; font.family: parent.family; font.pixelSize: 14\n"
            "color: ['#000000', '#0571E7', '#0561D7'][parent.shade]\n"
            "Behavior on y { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } } } }",
        QUrl(QStringLiteral("qrc:/bench/Floor.qml")));
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
    if (!root) {
        std::fprintf(stderr, "benchmark stopped: %s\n", qPrintable(component.errorString()));
        std::exit(1);
    }
    root->setProperty("family", ThemeUtil::fontFamily());
    root->setProperty("area", area);
    root->setParentItem(bare.contentItem());
    bare.show();
    Window window;
    std::unique_ptr<DetailAudioPlayer> player = DetailAudioPlayer::make();
    // Woken as the screen is: when the sentence or the second changes.
    PositionFollower follower(
        *player, [&timeline](qint64 t) { return std::min<qint64>((t / 1000 + 1) * 1000, timeline.nextChange(t)); });
    // The line changes its colour whenever another sentence plays, and is plain between sentences.
    int playing = -1;
    QObject::connect(&follower, &PositionFollower::moved, root.get(), [&](qint64 ms) {
        root->setProperty("seconds", double(ms / 1000));
        const int found = timeline.find(ms);
        if (found == playing) return;
        if (found >= 0) ++window.highlights;
        playing = found;
        root->setProperty("shade", found < 0 ? 0 : 1 + found % 2);
        // A new paragraph: the screen glides to it, the line glides to its other place.
        if (found >= 0 && found % kParagraphSentences == 0)
            root->setProperty("place", 1 - root->property("place").toInt());
    });
    wakeSpeakers();
    player->play(ProjectFileUtil::getAudioAbsolutePath(p, "mono_wav"), 0);
    waitOrStop([&] { return player->position() >= 300 && bare.isExposed(); }, 30000, "the player to play");
    QTest::qWait(500);
    QObject counter;
    QElapsedTimer sinceFrame;
    QObject::connect(&bare, &QQuickWindow::frameSwapped, &counter, [&] {
        ++window.frames;
        if (sinceFrame.isValid() && sinceFrame.elapsed() < kCloseFrameMs) ++window.closeFrames;
        sinceFrame.start();
    });
    window.highlights = 0;
    window.percent = cpuPercentWhileWaiting(windowMs);
    player->stop();
    return window;
}

// The anchor of the paused screen: the process with its window on another screen.
double idleWindow() {
    AppRouter::instance()->replaceAll("/home");
    QTest::qWait(500);
    return cpuPercentWhileWaiting(kMeasureMs);
}

// One window of the screen of `p`, playing or paused, with its highlights and frames counted.
Window screenWindow(const ProjectInfo& p, bool playing, int windowMs) {
    auto logic = openDetail(p, playing);
    Window window;
    QObject counter;
    auto* transcript = logic->transcribeLogic()->state();
    QObject::connect(transcript, &TransViewState::currentSegmentIndexChanged, &counter, [&] {
        if (transcript->currentSegmentIndex() >= 0) ++window.highlights;
    });
    QElapsedTimer sinceFrame;
    QObject::connect(view, &QQuickWindow::frameSwapped, &counter, [&] {
        ++window.frames;
        if (sinceFrame.isValid() && sinceFrame.elapsed() < kCloseFrameMs) ++window.closeFrames;
        sinceFrame.start();
    });
    window.percent = cpuPercentWhileWaiting(windowMs);
    if (playing) logic->stopAudio();
    AppRouter::instance()->replaceAll("/home");
    return window;
}

// The figures of a window beside the player alone: CPU beyond it, and that per frame drawn (with
// OpenGL a frame draws the whole window again, so the figure is the frames times what a frame of
// that window costs).
struct Beyond {
    std::vector<double> percent, frames, closeFrames, highlights, msPerFrame, ratio;
    void add(const Window& w, double playerAlone, int windowMs, double floorPercent = 0) {
        percent.push_back(w.percent - playerAlone);
        frames.push_back(w.frames);
        closeFrames.push_back(w.closeFrames);
        highlights.push_back(w.highlights);
        msPerFrame.push_back(percent.back() / 100 * windowMs / std::max(w.frames, 1));
        if (floorPercent > 0) ratio.push_back(w.percent / floorPercent);
    }
};

// The screen playing a case, next to its anchor and its floors in alternating windows, so all meet
// the same load of the machine; medians of the windows and of the rounds' differences. The
// sentences highlighted in a window and the frames drawn are counted. x_floor is the process's CPU
// with the screen over that with the line floor, x_page_floor over that with the page floor.
void playingFigures(benchmark::State& state, const PlayingCase& playingCase) {
    const ProjectInfo p = storedProject(playingCase.sentences, 60000, playingCase.sentenceMs);
    const SegmentTimeline timeline(document(playingCase.sentences, playingCase.sentenceMs));
    const QRectF area = transcriptArea(p);
    const int windowMs = playingCase.windowMs;
    std::vector<double> anchor, screen;
    Beyond screenBeyond, lineBeyond, pageBeyond;
    for (auto _ : state) {
        anchor.push_back(playerAloneWindow(p, windowMs));
        const Window line = floorWindow(p, timeline, windowMs, Floor::Line, area);
        const Window page = floorWindow(p, timeline, windowMs, Floor::Page, area);
        const Window shown = screenWindow(p, true, windowMs);
        screen.push_back(shown.percent);
        lineBeyond.add(line, anchor.back(), windowMs);
        pageBeyond.add(page, anchor.back(), windowMs);
        screenBeyond.add(shown, anchor.back(), windowMs, line.percent);
        pageBeyond.ratio.push_back(shown.percent / page.percent);
    }
    state.counters["cpu_per_s_%"] = median(screen);
    state.counters["player_alone_%"] = median(anchor);
    state.counters["beyond_player_%"] = median(screenBeyond.percent);
    state.counters["beyond_min_%"] = *std::min_element(screenBeyond.percent.begin(), screenBeyond.percent.end());
    state.counters["beyond_max_%"] = *std::max_element(screenBeyond.percent.begin(), screenBeyond.percent.end());
    state.counters["highlights_per_window"] = median(screenBeyond.highlights);
    state.counters["frames_per_window"] = median(screenBeyond.frames);
    state.counters["close_frames_per_window"] = median(screenBeyond.closeFrames);
    state.counters["ms_per_frame"] = median(screenBeyond.msPerFrame);
    state.counters["floor_beyond_player_%"] = median(lineBeyond.percent);
    state.counters["floor_frames_per_window"] = median(lineBeyond.frames);
    state.counters["floor_close_frames_per_window"] = median(lineBeyond.closeFrames);
    state.counters["floor_highlights_per_window"] = median(lineBeyond.highlights);
    state.counters["floor_ms_per_frame"] = median(lineBeyond.msPerFrame);
    state.counters["x_floor"] = median(screenBeyond.ratio);
    state.counters["page_floor_beyond_player_%"] = median(pageBeyond.percent);
    state.counters["page_floor_frames_per_window"] = median(pageBeyond.frames);
    state.counters["page_floor_ms_per_frame"] = median(pageBeyond.msPerFrame);
    state.counters["x_page_floor"] = median(pageBeyond.ratio);
    state.counters["window_s"] = windowMs / 1000.0;
    state.counters["software_renderer"] = view->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
}

// The screen of a 20,000-segment project playing sentences of 300 ms (Arg 1), or paused (Arg 0),
// next to its anchor in alternating windows; medians of the windows and of the rounds' differences.
void screenCpu(benchmark::State& state) {
    if (state.range(0) == 1) {
        playingFigures(state, kStressCase);
        state.SetLabel("sentences of 300 ms; goals: x_page_floor <= 1.3, beyond_player <= 5");
        return;
    }
    static const ProjectInfo p = storedProject(kSegments, 60000, kShortSentenceMs);
    std::vector<double> anchor, screen, beyond, frames, closeFrames, highlights;
    for (auto _ : state) {
        anchor.push_back(idleWindow());
        const Window shown = screenWindow(p, false, kMeasureMs);
        screen.push_back(shown.percent);
        beyond.push_back(shown.percent - anchor.back());
        frames.push_back(shown.frames);
        closeFrames.push_back(shown.closeFrames);
        highlights.push_back(shown.highlights);
    }
    state.counters["cpu_per_s_%"] = median(screen);
    state.counters["idle_window_%"] = median(anchor);
    state.counters["beyond_idle_%"] = median(beyond);
    state.counters["beyond_min_%"] = *std::min_element(beyond.begin(), beyond.end());
    state.counters["beyond_max_%"] = *std::max_element(beyond.begin(), beyond.end());
    state.counters["highlights_per_window"] = median(highlights);
    state.counters["frames_per_window"] = median(frames);
    state.counters["close_frames_per_window"] = median(closeFrames);
    state.counters["software_renderer"] = view->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    state.SetLabel("paused; goal: beyond_idle <= 0.25, no frames");
}
BENCHMARK(screenCpu)->Arg(1)->Arg(0)->Iterations(7)->Unit(benchmark::kSecond);

// An ordinary project playing: a recording of 20 minutes, sentences of 3 s, a paragraph every
// five, in windows of 15 s that each hold one glide to a new paragraph.
void ordinaryPlayingCpu(benchmark::State& state) {
    playingFigures(state, kOrdinaryCase);
    state.SetLabel("sentences of 3 s; goal: x_page_floor <= 1.3");
}
BENCHMARK(ordinaryPlayingCpu)->Iterations(5)->Unit(benchmark::kSecond);

// Plays on a project of Arg seconds, each sentence a tone of its own, through the screen's
// controller and the program's player: 50 plays after a pause, 50 after a tap on another sentence
// while paused and 50 seeks while playing, in turns, each heard at the speakers' monitor; next to
// the anchor, a bare playback stream of a tone opened at the press (once per turn). For each kind,
// how many were heard from the right sentence within 150 ms, how many were silent (nothing within
// 600 ms) or began with another sentence, and the median and longest time to the sound; the
// largest gap between the position the screen was given and the place heard.
void playResponse(benchmark::State& state) {
    using testing_support::PlayKind;
    constexpr int kPlays = 50;
    constexpr double kWithinMs = 150;
    const ProjectInfo p = testing_support::sentenceToneProject(int(state.range(0)));
    std::mt19937 random(11);
    struct Tally {
        int right = 0, silent = 0, wrong = 0;
        std::vector<double> ms;
    };
    const PlayKind kinds[] = {PlayKind::AfterPause, PlayKind::AfterTapWhilePaused, PlayKind::AfterSeekWhilePlaying};
    const char* names[] = {"pause", "tap", "seek"};
    Tally tallies[3], anchor;
    double clockOff = 0;
    auto count = [](Tally& tally, const testing_support::PlayHeard& heard) {
        if (!heard.problem.isEmpty()) {
            std::fprintf(stderr, "benchmark stopped: %s\n", qPrintable(heard.problem));
            std::exit(1);
        }
        if (!heard.frequency)
            ++tally.silent;
        else if (*heard.frequency != heard.expected)
            ++tally.wrong;
        else
            tally.ms.push_back(heard.afterMs);
        if (heard.right(kWithinMs)) ++tally.right;
    };
    for (auto _ : state) {
        AppRouter::instance()->replaceAll("/detailTranscribe", QVariantList{QVariant::fromValue<qlonglong>(p.id)});
        waitOrStop([] { return shown("detailContent"); }, 30000, "the detail screen");
        auto logic = Registry::find<DetailTranscribeLogic>();
        testing_support::PlayResponseProbe probe(*logic, *soundServer, random);
        if (!probe.listen()) {
            std::fprintf(stderr, "benchmark stopped: cannot listen at the speakers\n");
            std::exit(1);
        }
        for (int i = 0; i < kPlays; ++i) {
            for (int k = 0; k < 3; ++k) {
                const testing_support::PlayHeard heard = probe.measure(kinds[k]);
                count(tallies[k], heard);
                if (heard.frequency == heard.expected) clockOff = std::max(clockOff, std::abs(heard.clockOffMs));
            }
            count(anchor, probe.measureBareStream());
        }
        logic->stopAudio();
        AppRouter::instance()->replaceAll("/home");
    }
    for (int k = 0; k < 3; ++k) {
        const std::string name = names[k];
        state.counters[name + "_right_of_50"] = tallies[k].right;
        state.counters[name + "_silent"] = tallies[k].silent;
        state.counters[name + "_wrong"] = tallies[k].wrong;
        state.counters[name + "_median_ms"] = median(tallies[k].ms);
        state.counters[name + "_max_ms"] =
            tallies[k].ms.empty() ? -1 : *std::max_element(tallies[k].ms.begin(), tallies[k].ms.end());
    }
    state.counters["anchor_median_ms"] = median(anchor.ms);
    state.counters["anchor_max_ms"] = anchor.ms.empty() ? -1 : *std::max_element(anchor.ms.begin(), anchor.ms.end());
    state.counters["anchor_silent"] = anchor.silent;
    state.counters["clock_off_max_ms"] = clockOff;
    state.SetLabel(std::to_string(state.range(0)) + " s; goal: 50 of 50 right within 150 ms for each kind");
}
BENCHMARK(playResponse)->Arg(30)->Arg(600)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    // As the program does: the renderer is asked in a child forked before any thread.
    host::OpenGlRendererProbe renderer = host::OpenGlRendererProbe::startIfUseful();
    testing_support::useTemporaryHome();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName("Tallivox");
    host::chooseSceneGraphBackend(renderer);

    testing_support::PulseServer sound;
    startOrStop(sound);
    soundServer = &sound;
    BenchDataFolder data;

    QQuickView quick;
    view = &quick;
    showMainInView(quick);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    AppRouter::instance()->replaceAll("/auth");
    return 0;
}
