#pragma once
// Recognition results as transcript segments: the texts, and the rules of the transcript that a
// recording saves (final segments followed by at most one partial segment, the newest).
#include <QList>
#include <QString>
#include <optional>

#include "ast_response.h"
#include "models/struct/segment.h"

namespace app {

class AstSegmentUtil {
public:
    static constexpr const char* kFinalColor = "#00040A";
    static constexpr const char* kPartialColor = "#0571E7";

    // The words in order, with a line break after every word of kind "g"; "" without words.
    static QString transcriptText(const AstResultResponse& result);
    // A blank first when final, the translated text, a line break when it ends a paragraph;
    // none without translated text.
    static std::optional<QString> translationText(const AstResultResponse& result);

    // The saved segments: colour "#00040A" whatever the kind, the language of the session.
    static Segment savedTranscriptSegment(const AstResultResponse& result, const QString& language);
    // None for a translation result without translated text (a parse error to the caller).
    static std::optional<Segment> savedTranslationSegment(const AstResultResponse& result, const QString& language);

    // A live view's attributes: final flag, times, blue while partial and dark when final.
    static Attribute liveAttributes(const AstResultResponse& result);

    // The first whole segments whose texts reach 50 UTF-16 units: a saved project's summary.
    static QString summaryOf(const QList<Segment>& segments);
    // The result with its start and end counted from the recording's start rather than from the
    // start of its recognition session, which opened at `sessionStartMs` of the recording.
    static AstResultResponse onRecordingTimeline(AstResultResponse result, int64_t sessionStartMs);

    // Replaces a partial last segment, then appends.
    static void addSavedSegment(QList<Segment>& list, Segment segment);
    // Ends the last segment's paragraph: a line break, final, colour "#00040A".
    static void closeParagraph(QList<Segment>& list);

private:
    static Attribute attributesOf(const AstResultResponse& result);
};

}  // namespace app
