#pragma once
// The controller of the /file page.
#include "pages/file/file_state.h"
#include "pages/page_logic.h"

namespace app {

class FileLogic : public app::PageLogic {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
public:
    FileLogic();
    FileState* state() { return &state_; }

private:
    FileState state_;
};

}  // namespace app
