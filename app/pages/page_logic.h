#pragma once
// The controller of a page. Its route registers it in the registry while the route is on the
// stack (onInit, onReady, onClose) and tells it the route's name and arguments each time the route
// is entered; the page gets it and its state as typed required properties. It owns its state.
#include <QObject>
#include <QQmlEngine>
#include <QVariant>

#include "pages/page_state.h"
#include "store/registry.h"

namespace app {

class PageLogic : public QObject, public Controller {
    Q_OBJECT
    QML_ANONYMOUS
public:
    explicit PageLogic(PageState& state) : state_(state) {}

    // The route was entered (pushed or replaced onto the stack) with these arguments.
    void enterRoute(const QString& name, const QVariant& arguments) {
        state_.setRouteName(name);
        arguments_ = arguments;
        onRouteArguments(arguments);
    }
    PageState& pageState() const { return state_; }
    const QVariant& routeArguments() const { return arguments_; }

protected:
    // A page that takes arguments reads them here.
    virtual void onRouteArguments(const QVariant& arguments) { Q_UNUSED(arguments); }

private:
    PageState& state_;
    QVariant arguments_;
};

}  // namespace app
