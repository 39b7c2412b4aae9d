// The agreement viewer on the worst agreement texts it is handed, in its own dialog frame
// (PolicyDialogView.qml, offscreen): from the reply (the fetched text handed to the viewer) to the
// first frame that shows the text or the failure notice, the longest the event loop stood still
// (the longest gap between two ticks of a 16 ms timer; the clock runs until the text has not grown
// for 200 ms after that frame, so the stalls of a long text laid out in parts and of the frame
// itself are counted), the time to that frame and to the text's last growth. Next to
// each, in alternating rounds of the same run: an ordinary agreement of 60 KB through the same
// path (the anchor). Every wait runs the event loop as the program does (a QEventLoop that the
// awaited signal quits, with a watchdog), so no polling sleep is measured. Beside it: a pointer
// move over the shown text. The largest documents of each kind that are still shown are found by
// halving; a refused document shows the failure notice. Then long agreements as services deliver
// them (English, Chinese and Thai text, tables, word processors' exports, paragraphs with links),
// which used to be refused. Last, viewers closed while their worker
// prepares a text the parser was slow on: the time from the close to the worker's end (polled
// every millisecond), next to the time the worker takes to answer an ordinary agreement of 60 KB.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "../../tests/support/ordinary_agreements.h"
#include "../../tests/support/thread_names.h"
#include "../../tests/ui/kit/quick_fixture.h"
#include "../support/median.h"
#include "components/policy/policy_dialog.h"
#include "components/policy/policy_html.h"
#include "components/policy/policy_preparation.h"
#include "temp_home.h"
#include "utils/theme_util.h"

using kit_testing::QuickWindow;

namespace {

// Ordinary agreement text: numbered Chinese clauses with punctuation, a heading every twenty.
QString plainAgreement(qsizetype length) {
    QString html;
    for (int i = 0; html.size() < length; ++i) {
        if (i % 20 == 0) html += QStringLiteral("<h2>第%1条 总则</h2>").arg(i / 20 + 1);
        QString clause;
        for (int k = 0; clause.size() < 180; ++k)
            clause += QString(12, QChar(0x4E00 + (i * 37 + k * 11) % 2000)) + QStringLiteral("，");
        html += QStringLiteral("<p>") + clause + QStringLiteral("。</p>");
    }
    return html.left(length);
}

QString nestedTables(int levels) {
    return QStringLiteral("<table><tr><td>").repeated(levels) + QStringLiteral("平台协议");
}

QString unbrokenRun(qsizetype bytes) { return QStringLiteral("<p>") + QString(bytes, u'x') + QStringLiteral("</p>"); }

QString list(int items) { return "<ul>" + QStringLiteral("<li>条款内容</li>").repeated(items) + "</ul>"; }

// `count` attributes of their own names on one tag.
QString attributes(int count) {
    QString html = "<p";
    for (int i = 0; i < count; ++i) html += QStringLiteral(" a%1=\"1\"").arg(i);
    return html + ">条款内容</p>";
}

QString fontFamilies(int count) {
    QString html;
    for (int i = 0; i < count; ++i) html += QStringLiteral("<span style=\"font-family: fam%1\">条款</span>").arg(i);
    return html;
}

// 16 MiB of UTF-8 (the reply cap is 16 MiB) in paragraphs of Chinese.
QString nearTheReplyCap() {
    QString html;
    for (int i = 0; html.size() < 5'590'000; ++i) html += "<p>" + QString(2790, QChar(0x4E00 + i % 2000)) + "</p>";
    return html;
}

bool accepted(const QString& html) { return app::PolicyHtml::prepared(html).refusal.isEmpty(); }

// The largest document of a kind the viewer still shows: `make(n)` for the largest n accepted.
QString largestAccepted(const std::function<QString(int)>& make) {
    int low = 1, high = 2;
    while (accepted(make(high))) low = high, high *= 2;
    while (high - low > std::max(1, low / 100)) {
        const int middle = low + (high - low) / 2;
        (accepted(make(middle)) ? low : high) = middle;
    }
    return make(low);
}

struct Document {
    QString name;
    QString html;
};

Document makeDocument(int64_t kind) {
    switch (kind) {
    case 0: return {"16 nested tables", nestedTables(16)};
    case 1: return {"20 nested tables (330 bytes)", nestedTables(20)};
    case 2: return {"40 nested tables", nestedTables(40)};
    case 3: return {"200 KB unbroken run", unbrokenRun(200 * 1024)};
    case 4: return {"690 KB unbroken run", unbrokenRun(690 * 1024)};
    case 5: return {"2 MB plain agreement", plainAgreement(2 * 1024 * 1024)};
    case 6: return {"60 KB plain agreement", plainAgreement(60 * 1024)};
    case 7:
        return {"700 paragraphs with a margin of 1000em (22 KB)",
                QStringLiteral("<p style=\"margin-bottom: 1000em\">a</p>").repeated(700)};
    case 8: return {"largest plain agreement shown", largestAccepted([](int n) { return plainAgreement(n * 1024); })};
    case 9:
        return {"largest paragraph of words shown",
                largestAccepted([](int n) { return "<p>" + QStringLiteral("word ").repeated(n * 200) + "</p>"; })};
    case 10:
        return {"largest agreement inside 4 nested tables shown", largestAccepted([](int n) {
                    return QStringLiteral("<table border=\"1\"><tr><td>").repeated(4) + plainAgreement(n * 1024);
                })};
    case 11:
        return {"largest table shown", largestAccepted([](int n) {
                    return "<table border=\"1\">" +
                           QStringLiteral("<tr><td>第一条</td><td>条款内容</td><td>说明</td></tr>").repeated(n * 10) +
                           "</table>";
                })};
    case 12:
        return {"largest run of line breaks shown",
                largestAccepted([](int n) { return "<p>" + QStringLiteral("行<br>").repeated(n * 100) + "</p>"; })};
    case 13:
        return {
            "largest run of coloured spans shown", largestAccepted([](int n) {
                QString html;
                for (int i = 0; i < n * 100; ++i)
                    html +=
                        QStringLiteral("<span style=\"color: #%1\">条款 </span>").arg(i % 0xFFFFFF, 6, 16, QChar(u'0'));
                return html;
            })};
    case 14: return {"largest list shown", largestAccepted([](int n) { return list(n * 100); })};
    case 15:
        return {"largest paragraph with a link shown", largestAccepted([](int n) {
                    return "<p><a href=\"https://example.org/\">link</a> " + QStringLiteral("word ").repeated(n * 200) +
                           "</p>";
                })};
    case 16: return {"list of 20,000 items", list(20000)};
    case 17: return {"list of 50,000 items", list(50000)};
    case 18:
        return {"largest paragraph of Thai shown", largestAccepted([](int n) {
                    return "<p>" + QString::fromUtf8("สวัสดีชาวโลก ").repeated(n * 20) + "</p>";
                })};
    case 19: return {"10,000 attributes on one tag", attributes(10000)};
    case 20: return {"20,000 attributes on one tag", attributes(20000)};
    case 21: return {"largest tag of attributes shown", largestAccepted([](int n) { return attributes(n * 10); })};
    case 22:
        return {"7.8 MB style", "<p style=\"" + QStringLiteral("color: red; ").repeated(650000) + "\">条款内容</p>"};
    case 23:
        return {"7.9 MB address", "<p><a href=\"https://example.org/" + QString(7900000, u'x') + "\">条款内容</a></p>"};
    case 24: return {"2,000 distinct font families (89 KB)", fontFamilies(2000)};
    case 25: return {"16 MiB of Chinese in 2,000 paragraphs (near the reply cap)", nearTheReplyCap()};
    case 26: return {"20 nested lists", QStringLiteral("<ul><li>条款").repeated(20) + "最内层的条款"};
    case 27: return {"2,000,000 '<'", QString(2000000, u'<')};
    case 28: return {"600 paragraphs of English", agreement_testing::englishAgreement(600)};
    case 29: return {"300,000 characters of Chinese", agreement_testing::chineseAgreement(300000)};
    case 30: return {"300,000 characters of Thai", agreement_testing::thaiAgreement(300000)};
    case 31: return {"100 tables of 10 rows", agreement_testing::tablesOfRows(100, 10)};
    case 32: return {"word processor's export of 1.5 MB", agreement_testing::wordProcessorExport(1500 * 1000)};
    case 33: return {"word processor's export of 3 MB", agreement_testing::wordProcessorExport(3000 * 1000)};
    default: return {"3,000 paragraphs with a link", agreement_testing::linkedParagraphs(3000)};
    }
}

constexpr int64_t kLastDocument = 34;
// Shapes the parser or Qt's fonts were slow on, for the wait after a close.
constexpr int64_t kFirstSlowShape = 19;
constexpr int64_t kLastSlowShape = 27;

const Document& document(int64_t kind) {
    static std::map<int64_t, Document> made;
    if (!made.count(kind)) made[kind] = makeDocument(kind);
    return made[kind];
}

// Runs the event loop until `loop` is quit, or stops the run when the watchdog fires first: a
// figure measured past a wait that timed out would be a wrong figure.
void runOrStop(QEventLoop& loop, int watchdogMs, const char* what) {
    bool timedOut = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    watchdog.start(watchdogMs);
    loop.exec();
    if (!timedOut) return;
    std::fprintf(stderr, "benchmark stopped: timed out waiting for %s\n", what);
    std::exit(1);
}

// The dialog's frame as the overlay shows it, with a new controller for every opening.
class Viewer {
public:
    struct Round {
        double answeredMs = 0;  // from the reply to the first frame with the text or the notice
        double laidOutMs = 0;   // from the reply to the text's last growth (laid out in parts)
        double stallMs = 0;     // the longest the event loop stood still meanwhile
        bool shown = false;
        QString error;
    };

    Viewer() {
        frame_ = window_.load("import Tallivox\nPolicyDialogView {}");
        if (!frame_) {
            std::fprintf(stderr, "benchmark stopped: the viewer's frame did not load\n");
            std::exit(1);
        }
        nextFrame();
    }

    Round answer(const QString& html) {
        // A new controller, as every opening of the dialog makes one; the old one goes once the
        // frame no longer shows it.
        auto logic = std::make_unique<app::PolicyDialogLogic>("pc-service-agreement", "服务协议", true);
        frame_->setProperty("viewer", QVariant::fromValue(logic.get()));
        logic_ = std::move(logic);
        nextFrame();

        QEventLoop loop;
        QElapsedTimer total, sinceTick;
        qint64 stall = 0, shownAt = -1, grownAt = 0;
        bool answered = false;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(16);
        // A long text grows as it is laid out, part by part: the clock runs until it has not grown
        // for a while.
        QQuickItem* content = kit_testing::findItem(frame_, "policyContent");
        QObject::connect(content, &QQuickItem::implicitHeightChanged, &loop, [&] { grownAt = total.elapsed(); });
        QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
            stall = std::max(stall, sinceTick.restart());
            if (shownAt >= 0 && total.elapsed() - std::max(grownAt, shownAt) > 200) loop.quit();
        });
        QObject::connect(logic_.get(), &app::PolicyDialogLogic::changed, &loop,
                         [&] { answered = answered || !logic_->loading(); });
        QObject::connect(&window_.view(), &QQuickWindow::frameSwapped, &loop, [&] {
            if (answered && shownAt < 0) shownAt = total.elapsed();
        });
        total.start();
        sinceTick.start();
        ticker.start();
        logic_->showAgreement(html);
        runOrStop(loop, 600000, "a frame with the agreement or the failure notice");
        return {double(shownAt), double(std::max(grownAt, shownAt)), double(std::max(stall, sinceTick.elapsed())),
                !logic_->failed(), logic_->error()};
    }

    // Milliseconds a pointer move over the shown text takes to handle.
    double hover() {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 4; ++i) QTest::mouseMove(&window_.view(), QPoint(200 + 40 * i, 150 + 30 * i));
        return timer.nsecsElapsed() / 4e6;
    }

private:
    // Waits on the event loop for the next drawn frame.
    void nextFrame() {
        QEventLoop loop;
        QObject::connect(&window_.view(), &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
        window_.view().update();
        runOrStop(loop, 10000, "a frame");
    }

    QuickWindow window_{700, 600};
    QQuickItem* frame_ = nullptr;
    std::unique_ptr<app::PolicyDialogLogic> logic_;
};

// Made at the first round and let go before the application ends: its window, items and fonts
// need the application.
std::unique_ptr<Viewer>& sharedViewer() {
    static std::unique_ptr<Viewer> viewer;
    return viewer;
}

void layOutAgreement(benchmark::State& state) {
    if (!sharedViewer()) sharedViewer() = std::make_unique<Viewer>();
    Viewer& viewer = *sharedViewer();
    static const QString anchor = plainAgreement(60 * 1024);
    const Document& doc = document(state.range(0));
    std::vector<double> answered, laidOut, stalls, hovered, anchorAnswered, anchorStalls;
    Viewer::Round round;
    for (auto _ : state) {
        round = viewer.answer(doc.html);
        answered.push_back(round.answeredMs);
        laidOut.push_back(round.laidOutMs);
        stalls.push_back(round.stallMs);
        hovered.push_back(round.shown ? viewer.hover() : 0);
        const Viewer::Round ordinary = viewer.answer(anchor);
        anchorAnswered.push_back(ordinary.answeredMs);
        anchorStalls.push_back(ordinary.stallMs);
        state.SetIterationTime(std::max(round.answeredMs, 0.001) / 1e3);
    }
    state.counters["stall_ms"] = median(stalls);
    state.counters["stall_worst_ms"] = *std::max_element(stalls.begin(), stalls.end());
    state.counters["anchor_stall_ms"] = median(anchorStalls);
    state.counters["answered_ms"] = median(answered);
    state.counters["laid_out_ms"] = median(laidOut);
    state.counters["anchor_answered_ms"] = median(anchorAnswered);
    state.counters["hover_ms"] = median(hovered);
    const QString outcome = round.shown ? QStringLiteral("shown") : "refused: " + round.error;
    state.SetLabel(QString("%1 (%2 characters), %3; goals: stall_ms <= 100, answered_ms <= 1000")
                       .arg(doc.name)
                       .arg(doc.html.size())
                       .arg(outcome)
                       .toStdString());
}
BENCHMARK(layOutAgreement)->DenseRange(0, kLastDocument)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Runs the event loop until `done` holds, asking every millisecond; the milliseconds it took.
double waitFor(const std::function<bool()>& done, const char* what) {
    QElapsedTimer timer;
    timer.start();
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    poll.start(1);
    if (!done()) runOrStop(loop, 120000, what);
    return timer.nsecsElapsed() / 1e6;
}

// A viewer closed 100 ms after its text was handed over, while the worker prepares it: the time
// from the close to the end of the worker's thread (0 when the text was answered before the close).
void endAfterClose(benchmark::State& state) {
    const Document& doc = document(state.range(0));
    const auto workers = [] { return threadsNamed(app::PolicyPreparation::kThreadName); };
    std::vector<double> ended, anchor;
    for (auto _ : state) {
        waitFor([&] { return workers() == 0; }, "no agreement worker before the round");
        auto logic = std::make_unique<app::PolicyDialogLogic>("pc-service-agreement", "服务协议", true);
        logic->showAgreement(doc.html);
        QElapsedTimer handedOver;
        handedOver.start();
        waitFor([&] { return handedOver.elapsed() >= 100; }, "100 ms");
        const bool answered = !logic->loading();
        logic->markClosed();
        const double ms = waitFor([&] { return workers() == 0; }, "the worker's end after the close");
        ended.push_back(answered ? 0 : ms);
        state.SetIterationTime(std::max(ended.back(), 0.001) / 1e3);
        logic.reset();

        static const QString ordinary = plainAgreement(60 * 1024);
        logic = std::make_unique<app::PolicyDialogLogic>("pc-service-agreement", "服务协议", true);
        logic->showAgreement(ordinary);
        anchor.push_back(waitFor([&] { return !logic->loading(); }, "an ordinary agreement's answer"));
    }
    state.counters["ended_after_close_ms"] = median(ended);
    state.counters["anchor_prepared_ms"] = median(anchor);
    state.SetLabel(QString("%1; goal: ended_after_close_ms <= 1000").arg(doc.name).toStdString());
}
BENCHMARK(endAfterClose)
    ->DenseRange(kFirstSlowShape, kLastSlowShape)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    testing_support::useTemporaryHome();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    app::ThemeUtil::buildTheme();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    sharedViewer().reset();
    benchmark::Shutdown();
    return 0;
}
