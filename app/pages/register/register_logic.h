#pragma once
// The controller of the /register page.
#include "pages/page_logic.h"
#include "pages/register/register_state.h"

namespace app {

class RegisterLogic : public app::PageLogic {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
public:
    RegisterLogic();
    RegisterState* state() { return &state_; }

private:
    RegisterState state_;
};

}  // namespace app
