/*
 * Feeds translation results and stored translations into the translation state's segment list.
 * Every live result goes through replacePartialAndAppend, so only a partial last segment is
 * replaced. Stored translations are marked final, given kFinalColor, and split into paragraphs by
 * the multilingual builder before the state installs them.
 */
#include "translation_logic.h"

#include "models/cbb/ast_segment_util.h"

namespace app {

TranslationLogic::TranslationLogic(QObject* parent) : QObject(parent), state_(std::make_unique<TranslationState>()) {}

void TranslationLogic::onInit() {
    // Reporting 0 makes the paragraph model rebuild from the start of the now empty list.
    state_->change([](QList<Segment>& list) {
        list.clear();
        return 0;
    });
}

Segment TranslationLogic::convertCbbStruct2MirovaskStruct(const AstResultResponse& result) {
    // A result without translated text still becomes a segment, with empty text.
    return Segment{AstSegmentUtil::translationText(result).value_or(QString()), AstSegmentUtil::liveAttributes(result)};
}

void TranslationLogic::handleAstTranscribeStructEvent(const AstResultResponse& result, const QString& language) {
    Segment segment = convertCbbStruct2MirovaskStruct(result);
    segment.attributes.setShorthandLanguage(language);
    state_->replacePartialAndAppend(std::move(segment));
    scrollToBottom();
}

void TranslationLogic::splitParagraph() { state_->closeParagraph(); }

void TranslationLogic::handleTranslationStructEvent(const QList<Segment>& segments) {
    handlePreparedSegments(prepareStoredSegments(segments));
}

StoredSegments TranslationLogic::prepareStoredSegments(QList<Segment> segments) {
    // Unlike stored transcripts, whose colour is cleared, each stored translation segment gets
    // kFinalColor set explicitly.
    const QString dark = QString::fromLatin1(AstSegmentUtil::kFinalColor);
    for (Segment& segment : segments) {
        segment.attributes.isFinal = true;
        segment.attributes.setColor(dark);
    }
    ParagraphContent paragraphs = ParagraphListModel::build(segments, MultilingualParagraphBuilder());
    return {std::move(segments), std::move(paragraphs)};
}

void TranslationLogic::scrollToSegment(int index) {
    const int paragraph = state_->highlight(index);
    if (paragraph >= 0) emit scrollToParagraphRequested(paragraph);
}

}  // namespace app
