// The transcript and translation views in a window while results arrive: escaped styled text in
// the segments' colours, right-to-left paragraphs, the scroll to the end, the text sizes and the
// tap on a sentence of a detail screen.
#include <gtest/gtest.h>

#include <QQuickItemGrabResult>
#include <QTest>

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

QImage grab(QQuickItem* item) {
    const QString name = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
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
    for (QQuickItem* block : paragraphs(view)) window.click(block->mapToScene({20, block->height() / 2}));
    ASSERT_TRUE(waitUntil([&] { return seeks.size() == 2; }));
    EXPECT_EQ(seeks, (QList<qint64>{1500, 0}));
    // Stored text is black.
    EXPECT_GT(pixelsNear(grab(view), Qt::black), 20);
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
