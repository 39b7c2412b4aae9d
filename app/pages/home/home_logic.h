#pragma once
// The controller of the /home page.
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

private:
    HomeState state_;
};

}  // namespace app
