/*
 * Extends the transcript detail controller with a translation column. A json row whose jsonType is
 * ast_translation is prepared by TranslationLogic on the reader's worker. It is then loaded into
 * the state's translation, a timeline of its own and the TranslationLogic view. Highlight syncing
 * and the next-change time each run the base behaviour first, then add the translation column when
 * one is loaded.
 */
#include "detail_translation_logic.h"

#include "components/trans_view/translation_logic.h"
#include "store/registry.h"

namespace app {

namespace {
bool isTranslationRow(const FileInfo& row) {
    return row.fileType == QStringLiteral("json") && row.jsonType == QStringLiteral("ast_translation");
}
}  // namespace

DetailTranslationLogic::DetailTranslationLogic()
    : DetailTranscribeLogic(std::make_unique<DetailTranslationState>(), {kTag, QStringLiteral("translation"), false}) {}

DetailTranslationLogic::~DetailTranslationLogic() = default;

void DetailTranslationLogic::registerViewLogics() {
    DetailTranscribeLogic::registerViewLogics();
    // The base view logics are registered first; the TranslationLogic is put in the Registry so
    // the page can reach it.
    translationLogic_ = Registry::put(std::make_shared<TranslationLogic>());
}

void DetailTranslationLogic::disposeViewLogics() {
    DetailTranscribeLogic::disposeViewLogics();
    if (!translationLogic_) return;
    translationLogic_->dispose();
    // The entry is removed only while the Registry still holds this instance, so a
    // TranslationLogic put there by another page since is left in place.
    if (Registry::find<TranslationLogic>() == translationLogic_) Registry::remove<TranslationLogic>();
}

TranscriptReader::Prepare DetailTranslationLogic::readsTranscript(const FileInfo& row) const {
    return isTranslationRow(row) ? &TranslationLogic::prepareStoredSegments
                                 : DetailTranscribeLogic::readsTranscript(row);
}

bool DetailTranslationLogic::loadRow(const FileInfo& row, TranscriptRead* read) {
    if (isTranslationRow(row)) {
        if (!readSegments(read)) return true;  // a missing translation leaves its column empty
        state()->translation = std::move(read->segments);
        translationTimeline_ = std::move(read->timeline);
        // Segments, timeline and prepared list are moved out of the read, which is not used for
        // them again.
        translationLogic_->handlePreparedSegments(std::move(read->shown));
        return true;
    }
    return DetailTranscribeLogic::loadRow(row, read);
}

void DetailTranslationLogic::syncHighlight(qint64 t) {
    DetailTranscribeLogic::syncHighlight(t);
    if (!state()->translation) return;
    // The translation column keeps its own index and scrolls its own view, independent of the
    // transcript's highlight.
    const int index = syncColumn(translationTimeline_, state()->currentTranslationIndex(), t,
                                 [this](int i) { translationLogic_->scrollToSegment(i); });
    state()->setCurrentTranslationIndex(index);
}

qint64 DetailTranslationLogic::nextShownChange(qint64 t) const {
    const qint64 next = DetailTranscribeLogic::nextShownChange(t);
    const auto* translation = static_cast<const DetailTranslationState*>(state_.get());
    // The earlier of the two columns' next changes, so the caller wakes for whichever highlight
    // moves first. Without a translation, only the transcript's time counts.
    return translation->translation ? std::min<qint64>(next, translationTimeline_.nextChange(t)) : next;
}

}  // namespace app
