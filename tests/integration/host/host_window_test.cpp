// The host with the real library inside, offscreen.
#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "app_delegate.h"
#include "build_settings.h"
#include "host_texts.h"
#include "main_window.h"
#include "temp_home.h"

using testing_support::waitUntil;

namespace {

// The library starts once per process, as in the program: one window for all the tests here,
// whichever order they run in.
struct Running : ::testing::Test {
    static inline std::unique_ptr<host::AppDelegate> delegatePtr;
    static inline std::unique_ptr<host::MainWindow> windowPtr;
    static inline QString loadError;
    host::AppDelegate& delegate = *delegatePtr;
    host::MainWindow& window = *windowPtr;

    static void SetUpTestSuite() {
        delegatePtr = std::make_unique<host::AppDelegate>();
        windowPtr = std::make_unique<host::MainWindow>();
        delegatePtr->setMainWindow(windowPtr.get());
        if (windowPtr->awakeFromNib(delegatePtr.get(), QString(qgetenv("TALLIVOX_BIN_DIR")) + "/libApp.so", &loadError))
            delegatePtr->applicationDidFinishLaunching();
        else if (loadError.isEmpty())
            loadError = QStringLiteral("the window did not load");
    }
    static void TearDownTestSuite() {
        windowPtr.reset();
        delegatePtr.reset();
    }
    void SetUp() override { ASSERT_TRUE(loadError.isEmpty()) << qPrintable(loadError); }
    QQuickItem* routeStack() { return window.window()->findChild<QQuickItem*>("routeStack"); }
    QString shownRoute() {
        QQuickItem* stack = routeStack();
        if (!stack) return {};
        auto* page = stack->property("currentItem").value<QQuickItem*>();
        return page ? page->property("routeName").toString() : QString();
    }
};

// With TALLIVOX_SCREENSHOTS set, saves the window there as <name>.png for a look.
void screenshot(QQuickWindow* w, const QString& name) {
    if (const QString folder = qEnvironmentVariable("TALLIVOX_SCREENSHOTS"); !folder.isEmpty()) {
        QDir().mkpath(folder);
        w->grabWindow().save(folder + "/" + name + ".png");
    }
}

QString textOf(QObject* root, const char* name) {
    QObject* o = root->findChild<QObject*>(name);
    return o ? o->property("text").toString() : QString();
}

}  // namespace

TEST_F(Running, OpensCentredRunsTheLibraryAndKeepsItsDefaultMenu) {
    QQuickWindow* w = window.window();
    EXPECT_EQ(w->minimumSize(), QSize(1100, 700));
    EXPECT_EQ(w->size(), QSize(1100, 700));
    QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_NEAR(w->geometry().center().x(), area.center().x(), 2);
    EXPECT_NEAR(w->geometry().center().y(), area.center().y(), 2);

    // The library configured the host (English on this C locale) and showed the login route.
    ASSERT_TRUE(waitUntil([&] { return shownRoute() == "/auth"; }, 10000));
    EXPECT_EQ(host::HostTexts::current().menuAbout, "About Us");
    // The menu keeps the host's own titles; its items show them once it opens.
    QObject* menu = w->findChild<QObject*>("applicationMenu");
    ASSERT_NE(menu, nullptr);
    QMetaObject::invokeMethod(menu, "open");
    ASSERT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); }));
    EXPECT_EQ(textOf(w, "menuAboutItem"), "关于我们");
    EXPECT_EQ(textOf(w, "menuExitItem"), "退出");
    QMetaObject::invokeMethod(menu, "close");

    // Closing only hides the window.
    w->close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(w->isVisible());
    delegate.showMainWindow();
    EXPECT_TRUE(w->isVisible());
}

TEST_F(Running, AboutBuildsANewPanelFromTheDeliveredTexts) {
    ASSERT_TRUE(waitUntil([&] { return host::HostTexts::current().menuAbout == "About Us"; }, 10000));
    host::HostTexts::current().applicationName = "<b>Tallivox</b>";
    std::vector<QObject*> panels;
    QObject scope;  // ends the connection with the test
    QObject::connect(&delegate, &host::AppDelegate::aboutPanelShown, &scope, [&](QObject* p) { panels.push_back(p); });
    delegate.showAbout();
    delegate.showAbout();
    ASSERT_EQ(panels.size(), 2u);
    EXPECT_NE(panels[0], panels[1]);
    EXPECT_EQ(textOf(panels[0], "nameLine"), "<b>Tallivox</b>");
    EXPECT_EQ(panels[0]->findChild<QObject*>("nameLine")->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_EQ(textOf(panels[0], "versionLine"), QString("Version ") + build_settings::kVersion);
    EXPECT_EQ(textOf(panels[0], "smallPrintLine"), build_settings::kCopyrightTip);

    QPointer<QObject> first(panels[0]), second(panels[1]);
    qobject_cast<QQuickWindow*>(panels[0])->close();
    EXPECT_TRUE(waitUntil([&] { return first.isNull(); }));
    qobject_cast<QQuickWindow*>(panels[1])->close();
    EXPECT_TRUE(waitUntil([&] { return second.isNull(); }));
}

TEST_F(Running, EscapeClosesTheAboutPanel) {
    QObject* panel = nullptr;
    {
        QObject scope;
        QObject::connect(&delegate, &host::AppDelegate::aboutPanelShown, &scope, [&](QObject* p) { panel = p; });
        delegate.showAbout();
    }
    auto* window = qobject_cast<QQuickWindow*>(panel);
    ASSERT_TRUE(window);
    ASSERT_TRUE(waitUntil([&] { return window->activeFocusItem() != nullptr; }));
    QPointer<QObject> alive(panel);
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return alive.isNull(); }));
}

// The menu's title is marked only while its menu is open: however the menu closes (Escape with the
// pointer still on the title, a second click on the title, a click outside, a chosen item), the
// title is plain again and the next click on it opens the menu.
TEST_F(Running, TheMenuTitleIsMarkedOnlyWhileItsMenuIsOpen) {
    QQuickWindow* w = window.window();
    ASSERT_TRUE(waitUntil([&] { return shownRoute() == "/auth"; }, 10000));
    auto* menuBar = w->property("menuBar").value<QQuickItem*>();
    QObject* menu = w->findChild<QObject*>("applicationMenu");
    ASSERT_TRUE(menuBar && menu);
    QQuickItem* title = nullptr;
    ASSERT_TRUE(QMetaObject::invokeMethod(menuBar, "itemAt", Q_RETURN_ARG(QQuickItem*, title), Q_ARG(int, 0)));
    ASSERT_TRUE(title);
    // The window a person works in is the active one (the About panels of other tests took it).
    w->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    const auto centre = [](const QQuickItem* item) {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    };
    const auto isOpen = [&] { return menu->property("opened").toBool(); };
    const auto isClosed = [&] { return !menu->property("visible").toBool(); };
    const auto marked = [&] { return title->property("highlighted").toBool(); };
    // The About panels a chosen item opens go at the end of the case.
    std::vector<QPointer<QObject>> panels;
    QObject scope;
    QObject::connect(&delegate, &host::AppDelegate::aboutPanelShown, &scope,
                     [&](QObject* p) { panels.emplace_back(p); });

    struct Case {
        const char* name;
        std::function<void()> close;
    } cases[] = {
        {"Escape", [&] { QTest::keyClick(w, Qt::Key_Escape); }},
        {"the title clicked again", [&] { QTest::mouseClick(w, Qt::LeftButton, {}, centre(title)); }},
        {"a click outside", [&] { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2)); }},
        {"the About item",
         [&] {
             auto* about = w->findChild<QQuickItem*>("menuAboutItem");
             ASSERT_TRUE(about);
             QTest::mouseMove(w, centre(about));
             QTest::mouseClick(w, Qt::LeftButton, {}, centre(about));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opened by a click, as a person opens it; the pointer stays on the title.
        QTest::mouseMove(w, centre(title));
        QTest::mouseClick(w, Qt::LeftButton, {}, centre(title));
        ASSERT_TRUE(waitUntil(isOpen)) << "the title's click did not open the menu";
        EXPECT_TRUE(marked());
        c.close();
        ASSERT_TRUE(waitUntil(isClosed));
        EXPECT_FALSE(marked()) << "the title stays marked";
        screenshot(w, "host_menu_closed_by_" + QString(c.name).replace(' ', '_'));
        for (const QPointer<QObject>& panel : panels)
            if (panel) qobject_cast<QQuickWindow*>(panel.data())->close();
        panels.clear();
    }
    // After all of that, a click still opens the menu.
    QTest::mouseMove(w, centre(title));
    QTest::mouseClick(w, Qt::LeftButton, {}, centre(title));
    EXPECT_TRUE(waitUntil(isOpen)) << "the title's click did not open the menu";
    QMetaObject::invokeMethod(menu, "close");
    EXPECT_TRUE(waitUntil(isClosed));
}

// A snackbar (the developer page's notice) spans the top of the library's content, 10 px in, below
// the window's menu bar rather than over it.
TEST_F(Running, ASnackbarLiesBelowTheMenuBar) {
    QQuickWindow* w = window.window();
    ASSERT_TRUE(waitUntil([&] { return shownRoute() == "/auth"; }, 10000));
    auto* menuBar = w->property("menuBar").value<QQuickItem*>();
    auto* content = w->property("appContent").value<QQuickItem*>();
    ASSERT_TRUE(menuBar && content);
    QObject* bridge = w->findChild<QObject*>("overlayBridge");
    ASSERT_TRUE(bridge);
    ASSERT_TRUE(QMetaObject::invokeMethod(bridge, "snackbarRequested", Q_ARG(QString, "错误"),
                                          Q_ARG(QString, "串口路径不能为空"), Q_ARG(int, 1000)));
    QQuickItem* bar = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (bar = w->findChild<QQuickItem*>("snackbar")) && bar->isVisible(); }));
    const auto box = [](const QQuickItem* item) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    };
    const QRectF menu = box(menuBar), area = box(content), shown = box(bar);
    ASSERT_GT(menu.height(), 0);
    EXPECT_EQ(area.top(), menu.bottom());
    EXPECT_EQ(shown, QRectF(area.left() + 10, area.top() + 10, area.width() - 20, bar->height()));
    screenshot(w, "host_snackbar_below_menu");
    QPointer<QQuickItem> alive(bar);
    EXPECT_TRUE(waitUntil([&] { return alive.isNull() || !alive->isVisible(); }, 5000));
}

TEST_F(Running, ExitItemEndsTheProgramThroughTheLibrary) {
    ASSERT_TRUE(waitUntil([&] { return shownRoute() == "/auth"; }, 10000));
    QEventLoop loop;
    QTimer::singleShot(10000, &loop, [&] { loop.exit(99); });
    delegate.openExit();
    EXPECT_EQ(loop.exec(), 0);
}
