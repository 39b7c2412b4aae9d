#pragma once
// The controller of the /recordTranslation page: records as the transcribe recording does, and
// its session both transcribes the spoken language and translates it; both texts are saved.
#include "pages/record_transcribe/record_transcribe_logic.h"
#include "pages/record_translation/record_translation_state.h"

namespace app {

class HomeBasicCardLogic;
class TranslationLogic;

class RecordTranslationLogic : public app::RecordTranscribeLogic {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
    Q_PROPERTY(app::TranslationLogic* translationLogic READ translationLogic CONSTANT)
public:
    static constexpr const char* kTag = "recordTranslation";

    RecordTranslationLogic();
    RecordTranslationState* state() { return static_cast<RecordTranslationState*>(state_.get()); }
    TranslationLogic* translationLogic() const { return translationLogic_.get(); }

    // The card's direction and languages (already updated by the screen) become the project's;
    // with recognition on, a new session opens when they really changed. False when nothing
    // changed (the pair the recording already has, or the recording is ending).
    bool changeLanguage(HomeBasicCardLogic* card);
    Q_INVOKABLE void changeLanguageFromCard();
    void splitParagraph() override;

protected:
    void registerViewLogics() override;
    void clearLiveLists() override;
    void disposeViewLogics() override;
    void startJournals() override;
    void closeJournals() override;
    void logInit() override;
    QFuture<ApiResult<QString>> requestSessionAddress() override;
    void handleMessage(const AstMessage& message) override;
    std::optional<QList<Segment>> savedTranslation() const override;
    QString sessionSceneMode() const override { return modeSceneLabel(); }
    QString transcriptionMethod() const override;

private:
    // (transcript language, translation language) by the card's direction.
    std::pair<QString, QString> resultLanguages() const;

    std::shared_ptr<TranslationLogic> translationLogic_;
    TranscriptJournal translationJournal_;  // of the saved translation
};

}  // namespace app
