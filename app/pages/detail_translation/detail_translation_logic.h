#pragma once
// The controller of the /detailTranslation page: the transcript detail controller with the
// stored translation in a second column, highlighted on its own.
#include "pages/detail_transcribe/detail_transcribe_logic.h"
#include "pages/detail_translation/detail_translation_state.h"

namespace app {

class TranslationLogic;

class DetailTranslationLogic : public app::DetailTranscribeLogic {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
    Q_PROPERTY(app::TranslationLogic* translationLogic READ translationLogic CONSTANT)
public:
    static constexpr const char* kTag = "detailTranslation";

    DetailTranslationLogic();
    ~DetailTranslationLogic() override;
    DetailTranslationState* state() { return static_cast<DetailTranslationState*>(state_.get()); }
    TranslationLogic* translationLogic() const { return translationLogic_.get(); }
    qint64 nextShownChange(qint64 t) const override;

protected:
    void registerViewLogics() override;
    void disposeViewLogics() override;
    TranscriptReader::Prepare readsTranscript(const FileInfo& row) const override;
    bool loadRow(const FileInfo& row, TranscriptRead* read) override;
    void syncHighlight(qint64 t) override;

private:
    std::shared_ptr<TranslationLogic> translationLogic_;
    SegmentTimeline translationTimeline_;
};

}  // namespace app
