#pragma once
// The controller of the /recordTranslation page.
#include "pages/page_logic.h"
#include "pages/record_translation/record_translation_state.h"

namespace app {

class RecordTranslationLogic : public app::PageLogic {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
public:
    RecordTranslationLogic();
    RecordTranslationState* state() { return &state_; }

private:
    RecordTranslationState state_;
};

}  // namespace app
