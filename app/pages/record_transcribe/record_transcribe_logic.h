#pragma once
// The controller of the /recordTranscribe page.
#include "pages/page_logic.h"
#include "pages/record_transcribe/record_transcribe_state.h"

namespace app {

class RecordTranscribeLogic : public app::PageLogic {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
public:
    RecordTranscribeLogic();
    RecordTranscribeState* state() { return &state_; }

private:
    RecordTranscribeState state_;
};

}  // namespace app
