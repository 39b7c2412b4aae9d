#pragma once
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <typeindex>
#include <vector>

#include "pages/page_logic.h"
#include "store/registry.h"

namespace app {

// A controller a route registers while it is on the stack.
struct ControllerBinding {
    std::type_index type;
    // Registers a new instance unless one of the type is registered; returns the registered one.
    std::function<std::shared_ptr<QObject>()> put;
};

template <typename T> ControllerBinding bindController() {
    return {typeid(T), [] { return std::static_pointer_cast<QObject>(Registry::put(std::make_shared<T>())); }};
}

struct AppRoute {
    QString name;
    QString page;  // the page's file by its path in the Tallivox module, e.g. "pages/home/HomePage.qml"
    bool framed;   // shown inside the common frame with the navigation rail
    // The first controller, a PageLogic, is the page's: it and its state become the page's
    // required properties `logic` and `pageState`.
    std::vector<ControllerBinding> controllers = {};
};

class AppPages {
public:
    static const std::vector<AppRoute>& routes();
    static const AppRoute* find(const std::vector<AppRoute>& table, const QString& name);
    // The URL the QML engine loads a page from, for its path in the module.
    static QUrl pageUrl(const QString& modulePath);
    // The page's required properties, named as the page declares them.
    static QVariantMap pageProperties(PageLogic* logic);
};

}  // namespace app
