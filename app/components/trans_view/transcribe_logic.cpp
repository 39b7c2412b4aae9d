/*
 * Turns live recognition results and stored transcripts into the transcript state's segment list,
 * and asks the view to scroll or seek. Each live result becomes a segment tagged with its
 * language. A final result drops every non-final segment after the last final one, while a partial
 * result replaces only a partial last segment. Stored transcripts are prepared first (all final,
 * colour cleared, paragraphs built) and then handed to the state. Taps go through the state's
 * segments to highlight or seek.
 */
#include "transcribe_logic.h"

#include <QPointer>
#include <QTimer>

#include "models/cbb/ast_segment_util.h"
#include "utils/log_report_utils.h"

namespace app {

TranscribeLogic::TranscribeLogic(QObject* parent) : QObject(parent), state_(std::make_unique<TranscribeState>()) {}

Segment TranscribeLogic::convertCbbStruct2MirovaskStruct(const AstResultResponse& result) {
    return Segment{AstSegmentUtil::transcriptText(result), AstSegmentUtil::liveAttributes(result)};
}

void TranscribeLogic::handleAstTranscribeStructEvent(const AstResultResponse& result, const QString& language) {
    Segment segment = convertCbbStruct2MirovaskStruct(result);
    segment.attributes.setShorthandLanguage(language);
    if (segment.attributes.isFinal)
        replaceIntermediateWithFinalResult(std::move(segment));
    else
        replaceIntermediateOnly(std::move(segment));
    scrollToBottom();
}

void TranscribeLogic::replaceIntermediateOnly(Segment segment) { state_->replacePartialAndAppend(std::move(segment)); }

void TranscribeLogic::replaceIntermediateWithFinalResult(Segment segment) {
    // Walks back over the trailing partial segments. For F F P P, keep is 2, so the list becomes F
    // F plus the new segment, and 2 is reported so the paragraphs are rebuilt from there.
    state_->change([&](QList<Segment>& list) {
        qsizetype keep = list.size();
        while (keep > 0 && !list[keep - 1].attributes.isFinal) --keep;
        list.resize(keep);  // everything after the last final segment goes
        list.append(std::move(segment));
        return int(keep);
    });
}

void TranscribeLogic::scrollToBottom() {
    QPointer<TranscribeLogic> self(this);
    // The request fires kScrollDelayMs later; the guarded pointer skips the signal if this object
    // is gone by then.
    QTimer::singleShot(kScrollDelayMs, this, [self] {
        if (self) emit self->scrollToBottomRequested();
    });
}

void TranscribeLogic::splitParagraph() { state_->closeParagraph(); }

void TranscribeLogic::handleSegmentsStructEvent(const QList<Segment>& segments) {
    handlePreparedSegments(prepareStoredSegments(segments));
}

StoredSegments TranscribeLogic::prepareStoredSegments(QList<Segment> segments) {
    for (Segment& segment : segments) {
        segment.attributes.isFinal = true;
        segment.attributes.setColor(std::nullopt);
    }
    // Built here so install can take the paragraphs over unchanged, but only into an empty list;
    // otherwise the segments are appended and rebuilt through change.
    ParagraphContent paragraphs = ParagraphListModel::build(segments, TranscriptParagraphBuilder());
    return {std::move(segments), std::move(paragraphs)};
}

void TranscribeLogic::scrollToSegment(int index) {
    const int paragraph = state_->highlight(index);
    if (paragraph >= 0) emit scrollToParagraphRequested(paragraph);
}

void TranscribeLogic::seekToSegment(int index) {
    if (index < 0 || index >= state_->segments().size()) return;
    // A segment without a start seeks to 0.
    seekAudioPosition(state_->segments()[index].attributes.shorthandStart().value_or(0));
    if (project)
        LogReportUtils::fileReportLog("FD2507002005", project->fileId, project->scene);
    else
        LogReportUtils::fileReportLog("FD2507002005");
}

void TranscribeLogic::seekAudioPosition(qint64 milliseconds) {
    // Seeking does nothing until a screen's controller sets onSeekAudioPosition.
    if (onSeekAudioPosition) onSeekAudioPosition(milliseconds);
}

}  // namespace app
