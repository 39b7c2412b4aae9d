#pragma once
// The controller of the /settings page.
#include "pages/page_logic.h"
#include "pages/settings/settings_state.h"

namespace app {

class SettingsLogic : public app::PageLogic {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
public:
    SettingsLogic();
    SettingsState* state() { return &state_; }

private:
    SettingsState state_;
};

}  // namespace app
