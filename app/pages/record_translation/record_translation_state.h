#pragma once
// What the /recordTranslation page shows: the transcribe recording's state and the translation
// that is saved next to the recognised text.
#include "pages/record_transcribe/record_transcribe_state.h"

namespace app {

class RecordTranslationState : public app::RecordTranscribeState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
public:
    // Saved as "ast_translation": final segments and at most one partial one at the end.
    QList<Segment> savedTranslationSegments;
};

}  // namespace app
