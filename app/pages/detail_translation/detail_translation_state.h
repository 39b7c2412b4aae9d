#pragma once
// What the /detailTranslation page shows: everything of the transcript detail screen, plus the
// stored translation and its own highlight.
#include "pages/detail_transcribe/detail_transcribe_state.h"

namespace app {

class DetailTranslationState : public app::DetailTranscribeState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
    Q_PROPERTY(int currentTranslationIndex READ currentTranslationIndex NOTIFY currentTranslationIndexChanged)
public:
    std::optional<QList<Segment>> translation;

    int currentTranslationIndex() const { return currentTranslationIndex_; }
    void setCurrentTranslationIndex(int index) {
        if (index == currentTranslationIndex_) return;
        currentTranslationIndex_ = index;
        emit currentTranslationIndexChanged();
    }

signals:
    void currentTranslationIndexChanged();

private:
    int currentTranslationIndex_ = -1;
};

}  // namespace app
