// The transcript and translation views in a window while results arrive: escaped styled text in
// the segments' colours, right-to-left paragraphs, the scroll to the end, the text sizes, the tap
// on a sentence of a detail screen, and a paragraph far longer than a piece.
#include <gtest/gtest.h>

#include <QQuickItemGrabResult>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include "components/trans_view/transcribe_logic.h"
#include "components/trans_view/translation_logic.h"
#include "quick_fixture.h"
#include "temp_home.h"

using namespace app;
using testing_support::waitUntil;

namespace {

AstResultResponse transcriptResult(const QStringList& words, bool final, int64_t bg = 0, bool breakAfter = false) {
    AstResultResponse r;
    r.type = final ? 0 : 1;
    r.bg = bg;
    r.ed = bg + 1000;
    AstStructWsResponse ws;
    for (const QString& w : words) ws.cw << AstStructCwResponse{0, w, "n", "0", 0, 0, 0};
    if (breakAfter) ws.cw.last().wp = "g";
    r.ws = QList<AstStructWsResponse>{ws};
    return r;
}

AstResultResponse translationResult(const QString& text, bool final, bool paragraphEnd = false) {
    AstResultResponse r;
    r.type = final ? 0 : 1;
    r.dst = text;
    r.isParagraphEnd = paragraphEnd ? "1" : "0";
    return r;
}

// The item's picture, saved under the test's name (and the suffix) when TALLIVOX_SCREENSHOTS is set.
QImage grab(QQuickItem* item, const QString& suffix = {}) {
    const QString name = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()) + suffix;
    auto result = item->grabToImage();
    if (!result || !waitUntil([&] { return !result->image().isNull(); })) return {};
    QImage image = result->image();
    const QString folder = qEnvironmentVariable("TALLIVOX_SCREENSHOTS");
    if (!folder.isEmpty()) image.save(folder + "/" + name + ".png");
    return image;
}

// Pixels within a small distance of the colour, in the rectangle.
int pixelsNear(const QImage& image, QColor color, QRect area = {}) {
    if (area.isNull()) area = image.rect();
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) +
                        std::abs(c.blue() - color.blue()) <
                    60 &&
                c.alpha() > 200)
                ++n;
        }
    return n;
}

QList<QQuickItem*> paragraphs(QQuickItem* view) {
    QList<QQuickItem*> found;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        for (QQuickItem* child : item->childItems()) {
            if (child->objectName() == "paragraph" && child->isVisible()) found << child;
            walk(child);
        }
    };
    walk(view);
    std::sort(found.begin(), found.end(), [](QQuickItem* a, QQuickItem* b) {
        return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
    });
    return found;
}

// The list's item for the row, when it is built.
QQuickItem* builtRow(QQuickItem* view, int row) {
    QQuickItem* item = nullptr;
    QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, row));
    return item;
}

// The list's row, brought into view so that it is built.
QQuickItem* rowItem(QQuickItem* view, int row) {
    QMetaObject::invokeMethod(view, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 1 /* ListView.Beginning */));
    return builtRow(view, row);
}

// The text of every row that is built now, by row.
QMap<int, QString> builtRowTexts(QQuickItem* view, int rows) {
    QMap<int, QString> out;
    for (int row = 0; row < rows; ++row)
        if (QQuickItem* item = builtRow(view, row))
            out[row] = kit_testing::findItem(item, "paragraph")->property("text").toString();
    return out;
}

// The rows whose text differs between two moments, among those built at both.
QList<int> changedRows(const QMap<int, QString>& before, const QMap<int, QString>& after) {
    QList<int> out;
    for (auto it = before.begin(); it != before.end(); ++it)
        if (after.contains(it.key()) && after[it.key()] != it.value()) out << it.key();
    return out;
}

// The top of every line of dark text in the area, in image rows (a line cut off at the area's top
// has none).
QList<int> inkLineTops(const QImage& image, QRect area) {
    QList<int> tops;
    bool inLine = true;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        bool ink = false;
        for (int x = area.left(); x <= area.right() && !ink; ++x)
            ink = qGray(image.pixel(x, y)) < 128 && qAlpha(image.pixel(x, y)) > 200;
        if (ink && !inLine) tops << y;
        inLine = ink;
    }
    return tops;
}

QQuickItem* loadView(kit_testing::QuickWindow& window, const char* type, QObject* logic, const char* extra = "") {
    QQuickItem* view = window.load(QByteArray("import QtQuick\nimport Tallivox\n") + type +
                                   " { width: 560; height: 300; logic: null; " + extra + " }");
    if (view) view->setProperty("logic", QVariant::fromValue(logic));
    return view;
}

}  // namespace

TEST(TranscriptView, ResultsShowEscapedInTheirColoursAndRightToLeftWhereTheLanguageAsks) {
    kit_testing::QuickWindow window(600, 340);
    TranscribeLogic logic;
    QQuickItem* view = loadView(window, "TranscribeView", &logic);
    ASSERT_NE(view, nullptr);
    logic.handleAstTranscribeStructEvent(transcriptResult({"今天我们", "<b>讨论</b>", "进度。"}, true, 0, true), "cn");
    logic.handleAstTranscribeStructEvent(transcriptResult({"مرحبا", "بالعالم"}, true, 2000, true), "ar");
    logic.handleAstTranscribeStructEvent(transcriptResult({"接着", "我们"}, false, 4000), "cn");
    ASSERT_TRUE(waitUntil([&] { return paragraphs(view).size() == 3; }));
    QTest::qWait(50);

    const QList<QQuickItem*> blocks = paragraphs(view);
    const QString first = blocks[0]->property("text").toString();
    EXPECT_TRUE(first.contains("&lt;b&gt;讨论&lt;/b&gt;")) << first.toStdString();
    EXPECT_FALSE(first.contains("<b>"));
    EXPECT_EQ(blocks[0]->property("font").value<QFont>().pixelSize(), 14);
    EXPECT_NEAR(blocks[0]->property("lineHeight").toReal(), 1.6, 1e-9);

    const QImage image = grab(view);
    ASSERT_FALSE(image.isNull());
    auto rowOf = [&](QQuickItem* block) { return block->mapRectToItem(view, block->boundingRect()).toRect(); };
    // Final text dark, the partial one blue.
    EXPECT_GT(pixelsNear(image, QColor(0x00, 0x04, 0x0A), rowOf(blocks[0])), 20);
    EXPECT_EQ(pixelsNear(image, QColor(0x05, 0x71, 0xE7), rowOf(blocks[0])), 0);
    EXPECT_GT(pixelsNear(image, QColor(0x05, 0x71, 0xE7), rowOf(blocks[2])), 20);
    // The Arabic paragraph is drawn from the right edge, the Chinese one from the left.
    auto inkedColumns = [&](QRect area) {
        int left = area.right(), right = area.left();
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (qGray(image.pixel(x, y)) < 128 && qAlpha(image.pixel(x, y)) > 200)
                    left = std::min(left, x), right = std::max(right, x);
        return std::pair{left, right};
    };
    const auto [arLeft, arRight] = inkedColumns(rowOf(blocks[1]).intersected(image.rect()));
    const auto [cnLeft, cnRight] = inkedColumns(rowOf(blocks[0]).intersected(image.rect()));
    EXPECT_GT(arLeft, 200);
    EXPECT_GT(arRight, 500);
    EXPECT_LT(cnLeft, 10);
}

TEST(TranscriptView, ALongTranscriptScrollsToItsEndAndTheSizesFollowTheMode) {
    kit_testing::QuickWindow window(600, 340);
    TranscribeLogic logic;
    QQuickItem* view = loadView(window, "TranscribeView", &logic, "fontSizeMode: 2");
    ASSERT_NE(view, nullptr);
    for (int i = 0; i < 40; ++i)
        logic.handleAstTranscribeStructEvent(
            transcriptResult({QStringLiteral("第%1句话说完了。").arg(i)}, true, i * 1000, true), "cn");
    ASSERT_TRUE(
        waitUntil([&] { return view->property("atYEnd").toBool() && view->property("contentY").toReal() > 0; }));
    EXPECT_EQ(paragraphs(view).first()->property("font").value<QFont>().pixelSize(), 24);
    grab(view);
}

TEST(TranscriptView, ATapOnASentenceOfADetailScreenPlaysFromItsStart) {
    kit_testing::QuickWindow window(600, 340);
    TranscribeLogic logic;
    QList<qint64> seeks;
    logic.onSeekAudioPosition = [&](qint64 ms) { seeks << ms; };
    QQuickItem* view = loadView(window, "TranscribeView", &logic, "clickable: true");
    ASSERT_NE(view, nullptr);
    Segment a, b;
    a.insert = "第一段很短。\n";
    a.attributes.setShorthandStart(1500);
    b.insert = "第二段没有开始时间。";
    logic.handleSegmentsStructEvent({a, b});
    ASSERT_TRUE(waitUntil([&] { return paragraphs(view).size() == 2; }));
    QTest::qWait(50);
    // On the middle of each paragraph's first line (a row is taller: the space to the next one).
    for (QQuickItem* block : paragraphs(view))
        window.click(block->mapToScene({20, block->property("contentHeight").toReal() / 2}));
    ASSERT_TRUE(waitUntil([&] { return seeks.size() == 2; }));
    EXPECT_EQ(seeks, (QList<qint64>{1500, 0}));
    // Stored text is black.
    EXPECT_GT(pixelsNear(grab(view), Qt::black), 20);
    // The pointing hand over a sentence, the arrow beside the text.
    QQuickItem* first = paragraphs(view).first();
    const qreal middle = first->property("contentHeight").toReal() / 2;
    window.moveMouse(first->mapToScene({20, middle}));
    EXPECT_TRUE(waitUntil([&] { return first->cursor().shape() == Qt::PointingHandCursor; }));
    window.moveMouse(first->mapToScene({first->width() - 5, middle}));
    EXPECT_TRUE(waitUntil([&] { return first->cursor().shape() == Qt::ArrowCursor; }));
}

// While playing, each new sentence asks for its paragraph; one already in place, or being scrolled
// to, starts no new scroll (each would draw another 300 ms of frames that barely move the list). A
// paragraph far from the rows built is built and reached at its place.
TEST(TranscriptView, TheNextSentenceOfTheParagraphInViewStartsNoScroll) {
    kit_testing::QuickWindow window(600, 340);
    TranscribeLogic logic;
    QQuickItem* view = loadView(window, "TranscribeView", &logic, "clickable: true");
    ASSERT_NE(view, nullptr);
    QList<Segment> sentences;
    for (int p = 0; p < 30; ++p)
        for (int s = 0; s < 3; ++s) {
            const int i = p * 3 + s;
            sentences << Segment{QStringLiteral("第%1段第%2句。").arg(p).arg(s) + (s == 2 ? "\n" : ""),
                                 Attribute({.shorthandStart = i * 1000, .shorthandEnd = i * 1000 + 900})};
        }
    logic.handleSegmentsStructEvent(sentences);
    ASSERT_TRUE(waitUntil([&] { return !paragraphs(view).isEmpty(); }));
    QObject* scroll = view->findChild<QObject*>("paragraphScroll");
    ASSERT_TRUE(scroll);
    QSignalSpy starts(scroll, SIGNAL(started()));
    auto sentence = [](int paragraph, int s) { return paragraph * 3 + s; };
    auto atTenth = [&](int row) {
        QQuickItem* item = builtRow(view, row);
        return item && std::abs(item->y() - view->property("contentY").toReal() - 0.1 * view->height()) < 1;
    };
    ASSERT_TRUE(rowItem(view, 19) && builtRow(view, 20)) << "the paragraph built, as the one playing is";

    auto glided = [&] { return waitUntil([&] { return !scroll->property("running").toBool(); }); };
    logic.scrollToSegment(sentence(20, 0));
    EXPECT_EQ(starts.size(), 1);
    logic.scrollToSegment(sentence(20, 1));
    EXPECT_EQ(starts.size(), 1) << "the paragraph being scrolled to";
    ASSERT_TRUE(glided());
    EXPECT_TRUE(atTenth(20));
    const qreal settled = view->property("contentY").toReal();
    logic.scrollToSegment(sentence(20, 2));
    EXPECT_EQ(starts.size(), 1) << "the paragraph in place";
    EXPECT_EQ(view->property("contentY").toReal(), settled);
    logic.scrollToSegment(sentence(5, 0));
    EXPECT_EQ(starts.size(), 2) << "another paragraph";
    ASSERT_TRUE(glided());
    EXPECT_TRUE(atTenth(5));
    EXPECT_LT(view->property("contentY").toReal(), settled);
    logic.scrollToSegment(sentence(28, 0));
    ASSERT_TRUE(glided());
    EXPECT_TRUE(builtRow(view, 28));
    EXPECT_TRUE(atTenth(28) || view->property("atYEnd").toBool());
}

TEST(TranslationView, ResultsFormParagraphsAndTheViewFollowsTheEnd) {
    kit_testing::QuickWindow window(600, 340);
    TranslationLogic logic;
    QQuickItem* view = loadView(window, "TranslationView", &logic, "objectName: \"translationView\"");
    ASSERT_NE(view, nullptr);
    const QStringList sentences = {"We met today to review the plan.", "The schedule holds for now.",
                                   "However, the budget needs a second look.", "Next week we decide.",
                                   "<i>Thanks</i> everyone."};
    for (int round = 0; round < 6; ++round)
        for (const QString& s : sentences) {
            logic.handleAstTranscribeStructEvent(translationResult(s.left(8), false), "en");
            logic.handleAstTranscribeStructEvent(translationResult(s, true, s.startsWith("Next")), "en");
        }
    logic.handleAstTranscribeStructEvent(translationResult("And one more", false), "en");
    ASSERT_TRUE(
        waitUntil([&] { return view->property("atYEnd").toBool() && view->property("contentY").toReal() > 0; }));
    const QList<QQuickItem*> blocks = paragraphs(view);
    ASSERT_FALSE(blocks.isEmpty());
    const QString last = blocks.last()->property("text").toString();
    EXPECT_TRUE(last.contains("And one more")) << last.toStdString();
    const QImage image = grab(view);
    EXPECT_GT(pixelsNear(image, QColor(0x05, 0x71, 0xE7)), 20);  // the partial end
    bool escaped = false;
    for (QQuickItem* b : blocks) escaped = escaped || b->property("text").toString().contains("&lt;i&gt;Thanks");
    EXPECT_TRUE(escaped);
}

// A transcript without a paragraph break, far longer than a piece: each piece drawn right under
// the one before, the text complete, and a highlight that redraws only the pieces holding it.
TEST(TranscriptView, ALongParagraphIsDrawnInPiecesAndAHighlightRedrawsOnlyItsPiece) {
    kit_testing::QuickWindow window(600, 340);
    TranscribeLogic logic;
    QQuickItem* view = loadView(window, "TranscribeView", &logic, "clickable: true");
    ASSERT_NE(view, nullptr);
    QList<Segment> sentences;
    QString whole;
    for (int i = 0; i < 150; ++i) {
        sentences << Segment{QStringLiteral("第%1句：会议讨论了下一季度的计划。").arg(i, 3, 10, QChar('0')),
                             Attribute({.shorthandStart = i * 1000, .shorthandEnd = i * 1000 + 900})};
        whole += *sentences.last().insert;
    }
    logic.handleSegmentsStructEvent(sentences);
    ParagraphListModel* model = logic.state()->paragraphs();
    ASSERT_TRUE(waitUntil([&] { return model->cutComplete(); }));
    const int rows = model->count();
    ASSERT_GE(rows, 4) << "one paragraph of " << whole.size() << " characters, drawn in pieces";
    ASSERT_TRUE(waitUntil([&] { return !paragraphs(view).isEmpty(); }));

    // Every piece, in order: the text complete; only the last one has the gap below it.
    QString drawn;
    const ParagraphText& text = model->paragraphs()[0].text;
    for (int row = 0; row < rows; ++row) {
        QQuickItem* piece = rowItem(view, row);
        ASSERT_TRUE(piece) << row;
        const ParagraphRow& cut = model->rows()[row];
        for (int k = 0; k < text.items.size(); ++k) {
            const int from = std::max(text.startOf(k), cut.from), to = std::min(text.ends[k], cut.to);
            if (to > from) drawn += text.items[k].text.mid(from - text.startOf(k), to - from);
        }
        EXPECT_EQ(piece->property("endsParagraph").toBool(), row == rows - 1) << row;
    }
    EXPECT_EQ(drawn, whole);
    auto label = [](int sentence) { return QStringLiteral("第%1句").arg(sentence, 3, 10, QChar('0')); };
    // The pieces that draw a part of a sentence.
    auto holders = [&](int sentence) {
        QList<int> out;
        for (int row = 0; row < rows; ++row)
            if (model->rows()[row].firstSegment <= sentence && sentence <= model->rows()[row].lastSegment) out << row;
        return out;
    };

    // A tap on a piece's first line and on its last one plays the sentence drawn there, whatever
    // the neighbouring piece lays out (clipped away) under the same place.
    QList<qint64> seeks;
    logic.onSeekAudioPosition = [&](qint64 ms) { seeks << ms; };
    QQuickItem* third = rowItem(view, 2);
    ASSERT_TRUE(third);
    const ParagraphRow& thirdCut = model->rows()[2];
    const qreal pitch = thirdCut.contextTop;  // the height of one line of this text
    window.click(third->mapToScene({4, 8}));
    window.click(third->mapToScene({third->width() - 4, third->height() - pitch + 8}));
    ASSERT_TRUE(waitUntil([&] { return seeks.size() == 2; }));
    EXPECT_EQ(seeks, (QList<qint64>{thirdCut.firstSegment * 1000, thirdCut.lastSegment * 1000}));
    logic.onSeekAudioPosition = nullptr;

    // Across a seam the lines keep the pitch they have inside a piece.
    rowItem(view, 1);
    view->setProperty("contentY", view->property("contentY").toReal() - 100);
    const QImage seam = grab(view, "_seam");
    const QList<int> tops = inkLineTops(seam, seam.rect().adjusted(0, 4, 0, -4));
    ASSERT_GE(tops.size(), 8);
    QList<int> pitches;
    for (int i = 1; i < tops.size(); ++i) pitches << tops[i] - tops[i - 1];
    EXPECT_LE(*std::max_element(pitches.begin(), pitches.end()) - *std::min_element(pitches.begin(), pitches.end()), 1)
        << "line tops " << ::testing::PrintToString(std::vector<int>(tops.begin(), tops.end()));

    // The highlight moves: only the pieces holding the sentence are drawn again, in the highlight
    // colour, and the first of them is brought to a tenth of the height from the top (the pieces
    // are built: the view shows the one before them). Two sentences inside the third piece, then
    // the one that goes on into the fourth (or opens it).
    QList<int> insideThird;
    int across = -1;
    for (int s = model->rows()[2].firstSegment; s <= model->rows()[3].lastSegment; ++s) {
        if (holders(s) == QList<int>{2}) insideThird << s;
        if (across < 0 && holders(s).contains(3)) across = s;
    }
    ASSERT_GE(insideThird.size(), 2);
    rowItem(view, 1);
    QObject* scroll = view->findChild<QObject*>("paragraphScroll");
    ASSERT_TRUE(scroll);
    struct Step {
        int segment;
        QList<int> redrawn;
    } steps[] = {{insideThird[0], {2}}, {insideThird[1], {2}}, {across, {2, 3}}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.segment);
        const QMap<int, QString> before = builtRowTexts(view, rows);
        const int row = holders(step.segment).first();
        logic.scrollToSegment(step.segment);
        QQuickItem* piece = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            piece = builtRow(view, row);
            return piece && !scroll->property("running").toBool() &&
                   std::abs(piece->y() - view->property("contentY").toReal() - 0.1 * view->height()) < 1;
        })) << "the piece brought into view";
        EXPECT_EQ(changedRows(before, builtRowTexts(view, rows)), step.redrawn);
        const QString runs = kit_testing::findItem(piece, "paragraph")->property("text").toString();
        EXPECT_TRUE(runs.contains("color:#0571E7\">" + label(step.segment))) << runs.toStdString();
    }
    // The last one shows in blue at the top of the fourth piece.
    rowItem(view, 3);
    EXPECT_GT(pixelsNear(grab(view), QColor(0x05, 0x71, 0xE7)), 20);
}
