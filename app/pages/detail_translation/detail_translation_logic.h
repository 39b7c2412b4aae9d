#pragma once
// The controller of the /detailTranslation page.
#include "pages/detail_translation/detail_translation_state.h"
#include "pages/page_logic.h"

namespace app {

class DetailTranslationLogic : public app::PageLogic {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
public:
    DetailTranslationLogic();
    DetailTranslationState* state() { return &state_; }

private:
    DetailTranslationState state_;
};

}  // namespace app
