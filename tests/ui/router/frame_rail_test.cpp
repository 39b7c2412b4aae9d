// The common frame in the real root view: rail entries navigate by tap and key and mark the
// current route, locked routes dim the rail and refuse its taps, keys and hover, sign-in routes
// show no rail, and every route's controller gets the route's arguments.
#include <gtest/gtest.h>

#include <QTest>
#include <cmath>
#include <functional>

#include "../kit/quick_fixture.h"
#include "fake_host.h"
#include "pages/page_logic.h"
#include "pages/record_transcribe/record_transcribe_logic.h"
#include "router/app_frame.h"
#include "router/app_pages.h"
#include "router/app_router.h"
#include "store_fixture.h"
#include "utils/native_application_util.h"
#include "utils/project_file_util.h"
#include "utils/theme_util.h"

using app::AppRouter;
using app::RailEntry;
using kit_testing::QuickWindow;

namespace {

QString iconName(RailEntry entry) { return QString("navIcon%1").arg(int(entry)); }

// The recording screens start a recording of a stored project, so the fixture has a store.
struct FrameRail : store_test::StoreTest {
    FakeHost host;  // the recording routes talk to the host when they come and go
    QuickWindow w;
    AppRouter* router = AppRouter::instance();
    void SetUp() override {
        StoreTest::SetUp();
        ASSERT_TRUE(w.load("import Tallivox\nMain {}"));
    }
    void TearDown() override {
        router->replaceAll("/auth");
        rendered();
        StoreTest::TearDown();
    }
    // A recording route gets a new project as a home card would make it; others what is given.
    QVariant argumentsFor(const QString& route, const QVariant& arguments) {
        if (!route.startsWith("/record")) return arguments;
        const app::ProjectInfo p = app::ProjectFileUtil::initProjectInfo("transcribe", "media", QString("cn"));
        return QVariantList{QVariant::fromValue<qlonglong>(p.id), false, "media"};
    }
    void go(const QString& route, const QVariant& arguments = {}) {
        router->replaceAll(route, argumentsFor(route, arguments));
        rendered();
    }
    // Lets the frame follow the route and lay itself out, as a shown frame would be.
    void rendered() {
        QTest::qWait(0);
        w.view().grabWindow();
    }
    QQuickItem* icon(RailEntry entry) { return w.find(iconName(entry)); }
    std::string picture(RailEntry entry) {
        return kit_testing::findItem(icon(entry), "navIconPicture")->property("path").toString().toStdString();
    }
    void press(RailEntry entry, Qt::Key key) {
        icon(entry)->forceActiveFocus();
        QTest::keyClick(&w.view(), key);
    }
};

}  // namespace

TEST_F(FrameRail, EachEntryReplacesTheRouteByItsOwnOnTapAndKey) {
    struct Case {
        RailEntry entry;
        const char* route;
        Qt::Key key;  // Qt::Key_unknown: a tap
    };
    const Case cases[] = {
        {RailEntry::Files, "/file", Qt::Key_unknown},       {RailEntry::Settings, "/settings", Qt::Key_unknown},
        {RailEntry::Record, "/home", Qt::Key_unknown},      {RailEntry::Files, "/file", Qt::Key_Space},
        {RailEntry::Settings, "/settings", Qt::Key_Return},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        go("/home");
        router->push("/development");  // a tap replaces the route on top, it does not push
        rendered();
        if (c.key == Qt::Key_unknown)
            w.clickItem(icon(c.entry));
        else
            press(c.entry, c.key);
        // The Files entry opens its route once the list has loaded.
        EXPECT_TRUE(QTest::qWaitFor([&] { return router->current() == c.route; }, 3000));
        EXPECT_EQ(router->stack(), (QStringList{"/home", c.route}));
    }
    // Also when the route is current already: the page is made again.
    go("/settings");
    QObject* before = w.find("routeStack")->property("currentItem").value<QObject*>();
    w.clickItem(icon(RailEntry::Settings));
    rendered();
    EXPECT_EQ(router->current(), "/settings");
    EXPECT_NE(w.find("routeStack")->property("currentItem").value<QObject*>(), before);
}

TEST_F(FrameRail, TheCurrentRoutesEntryIsMarkedAndOthersFollowThePointer) {
    const std::pair<const char*, RailEntry> cases[] = {
        {"/home", RailEntry::Record}, {"/file", RailEntry::Files}, {"/settings", RailEntry::Settings}};
    const std::pair<RailEntry, std::string> icons[] = {
        {RailEntry::Record, "home"}, {RailEntry::Files, "file"}, {RailEntry::Settings, "settings"}};
    for (const auto& [route, marked] : cases) {
        SCOPED_TRACE(route);
        go(route);
        for (const auto& [entry, name] : icons)
            EXPECT_EQ(picture(entry), "assets/icons/navigation/" + name + (entry == marked ? "_y.svg" : ".svg"));
        EXPECT_EQ(picture(RailEntry::Device), "assets/icons/navigation/device.svg");
    }
    w.moveMouse(QuickWindow::box(icon(RailEntry::Files)).center());
    EXPECT_EQ(picture(RailEntry::Files), "assets/icons/navigation/file_hover.svg");
    w.moveMouse(QuickWindow::box(icon(RailEntry::Settings)).center());
    EXPECT_EQ(picture(RailEntry::Settings), "assets/icons/navigation/settings_hover_y.svg");
    EXPECT_EQ(picture(RailEntry::Files), "assets/icons/navigation/file.svg");
    w.moveMouse({600, 400});
}

TEST_F(FrameRail, LockedRoutesDimTheRailAndRefuseItsTapsKeysAndHover) {
    const std::pair<const char*, RailEntry> cases[] = {{"/recordTranscribe", RailEntry::Record},
                                                       {"/recordTranslation", RailEntry::Record},
                                                       {"/detailTranscribe", RailEntry::Files},
                                                       {"/detailTranslation", RailEntry::Files}};
    for (const auto& [route, marked] : cases) {
        SCOPED_TRACE(route);
        go(route);
        EXPECT_TRUE(w.find("railDim")->isVisible());
        EXPECT_TRUE(w.find("frameDim")->isVisible());
        EXPECT_TRUE(picture(marked).ends_with("_y.svg"));
        w.clickItem(icon(RailEntry::Settings));
        press(RailEntry::Files, Qt::Key_Space);
        w.moveMouse(QuickWindow::box(icon(RailEntry::Settings)).center());
        EXPECT_EQ(picture(RailEntry::Settings), "assets/icons/navigation/settings.svg");
        w.moveMouse({600, 400});
        EXPECT_EQ(router->current(), route);
    }
    w.view().grabWindow().save("frame_rail_locked.png");
    // Unlocked again on a free route: the same tap navigates.
    go("/home");
    EXPECT_FALSE(w.find("railDim")->isVisible());
    w.clickItem(icon(RailEntry::Settings));
    EXPECT_EQ(router->current(), "/settings");
    w.view().grabWindow().save("frame_rail_settings.png");
    app::ThemeUtil::applyThemeMode(2);
    go("/detailTranscribe");
    w.view().grabWindow().save("frame_rail_locked_dark.png");
    app::ThemeUtil::applyThemeMode(1);
}

// The dimming of a locked route shows on the top strip, the panel's margins, behind the panel's
// rounded corners and on the rail, and not on the page, in both themes.
TEST_F(FrameRail, TheDimmingShowsAroundThePanelAndNotOnThePage) {
    struct Spot {
        const char* where;
        QPoint at;
        bool dimmed;
    };
    const Spot spots[] = {
        {"strip over the rail", {36, 4}, true},
        {"strip over the panel", {600, 4}, true},
        {"right margin", {1096, 350}, true},
        {"bottom margin", {600, 696}, true},
        {"outside the panel's top left corner", {72, 8}, true},
        {"outside the panel's bottom right corner", {1091, 691}, true},
        {"rail", {36, 400}, true},
        {"page", {600, 30}, false},
        {"page by its corner", {84, 20}, false},
    };
    for (const int theme : {1, 2}) {
        SCOPED_TRACE(theme);
        app::ThemeUtil::applyThemeMode(theme);
        go("/detailTranscribe");
        const QImage picture = w.view().grabWindow();
        const QColor dim = app::AppFrame::dimColor(), primary = app::ThemeUtil::primaryColor();
        const double a = dim.alphaF();
        const auto blend = [&](int over, int under) { return int(std::lround(over * a + under * (1 - a))); };
        const QColor dimmed(blend(dim.red(), primary.red()), blend(dim.green(), primary.green()),
                            blend(dim.blue(), primary.blue()));
        const QColor page = app::ThemeUtil::getColor("white");
        for (const Spot& spot : spots) {
            SCOPED_TRACE(spot.where);
            const QColor seen = picture.pixelColor(spot.at);
            const QColor wanted = spot.dimmed ? dimmed : page;
            EXPECT_LE(std::abs(seen.red() - wanted.red()), 2) << seen.name().toStdString();
            EXPECT_LE(std::abs(seen.green() - wanted.green()), 2) << seen.name().toStdString();
            EXPECT_LE(std::abs(seen.blue() - wanted.blue()), 2) << seen.name().toStdString();
        }
    }
    app::ThemeUtil::applyThemeMode(1);
}

// A dimmed rail takes no hover: resting the pointer on an icon shows no tooltip there, as it does
// on a free route.
TEST_F(FrameRail, ALockedRailShowsNoTooltip) {
    const std::pair<const char*, bool> cases[] = {
        {"/home", true}, {"/detailTranscribe", false}, {"/recordTranscribe", false}};
    for (const auto& [route, shows] : cases) {
        SCOPED_TRACE(route);
        go(route);
        for (RailEntry entry : {RailEntry::Record, RailEntry::Settings}) {
            QQuickItem* tooltip = icon(entry)->parentItem()->parentItem();
            ASSERT_TRUE(tooltip->property("bubbleShown").isValid());
            w.moveMouse({600, 400});
            w.moveMouse(QuickWindow::box(icon(entry)).center() - QPointF(0, 8));
            // The bubble comes 500 ms after the pointer rests; a dimmed rail has none by twice that.
            const bool shown =
                QTest::qWaitFor([&] { return tooltip->property("bubbleShown").toBool(); }, shows ? 5000 : 1000);
            EXPECT_EQ(shown, shows);
            w.screenshot(QString("frame_rail_tooltip_%1_%2").arg(QString(route).mid(1)).arg(int(entry)));
        }
        w.moveMouse({600, 400});
    }
}

TEST_F(FrameRail, SignInRoutesShowNoRailAndNoTopStrip) {
    for (const char* route : {"/auth", "/register"}) {
        SCOPED_TRACE(route);
        go(route);
        EXPECT_FALSE(w.find("rail")->isVisible());
        EXPECT_EQ(w.find("windowsBar")->height(), 0);
        EXPECT_EQ(QuickWindow::box(w.find("framePanel")), QRectF(0, 0, 1100, 700));
    }
    go("/home");
    EXPECT_TRUE(w.find("rail")->isVisible());
    EXPECT_EQ(w.find("rail")->width(), 72);
    EXPECT_EQ(w.find("windowsBar")->height(), 8);
    // The content panel: right of the rail, under the strip, 8 px from the right and bottom edges.
    EXPECT_EQ(QuickWindow::box(w.find("framePanel")), QRectF(72, 8, 1100 - 72 - 8, 700 - 8 - 8));
}

TEST_F(FrameRail, EveryRoutesControllerGetsTheRoutesArguments) {
    for (const app::AppRoute& route : app::AppPages::routes()) {
        SCOPED_TRACE(route.name.toStdString());
        const QVariant arguments = argumentsFor(route.name, QVariantList{route.name, 7});
        router->replaceAll(route.name, arguments);
        rendered();
        auto* page = w.find("routeStack")->property("currentItem").value<QQuickItem*>();
        ASSERT_TRUE(page);
        auto* logic = page->property("logic").value<app::PageLogic*>();
        ASSERT_TRUE(logic);
        EXPECT_EQ(logic->routeArguments(), arguments);
        EXPECT_EQ(logic->pageState().routeName(), route.name);
    }
}

TEST_F(FrameRail, LeavingARecordingRouteClosesItsControllerAndClearsItsExitHook) {
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"replace", [this] { router->replace("/home"); }},
        {"replaceAll", [this] { router->replaceAll("/file"); }},
        {"pop", [this] { router->pop(); }},
    };
    for (const auto& [name, leave] : cases) {
        SCOPED_TRACE(name);
        router->replaceAll("/home");
        router->push("/recordTranscribe", argumentsFor("/recordTranscribe", {}));
        ASSERT_TRUE(app::NativeApplicationUtil::hasBeforeExitHook());
        leave();
        EXPECT_FALSE(app::Registry::isRegistered<app::RecordTranscribeLogic>());
        EXPECT_FALSE(app::NativeApplicationUtil::hasBeforeExitHook());
        rendered();
    }
}
