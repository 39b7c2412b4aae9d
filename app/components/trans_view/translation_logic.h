#pragma once
// The translation view's controller: a translation result replaces only a partial last segment;
// paragraphs come from the multilingual paragraph builder.
#include <QObject>
#include <QQmlEngine>
#include <memory>

#include "models/cbb/ast_response.h"
#include "multilingual_paragraph_builder.h"
#include "store/registry.h"
#include "trans_view_state.h"

namespace app {

class TranslationState : public app::TransViewState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by TranslationLogic")
public:
    explicit TranslationState(QObject* parent = nullptr)
        : TransViewState(std::make_unique<MultilingualParagraphBuilder>(), parent) {}
};

class TranslationLogic : public QObject, public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the translation recording and detail controllers")
    Q_PROPERTY(app::TranslationState* state READ state CONSTANT)

public:
    explicit TranslationLogic(QObject* parent = nullptr);

    TranslationState* state() const { return state_.get(); }

    // Empties the list.
    void onInit() override;
    // A live result of kind "translate", in the language translated into.
    void handleAstTranscribeStructEvent(const AstResultResponse& result, const QString& language);
    // The translated text as a segment ("" without one), blue while partial.
    static Segment convertCbbStruct2MirovaskStruct(const AstResultResponse& result);
    // Asks the view to jump to the end after the next frame.
    void scrollToBottom() { emit scrollToBottomRequested(); }
    void splitParagraph();
    // A stored translation: every segment final and dark.
    void handleTranslationStructEvent(const QList<Segment>& segments);
    // The same, prepared on any thread (a worker that read the document) and then handed over.
    static StoredSegments prepareStoredSegments(QList<Segment> segments);
    void handlePreparedSegments(StoredSegments stored) { state_->install(std::move(stored)); }
    Q_INVOKABLE void scrollToSegment(int index);
    void dispose() {}

signals:
    void scrollToBottomRequested();
    void scrollToParagraphRequested(int paragraph);

private:
    std::unique_ptr<TranslationState> state_;
};

}  // namespace app
