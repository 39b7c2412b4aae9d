#pragma once
// What the /register page shows.
#include "pages/page_state.h"

namespace app {

class RegisterState : public app::PageState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
};

}  // namespace app
