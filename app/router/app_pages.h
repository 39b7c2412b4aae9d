#pragma once
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <typeindex>
#include <vector>

#include "store/registry.h"

namespace app {

// A controller a route registers while it is on the stack.
struct ControllerBinding {
    std::type_index type;
    std::function<void()> put;  // registers a new instance unless one is registered
};

template <typename T> ControllerBinding bindController() {
    return {typeid(T), [] { Registry::put(std::make_shared<T>()); }};
}

struct AppRoute {
    QString name;
    QString page;   // QML file of the page in the Tallivox module
    bool framed;    // shown inside the common frame with the navigation rail
    std::vector<ControllerBinding> controllers = {};
};

class AppPages {
public:
    static const std::vector<AppRoute>& routes();
    static const AppRoute* find(const std::vector<AppRoute>& table, const QString& name);
};

}  // namespace app
