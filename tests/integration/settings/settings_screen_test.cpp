// The settings screen in the real root view, driven by clicks: the index follows the scroll and
// scrolls on tap, the live-sending box persists, the user guide (from the settings and from home)
// with its index, the feedback dialog, the agreements and the logout. Screenshots of each.
#include <QQuickItem>
#include <QWheelEvent>

#include "pages/settings/settings_logic.h"
#include "quick_fixture.h"
#include "scale_controller.h"
#include "screenshot.h"
#include "settings_fixture.h"
#include "utils/theme_util.h"

using app::AppRouter;
using app::SettingsLogic;
using home_testing::saveScreenshot;
using home_testing::saveScreenshotInBothThemes;
using kit_testing::findItem;
using kit_testing::QuickWindow;

namespace {

class SettingsScreen : public settings_test::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        signIn();
        window_ = std::make_unique<QuickWindow>();
        ASSERT_TRUE(window_->load("import Tallivox\nMain {}"));
    }
    void TearDown() override {
        AppRouter::instance()->replaceAll("/auth");
        settle();
        window_.reset();
        app::ThemeUtil::applyThemeMode(1);
        SettingsTest::TearDown();
    }
    void open(const QString& route = "/settings") {
        AppRouter::instance()->replaceAll(route);
        // The lambda below dereferences this pointer without a check, so the route stack item must
        // exist as soon as the route is replaced.
        QQuickItem* stack = w().find("routeStack");
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // "/settings" waits for settingsColumn, and any other route waits for usageGuide;
                // for "/home" that is the item the guide test clicks. The page counts as shown
                // only once it is visible and routeStack's busy property is false, so transitions
                // have ended.
                QQuickItem* page = w().find(route == "/settings" ? "settingsColumn" : "usageGuide");
                return page && page->isVisible() && !stack->property("busy").toBool();
            },
            kWait));
        settle();
    }
    // settle() has qWait(0) process the pending events once, then grabWindow renders the scene, so
    // bindings and layouts are current before a test reads geometry or colours.
    void settle() {
        QTest::qWait(0);
        w().view().grabWindow();
    }
    QuickWindow& w() { return *window_; }
    // Types into the focused field, key by key.
    void type(const char* text) {
        // Each character is sent as a separate key click to the view, which delivers it to
        // whichever item holds active focus; the loop stops at the terminating NUL.
        for (const char* c = text; *c; ++c) QTest::keyClick(&w().view(), *c);
    }
    // The Registry lookup is dereferenced without a null check, so a SettingsLogic must be
    // registered before any test calls this.
    SettingsLogic& logic() { return *app::Registry::find<SettingsLogic>(); }
    QQuickItem* column() { return w().find("settingsColumn"); }
    double contentY() { return column()->property("contentY").toDouble(); }
    // The index entry of the section `index` in the index named `index`.
    QQuickItem* entry(const QString& indexName, int index) {
        // Entries are found by objectName "indexEntry<N>" below the named index item; for example,
        // ("settingsIndex", 5) finds "indexEntry5".
        return findItem(w().find(indexName), QString("indexEntry%1").arg(index));
    }
    // The tests compare this colour with settings_page_nav_select_text for the marked entry and
    // with settings_page_nav_text for the others.
    QColor titleColour(QQuickItem* indexEntry) {
        return findItem(indexEntry, "indexTitle")->property("color").value<QColor>();
    }
    std::unique_ptr<QuickWindow> window_;
};

TEST_F(SettingsScreen, TheIndexFollowsTheScrollAndScrollsToATappedSection) {
    open();
    const auto* state = logic().state();
    // Once the page has settled, the mark starts on the first section, "我的账号".
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->currentSection() == "我的账号"; }, kWait));
    // Sizes and places the screen is drawn with.
    QQuickItem* page = column()->parentItem();
    const QRectF pageBox = QuickWindow::box(column());
    const QRectF index = QuickWindow::box(w().find("settingsIndex"));
    // The index sits 32 px below the top of the column's box, and its right edge is 121 px inside
    // the column's right edge.
    EXPECT_EQ(index.top() - pageBox.top(), 32);
    EXPECT_EQ(pageBox.right() - index.right(), 121);
    // The marked entry 0 shows a 2×26 bar in the selected colour, while entry 1's title keeps the
    // plain navigation colour.
    QQuickItem* bar = findItem(entry("settingsIndex", 0), "indexBar");
    EXPECT_EQ(QuickWindow::box(bar).size(), QSizeF(2, 26));
    EXPECT_EQ(bar->property("color").value<QColor>(), app::ThemeUtil::getColor("settings_page_nav_select_text"));
    EXPECT_EQ(titleColour(entry("settingsIndex", 1)), app::ThemeUtil::getColor("settings_page_nav_text"));
    EXPECT_EQ(QuickWindow::box(findItem(page, "divider")).width(), 666);
    EXPECT_EQ(w().find("accountPhone")->property("text"), "138****5678");
    EXPECT_EQ(w().find("hotline")->property("text").toString(), "客服热线: " + state->hotline());
    saveScreenshotInBothThemes(w().view(), "settings_top");

    // A tap scrolls; the sections passed on the way are never marked.
    QStringList marks;
    // Only real changes are recorded: a value equal to the last recorded one, or to "我的账号" before
    // anything is recorded, is skipped. This makes marks the list of transitions.
    QObject::connect(state, &app::SettingsState::currentSectionChanged, [&] {
        if (state->currentSection() != (marks.isEmpty() ? "我的账号" : marks.last())) marks << state->currentSection();
    });
    // Entry 5 is the last section, so the scroll can only reach the bottom: contentY ends at
    // contentHeight minus the column height, not at the section's top.
    w().clickItem(entry("settingsIndex", 5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->scrollingToSection(); }, kWait));
    const double bottom = column()->property("contentHeight").toDouble() - column()->height();
    EXPECT_NEAR(contentY(), bottom, 0.5);
    // Exactly one transition is allowed, straight to "关于我们". None of the sections scrolled past
    // during the animated scroll may take the mark.
    EXPECT_EQ(marks, QStringList({"关于我们"}));
    EXPECT_EQ(titleColour(entry("settingsIndex", 5)), app::ThemeUtil::getColor("settings_page_nav_select_text"));
    saveScreenshotInBothThemes(w().view(), "settings_bottom");

    // A tap on a section further up brings its top to the top of the column.
    w().clickItem(entry("settingsIndex", 2));
    // The second condition keeps the wait from passing at once, while scrollingToSection may still
    // be false before the scroll away from the bottom has begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->scrollingToSection() && contentY() < bottom - 1; }, kWait));
    EXPECT_NEAR(QuickWindow::box(w().find("sectionHelp")).top(), pageBox.top(), 0.5);
    EXPECT_EQ(state->currentSection(), "使用帮助");
    saveScreenshotInBothThemes(w().view(), "settings_middle");

    // Scrolling by hand moves the mark.
    column()->setProperty("contentY", 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->currentSection() == "我的账号"; }, kWait));
    const QPointF at = pageBox.center();
    // The wheel event is delivered at the page centre with an angle delta of 8 × -120 = -960 on y.
    // A negative y delta scrolls the content down, so the mark has to leave the first section.
    QWheelEvent wheel(at, w().view().mapToGlobal(at), QPoint(), QPoint(0, -120 * 8), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&w().view(), &wheel);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->currentSection() != "我的账号"; }, kWait));
}

TEST_F(SettingsScreen, ASecondTapDuringAScrollKeepsTheMarkOnTheTappedTitle) {
    open();
    const auto* state = logic().state();
    w().clickItem(entry("settingsIndex", 5));
    // contentY > 100 confirms that the scroll to the last section really moved, and this resting
    // position is kept as bottom.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->scrollingToSection() && contentY() > 100; }, kWait));
    const double bottom = contentY();

    QStringList marks;  // each change of the mark
    const QString start = state->currentSection();
    QObject::connect(state, &app::SettingsState::currentSectionChanged, [&] {
        if (state->currentSection() != (marks.isEmpty() ? start : marks.last())) marks << state->currentSection();
    });
    // The first tap starts a scroll upward. The wait for contentY to drop by more than 1 px makes
    // sure the second tap lands while that scroll is still running.
    w().clickItem(entry("settingsIndex", 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return contentY() < bottom - 1; }, kWait));
    w().clickItem(entry("settingsIndex", 1));  // while the first scroll runs
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->scrollingToSection(); }, kWait));
    settle();
    // Only the two tapped titles may take the mark, in tap order. "我的账号" is marked at the first
    // tap and "传输设置" at the second; no section passed on the way may be marked.
    EXPECT_EQ(marks, QStringList({"我的账号", "传输设置"}));
    EXPECT_EQ(state->currentSection(), "传输设置");
}

TEST_F(SettingsScreen, TheWindowScaleAppliesToTextsAndIndexBars) {
    // The scale is stored and a new ScaleController is registered before open(), so the settings
    // page is built with the 1.5 factor.
    app::PrefUtil::setString("windowScale", "1.5");
    app::Registry::put(std::make_shared<app::ScaleController>(), true);
    open();
    QQuickItem* bar = findItem(entry("settingsIndex", 0), "indexBar");
    // The unscaled 2×26 bar times 1.5 gives 3×39. The font sizes 18 and 27 correspond to 12 and 18
    // px at scale 1.
    EXPECT_EQ(QuickWindow::box(bar).size(), QSizeF(3, 39));
    EXPECT_EQ(findItem(entry("settingsIndex", 0), "indexTitle")->property("font").value<QFont>().pixelSize(), 18);
    EXPECT_EQ(w().find("accountPhone")->property("font").value<QFont>().pixelSize(), 27);
    saveScreenshot(w().view(), "settings_scaled");
}

TEST_F(SettingsScreen, TheLiveSendingBoxPersistsByClicks) {
    open();
    QQuickItem* box = findItem(w().find("realSendRow"), "checkBox");
    ASSERT_TRUE(box);
    // Each click should flip the stored recorderIsRealSendToZX8 preference. The test waits for the
    // stored value rather than reading it at once, then checks that the box's picture shows the
    // checked icon.
    w().clickItem(box);
    ASSERT_TRUE(QTest::qWaitFor([] { return app::PrefUtil::getBool("recorderIsRealSendToZX8") == true; }, kWait));
    EXPECT_EQ(findItem(box, "picture")->property("path"), "assets/images/auth/checked.svg");
    w().clickItem(box);
    ASSERT_TRUE(QTest::qWaitFor([] { return app::PrefUtil::getBool("recorderIsRealSendToZX8") == false; }, kWait));
    // The fixture's telemetryArrives must find both event codes after the two toggles.
    EXPECT_TRUE(telemetryArrives("FD2508008001"));
    EXPECT_TRUE(telemetryArrives("FD2508008002"));
}

TEST_F(SettingsScreen, TheUserGuideOpensFromSettingsAndHomeWithItsIndex) {
    // The guide is opened once from each route. On "/settings" the entry point is guideLink, and
    // on "/home" it is the usageGuide item that open() waited for.
    for (const QString& route : {"/settings", "/home"}) {
        SCOPED_TRACE(route.toStdString());
        open(route);
        w().clickItem(w().find(route == "/settings" ? "guideLink" : "usageGuide"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return w().find("userGuide") && w().find("guideIndex"); }, kWait));
        settle();
        QQuickItem* guide = w().find("userGuide");
        // The guide opens at 680×556 with its first index entry marked; entry 2 is titled "录音类型".
        EXPECT_EQ(QuickWindow::box(guide).size(), QSizeF(680, 556));
        EXPECT_EQ(w().find("guideTitle")->property("text"), "使用帮助");
        EXPECT_EQ(titleColour(entry("guideIndex", 0)), app::ThemeUtil::getColor("settings_page_nav_select_text"));
        EXPECT_EQ(findItem(entry("guideIndex", 2), "indexTitle")->property("text"), "录音类型");
        // Screenshots are saved only on the "/settings" run, so each screenshot name is written
        // once.
        if (route == "/settings") saveScreenshotInBothThemes(w().view(), "user_guide");

        // A tap on "录音类型" brings its heading to the top of the guide's visible area.
        QQuickItem* scroller = w().find("guideColumn");
        QQuickItem* heading = w().find("guideHeading2");
        w().clickItem(entry("guideIndex", 2));
        // The wait passes when the heading's top matches the scroller's top to within 0.5 px;
        // currentSection is then the integer 2.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return std::abs(QuickWindow::box(heading).top() - QuickWindow::box(scroller).top()) < 0.5; }, kWait));
        EXPECT_EQ(guide->property("currentSection"), 2);
        EXPECT_EQ(titleColour(entry("guideIndex", 2)), app::ThemeUtil::getColor("settings_page_nav_select_text"));
        if (route == "/settings") saveScreenshot(w().view(), "user_guide_last_section_light");
        // Scrolling back to the top marks the first section again.
        scroller->setProperty("contentY", 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return guide->property("currentSection") == 0; }, kWait));

        w().clickItem(w().find("guideClose"));
        // The loop waits until the guide item is gone, so the next route starts without a guide
        // already open.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w().find("userGuide"); }, kWait));
    }
}

TEST_F(SettingsScreen, FeedbackIsTypedCheckedAndSentByClicks) {
    open();
    w().clickItem(w().find("feedbackLink"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w().find("feedbackDialog"); }, kWait));
    settle();
    QQuickItem* dialog = w().find("feedbackDialog");
    // The dialog is expected to be 408 px wide with a radius of 8.
    EXPECT_EQ(dialog->width(), 408);
    EXPECT_EQ(dialog->property("radius"), 8);
    saveScreenshotInBothThemes(w().view(), "feedback_empty");

    // feedbackType2 selects the type that is later sent as suggestType "产品建议".
    w().clickItem(w().find("feedbackType2"));
    QQuickItem* content = w().find("contentInput");
    QQuickItem* contact = w().find("contactInput");
    w().clickItem(content);
    type("Export stops at 99%");
    // After the click and typing, the content field reports focused and shows its focusShadow.
    EXPECT_TRUE(w().find("contentField")->property("focused").toBool());
    EXPECT_TRUE(findItem(w().find("contentField"), "focusShadow")->isVisible());
    w().clickItem(contact);
    // "abc" is not accepted as a contact. Submitting it must show the toast "请输入正确的联系方式" and send
    // nothing to the fake cloud.
    type("abc");
    saveScreenshotInBothThemes(w().view(), "feedback_filled");
    w().clickItem(w().find("feedbackSubmit"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w().find("toast"); }, kWait));
    EXPECT_EQ(w().find("toast")->property("text"), "请输入正确的联系方式");
    saveScreenshot(w().view(), "feedback_error_light");
    EXPECT_TRUE(cloud.feedbacks().isEmpty());

    // Corrected and sent with Enter from the contact field: the dialog closes.
    contact->setProperty("text", "12345");
    contact->forceActiveFocus();
    QTest::keyClick(&w().view(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w().find("feedbackDialog"); }, kWait));
    ASSERT_EQ(cloud.feedbacks().size(), 1);
    // The single feedback carries the typed content, the chosen type and the contact under the
    // "qq" key.
    EXPECT_EQ(cloud.feedbacks().first()["content"], "Export stops at 99%");
    EXPECT_EQ(cloud.feedbacks().first()["suggestType"], "产品建议");
    EXPECT_EQ(cloud.feedbacks().first()["qq"], "12345");
}

// The feedback text takes Tab as a character; Ctrl+Tab moves on to the contact field and
// Shift+Tab comes back.
TEST_F(SettingsScreen, TabIsTypedIntoTheFeedbackTextAndCtrlTabMovesOn) {
    open();
    w().clickItem(w().find("feedbackLink"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w().find("feedbackDialog"); }, kWait));
    settle();
    QQuickItem* content = w().find("contentInput");
    QQuickItem* contact = w().find("contactInput");
    w().clickItem(content);
    type("a");
    // A plain Tab is inserted as a character: "a", Tab, "b" gives "a\tb", and focus stays in the
    // field.
    QTest::keyClick(&w().view(), Qt::Key_Tab);
    type("b");
    EXPECT_EQ(content->property("text").toString(), "a\tb");
    EXPECT_TRUE(content->hasActiveFocus());
    QTest::keyClick(&w().view(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(contact->hasActiveFocus());
    // Shift+Tab arrives as Key_Backtab with the Shift modifier. The unchanged text afterwards
    // shows that neither focus move inserted a character.
    QTest::keyClick(&w().view(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(content->hasActiveFocus());
    EXPECT_EQ(content->property("text").toString(), "a\tb");
}

TEST_F(SettingsScreen, AgreementLinksOpenTheViewerWithTheirTitles) {
    open();
    const QList<std::pair<QString, QString>> links = {
        {"serviceAgreementLink", "服务协议"}, {"privacyAgreementLink", "隐私协议"}, {"openSourceLink", "开源软件申明"}};
    // The index jumps to the last section first, so the agreement links are scrolled into view
    // before they are clicked.
    w().clickItem(findItem(w().find("settingsIndex"), "indexEntry5"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !logic().state()->scrollingToSection(); }, kWait));
    for (const auto& [name, title] : links) {
        SCOPED_TRACE(name.toStdString());
        w().clickItem(w().find(name));
        // Each link must open the viewer with its own title and show policyContent before the
        // close button is clicked. The next link is only tried once the viewer is gone.
        ASSERT_TRUE(QTest::qWaitFor([&] { return w().find("policyTitle"); }, kWait));
        EXPECT_EQ(w().find("policyTitle")->property("text"), title);
        // The viewer shows the fetched text before it is closed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return w().find("policyContent") && w().find("policyContent")->isVisible(); },
                                    kWait));
        w().clickItem(w().find("policyClose"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w().find("policyTitle"); }, kWait));
    }
    // Over the whole loop, the open-source agreement text is requested from the fake cloud exactly
    // once.
    EXPECT_EQ(cloud.requestsTo("/Korvane/v1/introduction/info/pc-opensource-agreement").size(), 1);
}

TEST_F(SettingsScreen, LogoutByClicksEndsOnTheLoginScreen) {
    // signInAndSave is used instead of the plain sign-in that SetUp performs, so there is saved
    // state for logout to clear.
    signInAndSave();
    open();
    w().clickItem(w().find("logoutButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w().find("logoutConfirm"); }, kWait));
    settle();
    // Confirming must route to "/auth", then clear the stored userId and leave the "session"
    // secret empty or absent.
    w().clickItem(w().find("logoutConfirm"));
    ASSERT_TRUE(QTest::qWaitFor([] { return AppRouter::instance()->current() == "/auth"; }, kWait));
    ASSERT_TRUE(QTest::qWaitFor([] { return app::PrefUtil::getString("userId") == QString(); }, kWait));
    EXPECT_TRUE(await(app::SecretStore::instance()->read("session")).value_or(QString()).isEmpty());
    // The fixture's aborts counter must read exactly 1 after the logout.
    EXPECT_EQ(aborts, 1);
}

}  // namespace
