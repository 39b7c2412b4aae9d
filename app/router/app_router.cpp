/*
 * Keeps a stack of entries, each holding a route's name, arguments, registered controllers and the
 * page the view made for it. go() and pop() change the stack, release() unregisters the
 * controllers of entries that left, and announce() tells the StackView through navigated and
 * currentChanged. A leaving entry's controllers stay alive through its page's destroyed signal and
 * a queued call after it. preload() warms each route's page type once per engine.
 */
#include "app_router.h"

#include <QCoreApplication>
#include <QQmlComponent>

#include "app_pages.h"
#include "utils/log_util.h"

namespace app {

AppRouter::AppRouter() : routes_(AppPages::routes()) {}

AppRouter* AppRouter::instance() {
    static AppRouter* router = new AppRouter;  // lives for the process
    return router;
}

// CppOwnership keeps the QML engine from deleting the process-wide instance; the engine is kept
// for preload().
AppRouter* AppRouter::create(QQmlEngine* engine, QJSEngine*) {
    QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
    instance()->engine_ = engine;
    return instance();
}

QStringList AppRouter::stack() const {
    QStringList names;
    for (const Entry& e : stack_) names << e.name;
    return names;
}

QUrl AppRouter::currentPage() const {
    const AppRoute* route = stack_.empty() ? nullptr : AppPages::find(routes_, stack_.back().name);
    return route ? AppPages::pageUrl(route->page) : QUrl();
}

void AppRouter::preload(const QStringList& names) {
    if (!engine_) return;
    for (const QString& name : names) {
        const AppRoute* route = AppPages::find(routes_, name);
        // Unknown names are skipped, and a route is loaded again only into an engine it was not
        // yet loaded into.
        if (!route || preloaded_.value(name) == engine_) continue;
        preloaded_.insert(name, engine_);
        // The engine keeps the loaded type, and the view's own component for the page finds it
        // there: this one goes once the loading is over.
        auto* component =
            new QQmlComponent(engine_, AppPages::pageUrl(route->page), QQmlComponent::Asynchronous, engine_);
        const auto done = [component] {
            if (!component->isLoading()) component->deleteLater();
        };
        connect(component, &QQmlComponent::statusChanged, component, done);
        // Also run once at once, for a component that is no longer loading when made and so may
        // never report a status change.
        done();
    }
}

PageLogic* AppRouter::pageLogic(const Entry& entry) const {
    return entry.controllers.empty() ? nullptr : qobject_cast<PageLogic*>(entry.controllers.front().instance.get());
}

QVariantMap AppRouter::currentPageProperties() const {
    return stack_.empty() ? QVariantMap() : AppPages::pageProperties(pageLogic(stack_.back()));
}

void AppRouter::pageShown(QObject* page) {
    if (!stack_.empty()) stack_.back().page = page;
}

bool AppRouter::go(Operation op, const QString& name, const QVariant& arguments) {
    const AppRoute* route = AppPages::find(routes_, name);
    if (!route) {
        LogUtil::warning("router", "unknown route: " + name);
        return false;
    }
    std::vector<Entry> leaving;
    // Replace on an empty stack only adds, like Push.
    if (op == Operation::Replace && !stack_.empty()) {
        leaving.push_back(std::move(stack_.back()));
        stack_.pop_back();
    }
    if (op == Operation::ReplaceAll) leaving = std::exchange(stack_, {});
    Entry entry{name, arguments, {}, {}};
    // Controllers are put before the leaving ones are released: put returns the instance already
    // registered for a type, so release() finds it used by the new entry and keeps it registered.
    for (const ControllerBinding& binding : route->controllers)
        entry.controllers.push_back({binding.type, binding.put()});
    // The logic gets its route and arguments before the view hears of the navigation.
    if (PageLogic* logic = pageLogic(entry)) logic->enterRoute(name, arguments);
    stack_.push_back(std::move(entry));
    release(std::move(leaving));
    announce(op);
    return true;
}

void AppRouter::announce(Operation op) {
    emit navigated(op, currentPage(), currentPageProperties());
    emit currentChanged();
}

void AppRouter::release(std::vector<Entry> leaving) {
    for (Entry& gone : leaving) {
        for (const Held& controller : gone.controllers) {
            // A controller that a route still on the stack uses stays registered.
            bool used = false;
            for (const Entry& staying : stack_)
                for (const Held& c : staying.controllers) used = used || c.instance == controller.instance;
            // One registered since by someone else is not this route's to close.
            const std::shared_ptr<void> registered = Registry::findType(controller.type);
            // Both owner_before tests are false only when the two pointers share one control
            // block, that is, the Registry still holds this very instance.
            const bool ours = registered && !registered.owner_before(controller.instance) &&
                              !controller.instance.owner_before(registered);
            if (!used && ours) Registry::removeType(controller.type, false);
        }
        // An entry with no page, or whose page is already destroyed so the QPointer is null, drops
        // its controllers with `leaving` when this returns.
        if (!gone.page) continue;  // nothing shows them: they go now
        // Released on the turn after the page's destruction, once nothing of it is left.
        connect(gone.page, &QObject::destroyed, this, [this, keep = std::move(gone.controllers)]() {
            QMetaObject::invokeMethod(
                this, [keep] {}, Qt::QueuedConnection);
        });
    }
}

void AppRouter::clear() {
    release(std::exchange(stack_, {}));
    // Controllers whose pages have just been destroyed are let go on a posted call: now.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

bool AppRouter::push(const QString& name, const QVariant& arguments) { return go(Operation::Push, name, arguments); }
bool AppRouter::replace(const QString& name, const QVariant& arguments) {
    return go(Operation::Replace, name, arguments);
}
bool AppRouter::replaceAll(const QString& name, const QVariant& arguments) {
    return go(Operation::ReplaceAll, name, arguments);
}

bool AppRouter::pop() {
    // The last route is never popped: with fewer than two entries nothing changes.
    if (stack_.size() < 2) return false;
    std::vector<Entry> leaving;
    leaving.push_back(std::move(stack_.back()));
    stack_.pop_back();
    release(std::move(leaving));
    announce(Operation::Pop);
    return true;
}

}  // namespace app
