// Live recording figures: a result at the end of a transcript of 50 and 5,000 segments (the
// paragraph rows are updated, not rebuilt), one more result on the screen after three hours of
// results without a paragraph break next to one on a transcript just begun, in alternating
// rounds, up to its first frame and up to the frame that shows it scrolled to the end (goal:
// under 16 ms of the event loop to the first frame and between any two frames), the way of one Opus record from the
// host's call to the recognition socket's send, and resident memory after a 20-minute recording.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

#include "../support/median.h"
#include "../support/thread_cpu.h"
#include "components/trans_view/transcribe_logic.h"
#include "components/trans_view/translation_logic.h"
#include "fake_host.h"
#include "fake_recognition_server.h"
#include "models/cbb/ast_segment_util.h"
#include "opus_records.h"
#include "services/audio/audio_service.h"
#include "utils/theme_util.h"
#include "utils/websocket_util.h"

using namespace app;

namespace {

// A sentence of five words; every third one ends a paragraph unless `breaks` is false.
AstResultResponse sentence(int i, bool final, bool breaks = true) {
    AstResultResponse r;
    r.type = final ? 0 : 1;
    r.bg = i * 1000;
    r.ed = i * 1000 + 900;
    QList<AstStructCwResponse> words;
    for (const char* w : {"今天", "我们", "讨论", "项目", "进度"}) words.append(AstStructCwResponse{.w = w, .wp = "n"});
    words.append(AstStructCwResponse{.w = "。", .wp = breaks && i % 3 == 2 ? "g" : "p"});
    r.ws = QList<AstStructWsResponse>{AstStructWsResponse{words, 0, 0}};
    r.dst = QStringLiteral("We discuss the progress of the project today.");
    r.isParagraphEnd = i % 3 == 2 ? "1" : "0";
    return r;
}

// Drops the view's pending scroll requests between measurements.
void settle() { QCoreApplication::processEvents(); }

void transcriptResult(benchmark::State& state) {
    TranscribeLogic logic;
    const int segments = int(state.range(0));
    for (int i = 0; i < segments; ++i)
        logic.replaceIntermediateWithFinalResult(TranscribeLogic::convertCbbStruct2MirovaskStruct(sentence(i, true)));
    int n = 0;
    for (auto _ : state) {
        // A partial result replaces the partial before it: the live case, at a constant length.
        logic.replaceIntermediateOnly(
            TranscribeLogic::convertCbbStruct2MirovaskStruct(sentence(segments + n++ % 7, false)));
    }
    settle();
    state.counters["rows"] = logic.state()->paragraphs()->count();
}
BENCHMARK(transcriptResult)->Arg(50)->Arg(5000)->Unit(benchmark::kMicrosecond);

void translationResult(benchmark::State& state) {
    TranslationLogic logic;
    const int segments = int(state.range(0));
    for (int i = 0; i < segments; ++i) logic.handleAstTranscribeStructEvent(sentence(i, true), "en");
    settle();
    int n = 0;
    for (auto _ : state) logic.handleAstTranscribeStructEvent(sentence(segments + n++ % 7, false), "en");
    settle();
    state.counters["rows"] = logic.state()->paragraphs()->count();
}
BENCHMARK(translationResult)->Arg(50)->Arg(5000)->Unit(benchmark::kMicrosecond);

// The view's scroll animation: the NumberAnimation on contentY that follows each result.
QObject* scrollAnimation(QQuickItem* view) {
    for (QObject* child : view->findChildren<QObject*>(Qt::FindDirectChildrenOnly))
        if (child->property("property").toString() == QStringLiteral("contentY") &&
            child->property("running").isValid())
            return child;
    return nullptr;
}

// What one result cost the event loop, in processor time: up to the first frame after it, up to
// the frame that shows it scrolled into place (the scroll starts 16 ms after the result and
// animates over 100 ms), and the most it worked between two frames on the way.
struct ResultCost {
    double firstFrameMs = 0, scrolledMs = 0, longestFrameMs = 0;
    int frames = 0;
};

// Gives one result to the view and runs the event loop (blocking, as the program does) until the
// scroll that follows it is over and shown. False when it does not come (`error` says why).
bool followResult(QQuickView& window, QQuickItem* view, TranscribeLogic& logic, const AstResultResponse& result,
                  ResultCost* cost, QString* error) {
    QObject* scroll = scrollAnimation(view);
    if (!scroll) {
        *error = QStringLiteral("the view has no scroll animation");
        return false;
    }
    QEventLoop loop;
    QObject guard;
    bool scrollStarted = false, done = false;
    double lastFrameCpu = 0, lastFrameY = 0;
    double start = 0;
    const auto over = [&](double now) {
        cost->scrolledMs = now - start;
        done = true;
        loop.quit();
    };
    QObject::connect(&logic, &TranscribeLogic::scrollToBottomRequested, &guard,
                     [&] { scrollStarted = scroll->property("running").toBool(); });
    QObject::connect(&window, &QQuickWindow::frameSwapped, &guard, [&] {
        const double now = threadCpuMs();
        cost->longestFrameMs = std::max(cost->longestFrameMs, now - lastFrameCpu);
        lastFrameCpu = now;
        lastFrameY = view->property("contentY").toDouble();
        if (++cost->frames == 1) cost->firstFrameMs = now - start;
        if (scrollStarted && !scroll->property("running").toBool()) over(now);
    });
    // The animation's end: when its last step moved nothing, the frame already shown shows it.
    QTimer stopped;
    stopped.setSingleShot(true);
    stopped.setInterval(0);
    QObject::connect(&stopped, &QTimer::timeout, &guard, [&] {
        if (done || !scrollStarted || scroll->property("running").toBool()) return;
        if (cost->frames > 0 && view->property("contentY").toDouble() == lastFrameY) over(lastFrameCpu);
    });
    QQmlProperty(scroll, QStringLiteral("running")).connectNotifySignal(&stopped, SLOT(start()));
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(60000);
    start = lastFrameCpu = threadCpuMs();
    logic.handleAstTranscribeStructEvent(result, "cn");
    window.update();
    loop.exec();
    if (!done) *error = scrollStarted ? QStringLiteral("no frame after the scroll") : QStringLiteral("no scroll");
    return done;
}

// One round of results on a recording screen's transcript view after `seconds` of results
// without a paragraph break, a sentence every 1.6 s as the service paces them: a partial result
// and its final one in turn, each followed until its scroll is over. Empty when the view cannot
// be shown (`error` says why).
struct ResultRound {
    std::vector<ResultCost> costs;
    int segments = 0, rows = 0;
};

ResultRound resultsOnScreen(int seconds, QString* error) {
    constexpr int kResults = 30;
    const int sentences = seconds * 10 / 16;
    TranscribeLogic logic;
    QList<Segment> earlier;
    for (int i = 0; i < sentences; ++i) {
        Segment s = TranscribeLogic::convertCbbStruct2MirovaskStruct(sentence(i, true, false));
        s.attributes.setShorthandLanguage(QStringLiteral("cn"));
        earlier.append(std::move(s));
    }
    logic.state()->appendAll(std::move(earlier));

    QQuickView window;
    window.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    window.resize(1100, 700);
    QQmlComponent component(window.engine());
    component.setData("import Tallivox\nTranscribeView { x: 24; y: 24; width: 852; height: 560 }",
                      QUrl(QStringLiteral("qrc:/bench/LiveView.qml")));
    std::unique_ptr<QObject> made(component.createWithInitialProperties({{"logic", QVariant::fromValue(&logic)}},
                                                                        window.engine()->rootContext()));
    auto* view = qobject_cast<QQuickItem*>(made.get());
    if (!view) {
        *error = component.errorString();
        return {};
    }
    view->setParentItem(window.contentItem());
    window.show();
    // A first result, not counted: the first text a window lays out loads the font.
    ResultCost first;
    if (!followResult(window, view, logic, sentence(sentences, false, false), &first, error)) return {};

    ResultRound round;
    for (int n = 0; n < kResults; ++n) {
        ResultCost cost;
        if (!followResult(window, view, logic, sentence(sentences + 1 + n / 2, n % 2 == 1, false), &cost, error))
            return {};
        round.costs.push_back(cost);
    }
    round.segments = logic.state()->segmentCount();
    round.rows = logic.state()->paragraphs()->count();
    return round;
}

// One more result after three hours of results without a paragraph break, next to results on a
// transcript just begun (the anchor) in alternating rounds; medians over the rounds of each
// round's median and worst result: to its first frame, to the frame that shows it scrolled into
// place, and the longest work between two frames on the way (each frame's share).
struct RoundFigures {
    std::vector<double> medians, worst, scrolledMedians, scrolledWorst, longestFrame, frames;
    void add(const ResultRound& round) {
        std::vector<double> first, scrolled, frame, count;
        for (const ResultCost& c : round.costs) {
            first.push_back(c.firstFrameMs);
            scrolled.push_back(c.scrolledMs);
            frame.push_back(c.longestFrameMs);
            count.push_back(c.frames);
        }
        frames.push_back(median(count));
        medians.push_back(median(first));
        worst.push_back(*std::max_element(first.begin(), first.end()));
        scrolledMedians.push_back(median(scrolled));
        scrolledWorst.push_back(*std::max_element(scrolled.begin(), scrolled.end()));
        longestFrame.push_back(*std::max_element(frame.begin(), frame.end()));
    }
};

void resultOnScreen(benchmark::State& state) {
    RoundFigures measured, anchor;
    ResultRound last;
    for (auto _ : state) {
        QString error;
        const ResultRound begun = resultsOnScreen(0, &error);
        last = error.isEmpty() ? resultsOnScreen(int(state.range(0)), &error) : ResultRound{};
        if (!error.isEmpty()) {
            state.SkipWithError(error.toUtf8().constData());
            return;
        }
        anchor.add(begun);
        measured.add(last);
    }
    state.counters["result_median_ms"] = median(measured.medians);
    state.counters["result_max_ms"] = median(measured.worst);
    state.counters["result_max_any_round_ms"] = *std::max_element(measured.worst.begin(), measured.worst.end());
    state.counters["scrolled_median_ms"] = median(measured.scrolledMedians);
    state.counters["scrolled_max_ms"] = median(measured.scrolledWorst);
    state.counters["frame_max_ms"] = median(measured.longestFrame);
    state.counters["frames_per_result"] = median(measured.frames);
    state.counters["anchor_median_ms"] = median(anchor.medians);
    state.counters["anchor_max_ms"] = median(anchor.worst);
    state.counters["anchor_scrolled_median_ms"] = median(anchor.scrolledMedians);
    state.counters["anchor_scrolled_max_ms"] = median(anchor.scrolledWorst);
    state.counters["anchor_frame_max_ms"] = median(anchor.longestFrame);
    state.counters["anchor_frames_per_result"] = median(anchor.frames);
    state.counters["segments"] = last.segments;
    state.counters["rows"] = last.rows;
    state.SetLabel("three hours without a break; goal: result_max_ms and frame_max_ms < 16");
}
BENCHMARK(resultOnScreen)->Arg(3 * 3600)->Iterations(3)->Unit(benchmark::kSecond);

// From the host's "onOpusData" call to the record handed to the socket, through the channel, the
// audio service's stream and the client.
void opusToSocket(benchmark::State& state) {
    FakeHost host;
    testing_support::FakeRecognitionServer server;
    QString error;
    if (!server.start(&error)) {
        state.SkipWithError(error.toUtf8().constData());
        return;
    }
    WebSocketUtil client(
        server.newSessionUrl(testing_support::FakeRecognitionServer::SessionKind::Transcribe).toString(), {},
        WebSocketUtil::developmentPolicy());
    auto connected = client.connect();
    testing_support::waitUntil([&] { return connected.isFinished(); });
    if (!client.isConnected()) {
        state.SkipWithError("no connection");
        return;
    }
    ProjectInfo project;
    project.path = testing_support::temporaryHome();
    project.fileName = "bench";
    AudioService::instance().startRecording(project, false);
    QElapsedTimer clock;
    qint64 sentAt = -1;
    QObject receiver;
    QObject::connect(AudioService::instance().opusStream(), &BlockStream::data, &receiver,
                     [&](const QByteArray& record) {
                         client.sendOpus(record);
                         sentAt = clock.nsecsElapsed();
                     });
    const QList<QByteArray> records = testing_support::opusRecords(2.0);
    int i = 0;
    for (auto _ : state) {
        const QByteArray& r = records[i++ % records.size()];
        channel::Bytes bytes(r.begin(), r.end());
        sentAt = -1;
        clock.start();
        host.audio.invokeMethod("onOpusData", channel::Value(std::move(bytes)));
        while (sentAt < 0) QCoreApplication::processEvents();
        state.SetIterationTime(double(sentAt) / 1e9);
    }
    testing_support::waitUntil([&] { return server.stats().goodFrames >= int(state.iterations()); }, 5000);
    state.counters["framesChecked"] = server.stats().goodFrames;
    AudioService::instance().close();
}
BENCHMARK(opusToSocket)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

long residentKb() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// 20 minutes with a result every second: a partial and then the final result of each sentence in
// both views and in the saved transcript and translation.
void twentyMinuteRecording(benchmark::State& state) {
    for (auto _ : state) {
        const long before = residentKb();
        TranscribeLogic transcribe;
        TranslationLogic translation;
        QList<Segment> savedTranscript, savedTranslation;
        qint64 textBytes = 0;
        for (int second = 0; second < 20 * 60; ++second) {
            const bool final = second % 2 == 1;
            AstResultResponse r = sentence(second / 2, final);
            transcribe.handleAstTranscribeStructEvent(r, "cn");
            translation.handleAstTranscribeStructEvent(r, "en");
            AstSegmentUtil::addSavedSegment(savedTranscript, AstSegmentUtil::savedTranscriptSegment(r, "cn"));
            AstSegmentUtil::addSavedSegment(savedTranslation, *AstSegmentUtil::savedTranslationSegment(r, "en"));
            if (second % 100 == 0) settle();
        }
        settle();
        for (const Segment& s : savedTranscript) textBytes += s.insert->size() * 2;
        for (const Segment& s : savedTranslation) textBytes += s.insert->size() * 2;
        state.counters["rssMB"] = double(residentKb()) / 1024;
        state.counters["growthKB"] = double(residentKb() - before);
        state.counters["transcriptTextMB"] = double(textBytes * 2) / (1024 * 1024);  // views and saved lists
    }
}
BENCHMARK(twentyMinuteRecording)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    testing_support::useTemporaryHome();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ThemeUtil::buildTheme();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
