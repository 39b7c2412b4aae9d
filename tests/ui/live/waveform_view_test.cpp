// The waveform view in a window, in the two sizes of the recording screens.
#include <gtest/gtest.h>

#include <QQuickItemGrabResult>
#include <QTest>
#include <cmath>

#include "components/waveform_painter/waveform_painter_logic.h"
#include "quick_fixture.h"
#include "temp_home.h"

using namespace app;

namespace {

QImage grabWaveform(QQuickItem* item) {
    auto result = item->grabToImage();
    if (!result || !testing_support::waitUntil([&] { return !result->image().isNull(); })) return {};
    return result->image();
}

QByteArray toneBlock(int sample) {
    QByteArray b;
    for (int i = 0; i < 320; ++i) b.append(char(sample & 0xff)).append(char((sample >> 8) & 0xff));
    return b;
}

}  // namespace

TEST(WaveformView, DrawsBarsPlayheadAndDotsInBothSizes) {
    kit_testing::QuickWindow window(700, 300);
    WaveformPainterLogic logic;
    // Levels rising and falling over 40 slots.
    for (int i = 0; i < 40; ++i) {
        logic.handlePcm(toneBlock(int(32767 * std::abs(std::sin(i / 6.0)))));
        for (int t = 0; t < 16; ++t) logic.tick();
    }
    struct Size {
        const char* name;
        int height;
        const char* qml;
    } sizes[] = {
        {"toolbar", 32, "WaveformPainterView { width: 600; height: 32; maxBarHeight: 20; minBarHeight: 1 }"},
        {"body", 240,
         "WaveformPainterView { width: 600; height: 240; maxBarHeight: 208; minBarHeight: 8; spacing: 8 }"},
    };
    for (const Size& size : sizes) {
        QByteArray qml = QByteArray("import QtQuick\nimport Tallivox\n") + size.qml;
        qml.replace("WaveformPainterView {", "WaveformPainterView { objectName: \"wave\"; waveformState: null;");
        // The state is handed over as the screens do: a typed required property.
        QQuickItem* root = window.load(qml);
        ASSERT_NE(root, nullptr) << size.name;
        root->setProperty("waveformState", QVariant::fromValue(logic.state()));
        QTest::qWait(50);
        QImage image = grabWaveform(root);
        ASSERT_FALSE(image.isNull()) << size.name;
        const QString folder = qEnvironmentVariable("TALLIVOX_SCREENSHOTS");
        if (!folder.isEmpty()) image.save(folder + "/waveform_" + size.name + ".png");
        EXPECT_EQ(image.height(), size.height);
        const int playhead = int(image.width() - 64.5);
        EXPECT_GT(QColor(image.pixel(playhead, size.height / 2)).red(), 200) << size.name;
        int coloured = 0;
        for (int x = 0; x < playhead - 3; ++x)
            if (qAlpha(image.pixel(x, size.height / 2)) > 0) ++coloured;
        EXPECT_GT(coloured, 40) << size.name;  // bars left of the playhead
    }
}

// The bars are plain 2-pixel columns of one colour (no blended edges), and a scroll step moves
// them by its own width.
TEST(WaveformView, BarsAreCrispColumnsThatMoveWithTheScroll) {
    kit_testing::QuickWindow window(700, 300);
    WaveformPainterLogic logic;
    for (int i = 0; i < 40; ++i) {
        logic.handlePcm(toneBlock(20000));
        for (int t = 0; t < 16; ++t) logic.tick();
    }
    for (int t = 0; t < 3; ++t) logic.tick();  // a scroll offset between whole points
    QQuickItem* root = window.load(
        "import QtQuick\nimport Tallivox\nWaveformPainterView { waveformState: null; width: 600; height: 240;"
        " maxBarHeight: 208; minBarHeight: 8; spacing: 8 }");
    ASSERT_NE(root, nullptr);
    root->setProperty("waveformState", QVariant::fromValue(logic.state()));
    // The starts of the bars along the middle row, each checked to be 2 pixels of one colour.
    auto barStarts = [&]() -> QList<int> {
        const QImage image = grabWaveform(root);
        if (image.isNull()) return {};
        QList<int> starts;
        const int row = image.height() / 2, playhead = int(image.width() - 64.5);
        for (int x = 0; x < playhead - 6; ++x) {
            if (qAlpha(image.pixel(x, row)) == 0) continue;
            int end = x;
            while (end < image.width() && image.pixel(end, row) == image.pixel(x, row)) ++end;
            EXPECT_EQ(end - x, 2) << "bar at " << x;
            EXPECT_EQ(qAlpha(image.pixel(end, row)), 0) << "blended edge right of " << x;
            starts << x;
            x = end;
        }
        return starts;
    };
    const QList<int> before = barStarts();
    ASSERT_GT(before.size(), 40);
    for (int t = 0; t < 4; ++t) logic.tick();  // 2 points to the left
    const QList<int> after = barStarts();
    ASSERT_FALSE(after.isEmpty());
    EXPECT_EQ(after.last(), before.last() - 2);
}

// A waveform hidden while the recording goes on (the screens hold a large and a small one, one of
// them hidden) shows the same bars as one shown all along once it is shown.
TEST(WaveformView, HiddenViewCatchesUpWhenShown) {
    kit_testing::QuickWindow window(700, 300);
    WaveformPainterLogic logic;
    QQuickItem* root = window.load(
        "import QtQuick\nimport Tallivox\nColumn {"
        " WaveformPainterView { objectName: \"shown\"; waveformState: null; width: 600; height: 32;"
        "  maxBarHeight: 20; minBarHeight: 1 }"
        " WaveformPainterView { objectName: \"hidden\"; waveformState: null; width: 600; height: 32;"
        "  maxBarHeight: 20; minBarHeight: 1; visible: false } }");
    ASSERT_NE(root, nullptr);
    QQuickItem* shown = window.find("shown");
    QQuickItem* hidden = window.find("hidden");
    for (QQuickItem* view : {shown, hidden}) view->setProperty("waveformState", QVariant::fromValue(logic.state()));
    ASSERT_FALSE(grabWaveform(shown).isNull());
    for (int i = 0; i < 30; ++i) {
        logic.handlePcm(toneBlock(3000 + 900 * i));
        for (int t = 0; t < 16; ++t) logic.tick();
        QCoreApplication::processEvents();
    }
    for (int t = 0; t < 5; ++t) logic.tick();
    hidden->setVisible(true);
    const QImage expected = grabWaveform(shown), caughtUp = grabWaveform(hidden);
    ASSERT_FALSE(expected.isNull());
    EXPECT_EQ(caughtUp, expected);
}

// A scroll step that moves no pixel asks for no new frame, and one that only moves the bars moves
// the picture painted before; after every step the view still shows what a view made at that
// moment shows: levels changing, the index advancing and bars leaving at the left edge included,
// in both sizes and with the bars' edges on whole and on half pixels.
TEST(WaveformView, EveryScrollStepShowsWhatANewViewShows) {
    const struct Case {
        const char* name;
        const char* view;
    } cases[] = {
        {"toolbar", "width: 600; height: 32; maxBarHeight: 20; minBarHeight: 1"},
        {"toolbar, half-pixel edges", "width: 600.5; height: 32; maxBarHeight: 20; minBarHeight: 1"},
        {"body", "width: 601; height: 240; maxBarHeight: 208; minBarHeight: 8; spacing: 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit_testing::QuickWindow live(700, 300), fresh(700, 300);
        WaveformPainterLogic logic;
        for (int i = 0; i < 20; ++i) {
            logic.handlePcm(toneBlock(4000 + 1200 * i));
            for (int t = 0; t < 16; ++t) logic.tick();
        }
        const QByteArray qml =
            QByteArray("import QtQuick\nimport Tallivox\nWaveformPainterView { waveformState: null; ") + c.view + " }";
        QQuickItem* shown = live.load(qml);
        ASSERT_NE(shown, nullptr);
        shown->setProperty("waveformState", QVariant::fromValue(logic.state()));
        ASSERT_FALSE(grab(shown).isNull());
        // 40 steps: 20 points, two advances of the index, bars cut and gone at the left edge.
        for (int step = 0; step < 40; ++step) {
            SCOPED_TRACE(step);
            if (step == 5 || step == 20) logic.handlePcm(toneBlock(step == 5 ? 30000 : 9000));
            logic.tick();
            QQuickItem* made = fresh.load(qml);
            ASSERT_NE(made, nullptr);
            made->setProperty("waveformState", QVariant::fromValue(logic.state()));
            const QImage expected = grab(made);
            ASSERT_FALSE(expected.isNull());
            ASSERT_EQ(grab(shown), expected);
        }
    }
}
