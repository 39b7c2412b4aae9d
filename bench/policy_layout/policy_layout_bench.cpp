// The agreement viewer's text on the worst documents the fetch accepts, in the real text item
// inside its scrolling view (offscreen): how long the window stands still from handing the text
// to the item to the next drawn frame, next to a plain agreement of the same length measured in
// alternating rounds of the same run (medians). Beside it: the worker's part (sanitizing and
// bounding the layout) and a pointer move over the shown text. The largest documents of each
// kind that are still shown are found by halving; a refused document shows the failure notice
// instead (0 ms).
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>
#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "../../tests/ui/kit/quick_fixture.h"
#include "../support/wait_or_stop.h"
#include "components/policy/policy_html.h"
#include "temp_home.h"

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
    case 14:
        return {"largest list shown", largestAccepted([](int n) {
                    return "<ul>" + QStringLiteral("<li>条款内容</li>").repeated(n * 100) + "</ul>";
                })};
    default:
        return {"largest paragraph with a link shown", largestAccepted([](int n) {
                    return "<p><a href=\"https://example.org/\">link</a> " + QStringLiteral("word ").repeated(n * 200) +
                           "</p>";
                })};
    }
}

const Document& document(int64_t kind) {
    static std::map<int64_t, Document> made;
    if (!made.count(kind)) made[kind] = makeDocument(kind);
    return made[kind];
}

// The viewer's text item as the dialog holds it: 632 wide in a scrolling view 490 high.
class Viewer {
public:
    Viewer() {
        const QByteArray qml = R"(import QtQuick
import Tallivox
Flickable {
    width: 632; height: 490; clip: true
    contentWidth: width; contentHeight: text.implicitHeight
    id: scroll
    PolicyTextView {
        id: text; objectName: "text"
        width: parent.width; height: implicitHeight
        viewportY: scroll.contentY; viewportHeight: scroll.height
        font.family: KitStyle.bodyFont.family; font.pixelSize: 14
        color: KitStyle.textColor
    }
})";
        if (!window_.load(qml)) {
            std::fprintf(stderr, "benchmark stopped: the viewer's text did not load\n");
            std::exit(1);
        }
        text_ = window_.find("text");
        QObject::connect(&window_.view(), &QQuickWindow::frameSwapped, [this] { ++frames_; });
        window_.view().grabWindow();
    }
    // Milliseconds from handing the text over to the next drawn frame; `laidOut` the part until
    // the item has laid the text out.
    double show(const QString& html, double* laidOut = nullptr) {
        clear();
        const int before = frames_;
        QElapsedTimer timer;
        timer.start();
        text_->setProperty("text", html);
        if (laidOut) *laidOut = timer.nsecsElapsed() / 1e6;
        window_.view().update();
        waitOrStop([&] { return frames_ > before; }, 600000, "a frame with the text");
        return timer.nsecsElapsed() / 1e6;
    }

    // Milliseconds a pointer move over the shown text takes to handle.
    double hover() {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 4; ++i) QTest::mouseMove(&window_.view(), QPoint(200 + 40 * i, 150 + 30 * i));
        return timer.nsecsElapsed() / 4e6;
    }

private:
    void clear() {
        text_->setProperty("text", QString());
        const int before = frames_;
        window_.view().update();
        waitOrStop([&] { return frames_ > before; }, 10000, "an empty frame");
    }
    QuickWindow window_{700, 560};
    QQuickItem* text_ = nullptr;
    int frames_ = 0;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// A plain agreement of the same length, or the largest one shown when that is refused.
QString anchorFor(const QString& html) {
    static const qsizetype largestPlain = document(8).html.size();
    return plainAgreement(std::min(html.size(), largestPlain));
}

void layOutAgreement(benchmark::State& state) {
    static Viewer viewer;
    const Document& doc = document(state.range(0));
    const QString anchor = anchorFor(doc.html);
    std::vector<double> shown, laidOut, hovered, anchorShown, prepare;
    app::PolicyHtml::Prepared prepared;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        prepared = app::PolicyHtml::prepared(doc.html);  // on the viewer's worker thread
        prepare.push_back(timer.nsecsElapsed() / 1e6);
        double layout = 0;
        shown.push_back(prepared.refusal.isEmpty() ? viewer.show(prepared.html, &layout) : 0);
        laidOut.push_back(layout);
        hovered.push_back(prepared.refusal.isEmpty() ? viewer.hover() : 0);
        anchorShown.push_back(viewer.show(app::PolicyHtml::prepared(anchor).html));
        state.SetIterationTime(std::max(shown.back(), 0.001) / 1e3);
    }
    state.counters["shown_ms"] = median(shown);
    state.counters["laid_out_ms"] = median(laidOut);
    state.counters["hover_ms"] = median(hovered);
    state.counters["anchor_ms"] = median(anchorShown);
    state.counters["worker_ms"] = median(prepare);
    const QString outcome = prepared.refusal.isEmpty() ? QStringLiteral("shown") : "refused: " + prepared.refusal;
    state.SetLabel(QString("%1 (%2 characters), %3; anchor: a plain agreement of %4 characters")
                       .arg(doc.name)
                       .arg(doc.html.size())
                       .arg(outcome)
                       .arg(anchor.size())
                       .toStdString());
}
BENCHMARK(layOutAgreement)->DenseRange(0, 15)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    testing_support::useTemporaryHome();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
