/*
 * Tests ArrowTooltip and ClickableSvgWidget in a live QML window driven by simulated pointer moves
 * and clicks. Each ArrowTooltip test builds a scene from tooltipSnippet, loads it through the
 * fixture's load, and then reads the tooltip's bubbleShown property together with the per-signal
 * counters kept on the scene's root. Timing tests start a QElapsedTimer once the pointer is over
 * the tooltip. They assert only lower bounds on the show delay and the auto-hide, each reduced by
 * kTooltipSlack, and give qWaitFor generous ceilings. The placement and refit tests call
 * showOverlay so they don't wait for hover, then compare item boxes against formulas.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>

#include "quick_fixture.h"

using kit_testing::QuickWindow;

namespace {

// Lower bounds allow for coarse timers; upper bounds are generous for loaded machines.
constexpr int kTooltipSlack = 60;

// The direction text is spliced after "ArrowDirection.", so it must name an enum member such as
// "Top". The target text becomes the tooltip's child at (300, 200). Hover starts, hover ends and
// tooltip taps each bump a root counter; targetTaps is bumped only by kButtonTarget's action.
QByteArray tooltipSnippet(const QByteArray& direction, const QByteArray& target) {
    return "import QtQuick\nimport QtQuick.Controls\nimport Tallivox\nItem { id: root; anchors.fill: parent\n"
           "property int taps: 0; property int targetTaps: 0; property int starts: 0; property int ends: 0\n"
           "ArrowTooltip { objectName: 'tooltip'; x: 300; y: 200; direction: ArrowDirection." +
           direction +
           "; message: '提示文字'\n"
           "onTap: parent.taps++; onHoverStart: parent.starts++; onHoverEnd: parent.ends++\n" +
           target + "\n} }";
}

// With this 40 x 20 target the placement test expects the tooltip's box to be exactly (300, 200,
// 40, 20).
const QByteArray kPlainTarget = "Rectangle { objectName: 'target'; width: 40; height: 20; color: 'grey' }";
// A target that takes its own tap, so a test can check that the tap reaches targetTaps and not the
// tooltip's onTap.
const QByteArray kButtonTarget =
    "VelmoraElevatedButton { objectName: 'target'; text: 'ok'; tapAction: () => root.targetTaps++ }";

class ArrowTooltipTest : public ::testing::Test {
protected:
    // Each call replaces both root and tooltip, so loops can reload in the same window; returns
    // nullptr when the QML fails to load.
    QQuickItem* load(const QByteArray& direction, const QByteArray& target) {
        root = w.load(tooltipSnippet(direction, target));
        if (!root) return nullptr;
        tooltip = w.find("tooltip");
        return tooltip;
    }
    // Dereferences tooltip, so it may only be called after a successful load.
    bool shown() const { return tooltip->property("bubbleShown").toBool(); }
    // The bubble property holds a separate layer item; the visible bubble is looked up inside it
    // by its object name.
    QQuickItem* bubbleRect() const {
        auto* layer = tooltip->property("bubble").value<QQuickItem*>();
        return kit_testing::findItem(layer, "tooltipBubble");
    }
    // A counter name missing from the root reads as 0 through QVariant::toInt.
    int counter(const char* name) const { return root->property(name).toInt(); }
    // Starts outside: a move to the pointer's last position would be dropped.
    void enter() {
        w.moveMouse(QPointF(1, 1));
        w.moveMouse(QuickWindow::box(tooltip).center());
    }
    // (5, 5) lies far from the tooltip at (300, 200), so this is always outside it.
    void leave() { w.moveMouse(QPointF(5, 5)); }

    QuickWindow w;
    QQuickItem* root = nullptr;
    QQuickItem* tooltip = nullptr;
};

TEST_F(ArrowTooltipTest, ShowsAfterRestingThenHidesAfterThreeSecondsForGood) {
    ASSERT_TRUE(load("Top", kPlainTarget));
    QElapsedTimer clock;
    enter();
    // The clock starts after the moves, so the measured wait can only fall short of the real hover
    // time, which keeps the lower-bound check conservative.
    clock.start();
    EXPECT_FALSE(shown());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(); }, 5000));
    // With a slack of 60 this requires at least 440 ms between entering and the bubble appearing.
    EXPECT_GE(clock.elapsed(), 500 - kTooltipSlack);
    EXPECT_EQ(counter("starts"), 1);

    clock.restart();
    // Measured from the moment the bubble appeared; the hide must take at least 3000 - 60 = 2940
    // ms.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown(); }, 10000));
    EXPECT_GE(clock.elapsed(), 3000 - kTooltipSlack);
    // The pointer stays: no new bubble.
    QTest::qWait(700);
    EXPECT_FALSE(shown());
    // The hide came from the timeout, not from leaving, so no hover-end event fired.
    EXPECT_EQ(counter("ends"), 0);
}

TEST_F(ArrowTooltipTest, LeavingBeforeTheDelayShowsNothing) {
    ASSERT_TRUE(load("Top", kPlainTarget));
    int shows = 0;
    QElapsedTimer clock;
    enter();
    clock.start();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // A bool adds 0 or 1, so shows counts the polls that saw the bubble while hover start
            // was still awaited.
            shows += shown();
            return counter("starts") == 1;
        },
        5000));
    const qint64 restedMs = clock.elapsed();
    shows += shown();
    leave();
    QTest::qWait(700);
    EXPECT_FALSE(shown());
    // Only when hover start was seen before 440 ms is the bubble required never to have appeared;
    // on a slower run it may legitimately have shown.
    if (restedMs < 500 - kTooltipSlack) EXPECT_EQ(shows, 0);  // a stalled machine may rest longer
    EXPECT_EQ(counter("starts"), 1);
    EXPECT_EQ(counter("ends"), 1);
}

TEST_F(ArrowTooltipTest, TapOnTargetHidesAndKeepsTheBubbleAwayUntilThePointerLeaves) {
    ASSERT_TRUE(load("Bottom", kPlainTarget));
    enter();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(); }, 5000));
    // The target lies inside the tooltip, so clicking the tooltip's centre counts as a tap on the
    // target.
    w.clickItem(tooltip);
    EXPECT_FALSE(shown());
    EXPECT_EQ(counter("taps"), 1);
    // A 3 px move stays inside, so no new hover starts, and 700 ms exceeds the show delay, yet the
    // bubble must stay away.
    w.moveMouse(QuickWindow::box(tooltip).center() + QPointF(3, 0));  // hovering on
    QTest::qWait(700);
    EXPECT_FALSE(shown());

    // Leaving and re-entering clears the tap suppression, so the normal delay applies once more.
    leave();
    QElapsedTimer clock;
    enter();
    clock.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(); }, 5000));
    EXPECT_GE(clock.elapsed(), 500 - kTooltipSlack);
}

TEST_F(ArrowTooltipTest, TapTakenByTheTargetLeavesTheBubble) {
    ASSERT_TRUE(load("Right", kButtonTarget));
    enter();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(); }, 5000));
    // The button consumes the click: targetTaps rises, the tooltip's taps stays 0 and the bubble
    // remains.
    w.clickItem(w.find("target"));
    EXPECT_EQ(counter("targetTaps"), 1);
    EXPECT_EQ(counter("taps"), 0);
    EXPECT_TRUE(shown());
    leave();
    // Checked right away, with no wait, so leaving hides the bubble at once.
    EXPECT_FALSE(shown());
}

// For example, Top with target (300, 200, 40, 20) and an 80 x 30 bubble gives the corner (300 +
// (40 - 80) / 2, 200 - 30 - 12) = (280, 158). Its arrow box is (314, 188, 12, 6): 6 px either side
// of the bubble's centre x of 320, hanging from the bubble's bottom at 188.
TEST_F(ArrowTooltipTest, BubblePlacementInTheFourDirections) {
    struct Case {
        const char* direction;
        // expected bubble corner and arrow box from the target box t and bubble size (bw, bh)
        std::function<QPointF(QRectF t, qreal bw, qreal bh)> corner;
        std::function<QRectF(QRectF t, QRectF bubble)> arrow;
    };
    const Case cases[] = {
        {"Top", [](QRectF t, qreal bw, qreal bh) { return QPointF(t.x() + (t.width() - bw) / 2, t.y() - bh - 12); },
         [](QRectF t, QRectF b) { return QRectF(b.center().x() - 6, b.bottom(), 12, 6); }},
        {"Bottom", [](QRectF t, qreal bw, qreal) { return QPointF(t.x() + (t.width() - bw) / 2, t.bottom() + 12); },
         [](QRectF t, QRectF b) { return QRectF(b.center().x() - 6, t.bottom() + 6, 12, 6); }},
        {"Left", [](QRectF t, qreal bw, qreal bh) { return QPointF(t.x() - bw - 14, t.y() + (t.height() - bh) / 2); },
         [](QRectF t, QRectF b) { return QRectF(b.right(), b.center().y() - 6, 6, 12); }},
        {"Right", [](QRectF t, qreal, qreal bh) { return QPointF(t.right() + 14, t.y() + (t.height() - bh) / 2); },
         [](QRectF t, QRectF b) { return QRectF(t.right() + 8, b.center().y() - 6, 6, 12); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        ASSERT_TRUE(load(c.direction, kPlainTarget));
        // Shows the bubble at once, without the hover delay.
        kit_testing::call(tooltip, "showOverlay");
        ASSERT_TRUE(shown());
        QQuickItem* bubble = bubbleRect();
        ASSERT_TRUE(bubble);
        const QRectF target = QuickWindow::box(tooltip);
        EXPECT_EQ(target, QRectF(300, 200, 40, 20));
        const QRectF got = QuickWindow::box(bubble);
        EXPECT_EQ(got.topLeft(), c.corner(target, got.width(), got.height()));
        // Guards against a collapsed bubble, which would make the corner formulas hold trivially.
        EXPECT_GT(got.width(), 16);
        auto* layer = tooltip->property("bubble").value<QQuickItem*>();
        EXPECT_EQ(QuickWindow::box(kit_testing::findItem(layer, "tooltipArrow")), c.arrow(target, got));
    }
}

TEST_F(ArrowTooltipTest, NewMessageRefitsTheBubbleAndOwnerRemovalRemovesIt) {
    ASSERT_TRUE(load("Top", kPlainTarget));
    kit_testing::call(tooltip, "showOverlay");
    ASSERT_TRUE(shown());
    // A QPointer, so deleting the owner can be observed as the pointer turning null.
    QPointer<QQuickItem> bubble = bubbleRect();
    const QRectF before = QuickWindow::box(bubble);
    tooltip->setProperty("message", "一段更长的提示文字，换了内容");
    // Lets queued events run so the new message's size is applied before measuring.
    QTest::qWait(0);
    const QRectF after = QuickWindow::box(bubble);
    EXPECT_GT(after.width(), before.width());
    // For Top the bubble stays centred on the target and its bottom stays 12 px above it, so it
    // grows sideways and upwards.
    EXPECT_DOUBLE_EQ(after.center().x(), before.center().x());  // still centred on the target
    EXPECT_DOUBLE_EQ(after.bottom(), before.bottom());

    // Deleting the owning tooltip must also remove the bubble living in the separate layer.
    delete tooltip;
    EXPECT_TRUE(QTest::qWaitFor([&] { return bubble.isNull(); }, 5000));
}

}  // namespace

namespace {

// Hovering swaps the picture's source to hoverIcon and shows a bubble. A tap reaches onTap without
// hiding that bubble, and leaving restores the icon. Sources are checked as qrc:/ URLs.
TEST(ClickableSvgWidgetTest, HoverSwapsThePictureAndItsTapLeavesTheBubble) {
    QuickWindow w;
    QQuickItem* root = w.load(
        "import QtQuick\nimport Tallivox\nItem { anchors.fill: parent\nproperty int taps: 0\n"
        "ClickableSvgWidget { objectName: 'widget'; x: 200; y: 200; width: 32; height: 32\n"
        "icon: 'assets/icons/home/check.svg'; hoverIcon: 'assets/icons/common/icon_info.png'\n"
        "tooltip: '播放'; direction: ArrowDirection.Bottom; onTap: parent.taps++ } }");
    ASSERT_TRUE(root);
    QQuickItem* widget = w.find("widget");
    QQuickItem* picture = w.find("svgPicture");
    EXPECT_EQ(picture->property("source").toUrl().toString(), "qrc:/assets/icons/home/check.svg");

    // Starts outside, so the second move is a real enter.
    w.moveMouse(QPointF(1, 1));
    w.moveMouse(QuickWindow::box(widget).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return widget->property("hovered").toBool(); }, 5000));
    EXPECT_EQ(picture->property("source").toUrl().toString(), "qrc:/assets/icons/common/icon_info.png");
    // The widget's tooltip has no object name here, so the bubble is found by scanning the
    // widget's direct children for bubbleShown.
    auto bubbleShown = [&] {
        for (QQuickItem* t : widget->childItems())
            if (t->property("bubbleShown").toBool()) return true;
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor(bubbleShown, 5000));

    w.clickItem(widget);
    EXPECT_EQ(root->property("taps").toInt(), 1);
    EXPECT_TRUE(bubbleShown());

    w.moveMouse(QPointF(1, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !widget->property("hovered").toBool(); }, 5000));
    EXPECT_EQ(picture->property("source").toUrl().toString(), "qrc:/assets/icons/home/check.svg");
}

// The recording screens' font-size button opens a popup whose close icon lies under the bubble:
// its tap takes the bubble away (and still reaches the screen).
TEST(ClickableSvgWidgetTest, TheFontSizeButtonsTapTakesTheBubbleAway) {
    QuickWindow w;
    QQuickItem* root = w.load(
        "import QtQuick\nimport Tallivox\nItem { anchors.fill: parent\nproperty int taps: 0\n"
        "Item { x: 200; y: 200; width: 24; height: 32\n"
        "RecordFontSizeButton { onTap: root.taps++ } }\nid: root }");
    ASSERT_TRUE(root);
    // fontSizeButton and svgTooltip are object names set inside RecordFontSizeButton itself.
    QQuickItem* widget = w.find("fontSizeButton");
    ASSERT_TRUE(widget);
    QQuickItem* tip = w.find("svgTooltip");
    ASSERT_TRUE(tip);
    w.moveMouse(QPointF(1, 1));
    w.moveMouse(QuickWindow::box(widget).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return tip->property("bubbleShown").toBool(); }, 5000));
    w.clickItem(widget);
    EXPECT_EQ(root->property("taps").toInt(), 1);
    // Unlike the plain ClickableSvgWidget above, this button's tap hides the bubble while still
    // reaching onTap.
    EXPECT_FALSE(tip->property("bubbleShown").toBool());
    EXPECT_TRUE(tip->property("tapped").toBool());  // kept away until the pointer has left
}

}  // namespace
