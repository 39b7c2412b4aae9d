#include "app_router.h"

#include "app_pages.h"
#include "utils/log_util.h"

namespace app {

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
    const AppRoute* route = AppPages::find(name);
    return route ? route->page : QString();
}

bool AppRouter::go(const QString& op, const QString& name, const QVariant& arguments) {
    if (!AppPages::find(name)) {
        LogUtil::warning("router", "unknown route: " + name);
        return false;
    }
    if (op == "replace" && !stack_.isEmpty()) stack_.removeLast();
    if (op == "replaceAll") stack_.clear();
    stack_.append({name, arguments});
    emit navigated(op, name, arguments);
    emit currentChanged();
    return true;
}

bool AppRouter::push(const QString& name, const QVariant& arguments) { return go("push", name, arguments); }
bool AppRouter::replace(const QString& name, const QVariant& arguments) { return go("replace", name, arguments); }
bool AppRouter::replaceAll(const QString& name, const QVariant& arguments) { return go("replaceAll", name, arguments); }

bool AppRouter::pop() {
    if (stack_.size() < 2) return false;
    stack_.removeLast();
    emit navigated("pop", stack_.last().name, stack_.last().arguments);
    emit currentChanged();
    return true;
}

}  // namespace app
