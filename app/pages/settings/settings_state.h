#pragma once
// What the /settings page shows.
#include "pages/page_state.h"

namespace app {

class SettingsState : public app::PageState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
};

}  // namespace app
