#pragma once
// The controller of the /detailTranscribe page.
#include "pages/detail_transcribe/detail_transcribe_state.h"
#include "pages/page_logic.h"

namespace app {

class DetailTranscribeLogic : public app::PageLogic {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
public:
    DetailTranscribeLogic();
    DetailTranscribeState* state() { return &state_; }

private:
    DetailTranscribeState state_;
};

}  // namespace app
