#pragma once
// The controller of the /home page: follows the connected recorders while the route is shown,
// opens the user guide, and hands out the automatic restart of a recording that stopped at its
// maximum length.
#include "pages/home/home_state.h"
#include "pages/page_logic.h"

namespace app {

class HomeLogic : public app::PageLogic {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
public:
    HomeLogic();
    HomeState* state() { return &state_; }

    void onInit() override;
    void onReady() override;
    void onClose() override;

    // The "使用指南" button: reports the tap and opens the user guide.
    Q_INVOKABLE void openUserGuide();
    // True once per arrival on the home screen whose arguments ask for an automatic restart from
    // `route` ({"from": route, "autoRestart": true}); false otherwise and for every later call.
    Q_INVOKABLE bool takeAutoRestart(const QString& route);

protected:
    void onRouteArguments(const QVariant& arguments) override;

private:
    void updateDeviceStatus();

    HomeState state_;
    QMetaObject::Connection deviceConnection_;
    QString autoRestartFrom_;
};

}  // namespace app
