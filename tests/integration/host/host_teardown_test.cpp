// The host's window at exit with the real library inside: the library's interface goes before the
// controllers it binds to, and nothing the library registered outlives the window. Its own program:
// the library starts once per process.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <memory>

#include "app_delegate.h"
#include "main_window.h"
#include "pages/auth/auth_logic.h"
#include "router/app_router.h"
#include "scale_controller.h"
#include "services/session_event_bus.h"
#include "store/device_state.h"
#include "store/registry.h"
#include "temp_home.h"

using testing_support::waitUntil;

TEST(HostTeardown, TheInterfaceGoesFirstThenTheRoutesControllersThenThePermanentOnes) {
    auto delegate = std::make_unique<host::AppDelegate>();
    auto window = std::make_unique<host::MainWindow>();
    delegate->setMainWindow(window.get());
    QString error;
    // The library is loaded from TALLIVOX_BIN_DIR, and on failure the message it wrote is printed
    // before the test stops.
    ASSERT_TRUE(window->awakeFromNib(delegate.get(), QString(qgetenv("TALLIVOX_BIN_DIR")) + "/libApp.so", &error))
        << error.toStdString();
    delegate->applicationDidFinishLaunching();

    QQuickItem* page = nullptr;
    // Waits up to 10 s for the route stack's current page to be "/auth", so the page and its
    // controller exist before they are watched.
    ASSERT_TRUE(waitUntil(
        [&] {
            auto* stack = window->window()->findChild<QQuickItem*>("routeStack");
            page = stack ? stack->property("currentItem").value<QQuickItem*>() : nullptr;
            return page && page->property("routeName").toString() == "/auth";
        },
        10000));

    // What goes, in the order it goes.
    QStringList gone;
    const auto watch = [&gone](QObject* object, const QString& name) {
        // An ASSERT inside this lambda leaves only the lambda, but it still marks the test as
        // failed.
        ASSERT_TRUE(object) << name.toStdString();
        QObject::connect(object, &QObject::destroyed, [&gone, name] { gone << name; });
    };
    watch(page, "page");
    watch(app::Registry::find<app::AuthLogic>().get(), "route controller");
    watch(app::Registry::find<app::ScaleController>().get(), "permanent controller");
    // A QPointer lets the window's deletion be checked after reset without holding a dangling
    // pointer.
    QPointer<QQuickWindow> shown = window->window();

    // Only the host window is released here; the delegate lives on until the end, so everything
    // destroyed here was ended by the window itself.
    window.reset();
    EXPECT_EQ(gone, QStringList({"page", "route controller", "permanent controller"}));
    // Once the window is gone, the router's stack and every registration checked below have to be
    // empty.
    EXPECT_TRUE(app::AppRouter::instance()->stack().isEmpty());
    EXPECT_FALSE(app::Registry::isRegistered<app::AuthLogic>());
    EXPECT_FALSE(app::Registry::isRegistered<app::ScaleController>());
    EXPECT_FALSE(app::Registry::isRegistered<app::SessionEventBus>());
    EXPECT_FALSE(app::Registry::isRegistered<app::DeviceState>());
    EXPECT_TRUE(shown.isNull());
    delegate.reset();
}
