#pragma once
// The controller of the /auth page.
#include "pages/auth/auth_state.h"
#include "pages/page_logic.h"

namespace app {

class AuthLogic : public app::PageLogic {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
public:
    AuthLogic();
    AuthState* state() { return &state_; }

private:
    AuthState state_;
};

}  // namespace app
