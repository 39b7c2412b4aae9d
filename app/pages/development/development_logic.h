#pragma once
// The controller of the /development page.
#include "pages/development/development_state.h"
#include "pages/page_logic.h"

namespace app {

class DevelopmentLogic : public app::PageLogic {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
public:
    DevelopmentLogic();
    DevelopmentState* state() { return &state_; }

private:
    DevelopmentState state_;
};

}  // namespace app
