#include "app_router.h"

#include "app_pages.h"
#include "utils/log_util.h"

namespace app {

AppRouter::AppRouter() : routes_(AppPages::routes()) {}

AppRouter* AppRouter::instance() {
    static AppRouter* router = new AppRouter;  // lives for the process
    return router;
}

AppRouter* AppRouter::create(QQmlEngine*, QJSEngine*) {
    QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
    return instance();
}

QStringList AppRouter::stack() const {
    QStringList names;
    for (const Entry& e : stack_) names << e.name;
    return names;
}

QString AppRouter::pageFor(const QString& name) const {
    const AppRoute* route = AppPages::find(routes_, name);
    return route ? route->page : QString();
}

bool AppRouter::go(const QString& op, const QString& name, const QVariant& arguments) {
    if (!AppPages::find(routes_, name)) {
        LogUtil::warning("router", "unknown route: " + name);
        return false;
    }
    QStringList leaving;
    if (op == "replace" && !stack_.isEmpty()) leaving << stack_.takeLast().name;
    if (op == "replaceAll") {
        for (const Entry& e : std::as_const(stack_)) leaving << e.name;
        stack_.clear();
    }
    stack_.append({name, arguments});
    bindControllers(name);
    releaseControllers(leaving);
    emit navigated(op, name, arguments);
    emit currentChanged();
    return true;
}

void AppRouter::bindControllers(const QString& name) {
    if (const AppRoute* route = AppPages::find(routes_, name))
        for (const ControllerBinding& binding : route->controllers) binding.put();
}

void AppRouter::releaseControllers(const QStringList& leaving) {
    QStringList staying = stack();
    for (const QString& name : leaving) {
        const AppRoute* route = AppPages::find(routes_, name);
        if (!route || staying.contains(name)) continue;  // the same route is still shown further down
        for (const ControllerBinding& binding : route->controllers) {
            // A type that a route still on the stack also uses stays registered.
            bool used = false;
            for (const QString& other : staying)
                if (const AppRoute* r = AppPages::find(routes_, other))
                    for (const ControllerBinding& b : r->controllers) used = used || b.type == binding.type;
            if (!used) Registry::removeType(binding.type, false);
        }
    }
}

bool AppRouter::push(const QString& name, const QVariant& arguments) { return go("push", name, arguments); }
bool AppRouter::replace(const QString& name, const QVariant& arguments) { return go("replace", name, arguments); }
bool AppRouter::replaceAll(const QString& name, const QVariant& arguments) { return go("replaceAll", name, arguments); }

bool AppRouter::pop() {
    if (stack_.size() < 2) return false;
    releaseControllers({stack_.takeLast().name});
    emit navigated("pop", stack_.last().name, stack_.last().arguments);
    emit currentChanged();
    return true;
}

}  // namespace app
