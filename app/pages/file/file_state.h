#pragma once
// What the /file page shows.
#include "pages/page_state.h"

namespace app {

class FileState : public app::PageState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
};

}  // namespace app
