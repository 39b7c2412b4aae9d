// The route stack in the real root view: a leaving page keeps its controllers until it is gone.
// (The project list's controller is shared for the process, so a route-scoped one is used.)
#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>
#include <functional>

#include "../kit/quick_fixture.h"
#include "pages/settings/settings_logic.h"
#include "router/app_router.h"
#include "store/registry.h"

using app::AppRouter;
using app::Registry;
using app::SettingsLogic;
using kit_testing::QuickWindow;

namespace {

// Collects the QML engine's warnings (a binding that reaches a deleted object reports a
// TypeError).
QStringList warnings;
void collect(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg) warnings << message;
}

TEST(RouteLifetime, ALeavingPageKeepsItsControllersUntilItIsGone) {
    struct Case {
        const char* name;
        std::function<void(AppRouter*)> leave;
    };
    const Case cases[] = {
        {"pop", [](AppRouter* r) { r->pop(); }},
        {"replace", [](AppRouter* r) { r->replace("/development"); }},
        {"replaceAll", [](AppRouter* r) { r->replaceAll("/auth"); }},
    };
    QuickWindow w;
    ASSERT_TRUE(w.load("import Tallivox\nMain {}"));
    QQuickItem* stack = w.find("routeStack");
    ASSERT_TRUE(stack);
    AppRouter* router = AppRouter::instance();
    const auto settled = [&] { return !stack->property("busy").toBool(); };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        router->replaceAll("/home");
        router->push("/settings", QVariantList{3});
        ASSERT_TRUE(QTest::qWaitFor(settled, 5000));
        QPointer<QQuickItem> page = stack->property("currentItem").value<QQuickItem*>();
        QPointer<SettingsLogic> logic = Registry::find<SettingsLogic>().get();
        QPointer<QObject> state = logic ? logic->state() : nullptr;
        ASSERT_TRUE(page && logic && state);
        EXPECT_EQ(page->property("logic").value<QObject*>(), logic.data());
        EXPECT_EQ(page->property("pageState").value<QObject*>(), state.data());

        warnings.clear();
        QtMessageHandler previous = qInstallMessageHandler(collect);
        c.leave(router);
        // Closed at once (its hooks go), but alive while the leaving page still exists: pages
        // change without a transition, and the page left the stack but is deleted later.
        EXPECT_FALSE(Registry::isRegistered<SettingsLogic>());
        EXPECT_NE(stack->property("currentItem").value<QQuickItem*>(), page.data());
        ASSERT_TRUE(page && logic && state);
        EXPECT_EQ(page->property("logic").value<QObject*>(), logic.data());
        EXPECT_EQ(page->property("pageState").value<QObject*>(), state.data());
        // Destroyed only once the page is gone.
        EXPECT_TRUE(QTest::qWaitFor([&] { return page.isNull(); }, 5000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return logic.isNull() && state.isNull(); }, 5000));
        qInstallMessageHandler(previous);
        EXPECT_TRUE(warnings.isEmpty()) << qPrintable(warnings.join('\n'));
    }
}

}  // namespace
