// The home screen in an offscreen window: the layout with and without a recorder (recorders
// simulated on pseudo-terminals), the usage guide, and the cards driven by clicks.
#include "home_fixture.h"
#include "quick_fixture.h"
#include "screenshot.h"

using home_test::HomeTest;
using kit_testing::QuickWindow;
using testing_support::waitUntil;

namespace {

// Every test gets its own offscreen window with the root view on the home route. It starts only
// once the home page has fully come in, so the first click or Tab in a test lands on a settled
// stack.
class HomeScreen : public HomeTest {
protected:
    // The base fixture's setup runs before the window loads. The window therefore starts from the
    // reset languages, network probe and card state.
    void SetUp() override {
        HomeTest::SetUp();
        window_ = std::make_unique<QuickWindow>();
        ASSERT_TRUE(window_->load("import Tallivox\nMain {}"));
        app::AppRouter::instance()->replaceAll("/home");
        // The stack takes no input while a page comes in.
        QQuickItem* stack = w().find("routeStack");
        // The usage guide is shown in both home layouts, so its visibility marks the home page as
        // present whether or not a recorder is attached.
        ASSERT_TRUE(waitUntil([&] { return visible("usageGuide") && !stack->property("busy").toBool(); }, 5000));
    }
    void TearDown() override {
        // The window is destroyed before the base teardown, which routes to /auth and settles.
        window_.reset();
        HomeTest::TearDown();
    }
    QuickWindow& w() { return *window_; }
    // A name that finds no item reads as hidden, so checks on pages that have not loaded yet
    // return false instead of dereferencing null.
    bool visible(const QString& name) {
        QQuickItem* item = w().find(name);
        return item && item->isVisible();
    }
    std::unique_ptr<QuickWindow> window_;
};

TEST_F(HomeScreen, CardsShowOnlyWhileARecorderIsConnected) {
    EXPECT_TRUE(visible("connectHint"));
    EXPECT_FALSE(visible("transcribeCard"));
    EXPECT_EQ(w().find("productTitle")->property("text"), "Tallivox");
    EXPECT_EQ(w().find("connectHint")->property("text"), "开启内录功能，需要先连接VelmoraAI录音笔Orbelle");
    home_testing::saveScreenshotInBothThemes(w().view(), "home_without_recorder");

    // Two recorders are made, but only the first is attached now; the second is attached later to
    // test that one departure of two keeps the cards.
    auto& first = recorder();
    auto& second = recorder();
    ASSERT_TRUE(attach(qpath(first)));
    ASSERT_TRUE(waitUntil([&] { return visible("transcribeCard") && visible("translationCard"); }, 5000));
    EXPECT_FALSE(visible("connectHint"));
    const QRectF transcribe = QuickWindow::box(w().find("transcribeCard"));
    const QRectF translation = QuickWindow::box(w().find("translationCard"));
    // Layout rules: each card is 268 by 362, the translation card starts 60 px right of the
    // transcription card, and their bottoms line up.
    EXPECT_EQ(transcribe.size(), QSizeF(268, 362));
    EXPECT_EQ(translation.left() - transcribe.right(), 60);
    EXPECT_EQ(translation.bottom(), transcribe.bottom());
    // Both choosers have reported their starting languages.
    app::HomeBasicCardState* cardState = app::Registry::find<app::HomeBasicCardLogic>()->state();
    // The choosers report their starting languages some time after the cards appear, so the labels
    // are polled rather than read at once.
    ASSERT_TRUE(waitUntil(
        [&] {
            return cardState->transcribeLanguageLabel() == "普通话" && cardState->translationTargetLabel() == "英语";
        },
        5000));
    home_testing::saveScreenshotInBothThemes(w().view(), "home_with_recorder");

    // One of two recorders leaves: the cards stay; the last one leaves: the hint is back.
    ASSERT_TRUE(attach(qpath(second)));
    // Detaching the first recorder still leaves one connected. The settle lets the change reach
    // the screen before the cards are checked.
    app::UsbService::instance()._onDeviceChanged(qpath(first), false);
    settle();
    EXPECT_TRUE(visible("transcribeCard"));
    app::UsbService::instance()._onDeviceChanged(qpath(second), false);
    // The last detach brings the hint back asynchronously, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return visible("connectHint"); }, 5000));
    EXPECT_FALSE(visible("transcribeCard"));
}

TEST_F(HomeScreen, UsageGuideReportsAndOpensInBothLayouts) {
    // The phone set here is what the telemetry event must carry as its account on both passes.
    app::UserInfo::instance().phone = "13800000000";
    for (bool withRecorder : {false, true}) {
        SCOPED_TRACE(withRecorder);
        if (withRecorder) {
            ASSERT_TRUE(attach(qpath(recorder())));
            ASSERT_TRUE(waitUntil([&] { return visible("transcribeCard"); }, 5000));
        }
        // The presenter is made inside the loop, so the wait for exactly one dialog counts only
        // what this pass opened.
        recorder_test::Presenter presenter;
        w().clickItem(w().find("usageGuide"));
        ASSERT_TRUE(waitUntil([&] { return presenter.dialogs.size() == 1; }, 5000));
        EXPECT_EQ(app::LogReportUtils::lastEventId(), "FD2503001001");
        EXPECT_EQ(app::LogReportUtils::lastEvent()["udmap"]["account"], "13800000000");
    }
}

// A double click followed by another single click presses Start three times. Only one project may
// result, and only one route change is awaited.
TEST_F(HomeScreen, ADoubleClickOnStartMakesOneProject) {
    ASSERT_TRUE(attach(qpath(recorder())));
    ASSERT_TRUE(waitUntil([&] { return visible("transcribeCard"); }, 5000));
    QQuickItem* start = kit_testing::findItem(w().find("transcribeCard"), "startButton");
    ASSERT_TRUE(start);
    const QPoint at = QuickWindow::box(start).center().toPoint();
    QTest::mouseDClick(&w().view(), Qt::LeftButton, {}, at);
    w().click(at);
    ASSERT_TRUE(waitUntil([&] { return app::AppRouter::instance()->current() == "/recordTranscribe"; }, 5000));
    // The settle gives any later start from the extra presses time to run before the projects are
    // counted.
    settle();
    EXPECT_EQ(projects().size(), 1);
    // The card that was pressed is the selected one.
    EXPECT_EQ(app::Registry::find<app::HomeBasicCardLogic>()->selectedCard(), "transcribe");
}

TEST_F(HomeScreen, SwapButtonExchangesTheTranslationRow) {
    ASSERT_TRUE(attach(qpath(recorder())));
    ASSERT_TRUE(waitUntil([&] { return visible("translationCard"); }, 5000));
    QQuickItem* card = w().find("translationCard");
    QQuickItem* source = kit_testing::findItem(card, "sourceBox");
    QQuickItem* target = kit_testing::findItem(card, "cardTranslationDropdown");
    ASSERT_TRUE(source && target);
    // The target language must be known first, so the starting order (source left of target) is
    // the one the swap is measured against.
    ASSERT_TRUE(waitUntil(
        [&] { return !app::Registry::find<app::HomeBasicCardLogic>()->state()->translationTargetCode().isEmpty(); },
        5000));
    EXPECT_LT(QuickWindow::box(source).x(), QuickWindow::box(target).x());

    w().clickItem(kit_testing::findItem(card, "iconButton"));
    ASSERT_TRUE(waitUntil([&] { return QuickWindow::box(source).x() > QuickWindow::box(target).x(); }, 5000));
    EXPECT_FALSE(app::Registry::find<app::HomeBasicCardLogic>()->state()->sourceFirst());
    EXPECT_EQ(app::Registry::find<app::HomeBasicCardLogic>()->selectedCard(), "translation");
    // After the swap the first slot of the pair shows the target language, English, which was the
    // starting target.
    QQuickItem* first = kit_testing::findItem(card, "pairFirst");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->property("text"), "英语");
    home_testing::saveScreenshot(w().view(), "home_translation_swapped");
}

}  // namespace

// Tab walks the rail and both cards' controls in their order on the screen, each showing its
// focus ring; the keys then work the drop-downs and the Start button.
TEST_F(HomeScreen, TabReachesEveryControlWithItsRingAndKeysWorkThem) {
    ASSERT_TRUE(attach(qpath(recorder())));
    ASSERT_TRUE(waitUntil([&] { return visible("transcribeCard") && visible("translationCard"); }, 5000));
    settle();
    // The rail comes first, then each card's controls. startButton, modeChooser and realtimeSwitch
    // appear twice because each card has its own. The list ends back on navIcon1, so focus must
    // wrap around after the usage guide.
    const QStringList order = {"navIcon1",    "navIcon2",         "navIcon3",       "navIcon4",    "startButton",
                               "modeChooser", "transcribeField",  "realtimeSwitch", "startButton", "modeChooser",
                               "iconButton",  "translationField", "realtimeSwitch", "usageGuide",  "navIcon1"};
    for (const QString& expected : order) {
        // Each step presses Tab once and yields the item then holding focus; a null means focus
        // left every item.
        QQuickItem* focused = w().tab();
        ASSERT_TRUE(focused);
        EXPECT_EQ(focused->objectName().toStdString(), expected.toStdString());
        EXPECT_TRUE(w().focusRingAroundFocus()) << expected.toStdString();
        if (expected == "navIcon2" || expected == "startButton" || expected == "transcribeField" ||
            expected == "iconButton")
            home_testing::saveScreenshotInBothThemes(w().view(), "home_focus_" + expected);
    }

    // The mode chooser: Space opens it, Down marks the next mode, Return takes it.
    QQuickItem* card = w().find("transcribeCard");
    QQuickItem* mode = kit_testing::findItem(card, "modeChooser");
    // Focus is given with the Tab reason, so the control behaves as if Tab had reached it, ring
    // included.
    mode->forceActiveFocus(Qt::TabFocusReason);
    const QString before = mode->property("selectedValue").toString();
    QTest::keyClick(&w().view(), Qt::Key_Space);
    EXPECT_TRUE(mode->property("isOpen").toBool());
    QTest::keyClick(&w().view(), Qt::Key_Down);
    QTest::keyClick(&w().view(), Qt::Key_Return);
    EXPECT_FALSE(mode->property("isOpen").toBool());
    // A different selected value shows that Down moved the mark and Return took it rather than
    // keeping the current mode.
    EXPECT_NE(mode->property("selectedValue").toString(), before);

    // The language chooser: Return opens its list and Escape closes it, the focus staying there.
    QQuickItem* language = kit_testing::findItem(w().find("translationCard"), "translationField");
    QQuickItem* chooser = kit_testing::findItem(w().find("translationCard"), "cardTranslationDropdown");
    language->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(&w().view(), Qt::Key_Return);
    // The list panel opens asynchronously, so its open state is polled for up to two seconds.
    ASSERT_TRUE(waitUntil([&] { return chooser->property("panelOpen").toBool(); }, 2000));
    QTest::keyClick(&w().view(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !chooser->property("panelOpen").toBool(); }, 2000));
    // After Escape, focus must still be on the field and not on the closed list.
    EXPECT_TRUE(language->hasActiveFocus());

    // In an open list Up and Down mark a row and Return takes it; in the transcription list Left
    // and Right step between its tabs first. The focus stays on the field.
    struct Pick {
        const char* card;
        const char* field;
        const char* chooser;
        std::vector<int> keys;
    };
    // Down, Down, Up leaves the translation mark moved from the current row. In the transcription
    // list, Right switches tab before the seven Downs. Those Downs go far enough down the list
    // that the in-view check below has to hold for a row that needed scrolling.
    const Pick picks[] = {
        {"translationCard", "translationField", "cardTranslationDropdown", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}},
        {"transcribeCard",
         "transcribeField",
         "cardTranscribeDropdown",
         {Qt::Key_Right, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down,
          Qt::Key_Down}},
    };
    for (const Pick& p : picks) {
        SCOPED_TRACE(p.field);
        QQuickItem* field = kit_testing::findItem(w().find(p.card), p.field);
        QQuickItem* dropdown = kit_testing::findItem(w().find(p.card), p.chooser);
        ASSERT_TRUE(field && dropdown);
        const QString label = field->property("label").toString();
        field->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&w().view(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return dropdown->property("panelOpen").toBool(); }, 2000));
        for (int key : p.keys) {
            QTest::keyClick(&w().view(), Qt::Key(key));
            // After a tab switch the panel must still be open before the Downs are sent; otherwise
            // they would go to the field.
            if (key == Qt::Key_Right)
                ASSERT_TRUE(waitUntil([&] { return dropdown->property("panelOpen").toBool(); }, 2000));
        }
        // The marked row is scrolled into the list's view.
        auto shown = [&](const char* name) -> QQuickItem* {
            for (QQuickItem* item : kit_testing::findItems(w().view().contentItem(), name))
                if (item->isVisible()) return item;
            return nullptr;
        };
        QQuickItem* ring = shown("markedRing");
        QQuickItem* list = shown("languageList");
        ASSERT_TRUE(ring && list);
        // Both rectangles are compared in scene coordinates. The three-pixel margin allows a ring
        // drawn just outside the row: a list spanning y 100 to 300 accepts a ring from 97 to 303.
        const QRectF seen = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
        EXPECT_TRUE(
            seen.adjusted(-3, -3, 3, 3).contains(ring->mapRectToScene(QRectF(0, 0, ring->width(), ring->height()))));
        home_testing::saveScreenshotInBothThemes(w().view(), QStringLiteral("home_marked_") + p.field);
        QTest::keyClick(&w().view(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return !dropdown->property("panelOpen").toBool(); }, 2000));
        // The label must change to the row taken, and focus must come back to the field once the
        // panel closes.
        EXPECT_NE(field->property("label").toString(), label);
        EXPECT_TRUE(field->hasActiveFocus());
    }

    // Return on the swap button swaps the pair as a tap does.
    QQuickItem* pair = kit_testing::findItem(w().find("translationCard"), "translationLanguageRow");
    // The order before the key press is kept, so the wait below checks for a flip in either
    // direction.
    const bool sourceFirst = pair->property("sourceFirst").toBool();
    kit_testing::findItem(w().find("translationCard"), "iconButton")->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(&w().view(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return pair->property("sourceFirst").toBool() != sourceFirst; }, 2000));

    // Return on the Start button starts as a tap does.
    kit_testing::findItem(card, "startButton")->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(&w().view(), Qt::Key_Return);
    // Return on Start must lead to the recording route as a tap does; the settle lets that page
    // finish coming in before teardown reroutes.
    ASSERT_TRUE(waitUntil([&] { return app::AppRouter::instance()->current() == "/recordTranscribe"; }, 5000));
    settle();
}
