/*
 * Turns parsed results into the texts and attributes of transcript segments and keeps a saved
 * segment list in order. Saved segments always get the final colour and the session's language;
 * live ones are coloured by finality. addSavedSegment and closeParagraph keep the list to final
 * segments plus at most one partial one, the last.
 */
#include "ast_segment_util.h"

#include <limits>

namespace app {

QString AstSegmentUtil::transcriptText(const AstResultResponse& result) {
    QString text;
    if (!result.ws) return text;
    for (const AstStructWsResponse& ws : *result.ws) {
        for (const AstStructCwResponse& cw : ws.cw) {
            text += cw.w;
            // The break follows the word: "Hi" of kind "n" then "." of kind "g" gives "Hi.\n".
            if (cw.wp == QStringLiteral("g")) text += QLatin1Char('\n');
        }
    }
    return text;
}

std::optional<QString> AstSegmentUtil::translationText(const AstResultResponse& result) {
    if (!result.dst) return std::nullopt;
    // A final "Hello" with is_paragraph_end "1" gives " Hello\n"; a partial one gives "Hello".
    QString text = result.isFinal() ? QStringLiteral(" ") : QString();
    text += *result.dst;
    if (result.isParagraphEnd == QStringLiteral("1")) text += QLatin1Char('\n');
    return text;
}

Attribute AstSegmentUtil::attributesOf(const AstResultResponse& result) {
    Attribute a;
    // isFinal holds only when type is present and 0; an absent type counts as partial.
    a.isFinal = result.isFinal();
    a.setShorthandStart(result.bg);
    a.setShorthandEnd(result.ed);
    return a;
}

Attribute AstSegmentUtil::liveAttributes(const AstResultResponse& result) {
    Attribute a = attributesOf(result);
    a.setColor(QString::fromLatin1(result.isFinal() ? kFinalColor : kPartialColor));
    return a;
}

Segment AstSegmentUtil::savedTranscriptSegment(const AstResultResponse& result, const QString& language) {
    Segment s{transcriptText(result), attributesOf(result)};
    s.attributes.setColor(QString::fromLatin1(kFinalColor));
    s.attributes.setShorthandLanguage(language);
    return s;
}

std::optional<Segment> AstSegmentUtil::savedTranslationSegment(const AstResultResponse& result,
                                                               const QString& language) {
    std::optional<QString> text = translationText(result);
    if (!text) return std::nullopt;
    Segment s{*text, attributesOf(result)};
    s.attributes.setColor(QString::fromLatin1(kFinalColor));
    s.attributes.setShorthandLanguage(language);
    return s;
}

QString AstSegmentUtil::summaryOf(const QList<Segment>& segments) {
    QString summary;
    for (const Segment& s : segments) {
        summary += s.insert.value_or(QString());
        // The size is checked after appending, so the summary can run past 50 by the length of the
        // last segment added. An absent insert adds nothing.
        if (summary.size() >= 50) break;
    }
    return summary;
}

AstResultResponse AstSegmentUtil::onRecordingTimeline(AstResultResponse result, int64_t sessionStartMs) {
    // A time too large to move stays at the largest time there is.
    auto shift = [sessionStartMs](std::optional<int64_t>& t) {
        if (!t) return;
        *t = *t > std::numeric_limits<int64_t>::max() - sessionStartMs ? std::numeric_limits<int64_t>::max()
                                                                       : *t + sessionStartMs;
    };
    shift(result.bg);
    shift(result.ed);
    return result;
}

void AstSegmentUtil::addSavedSegment(QList<Segment>& list, Segment segment) {
    // A partial last segment is superseded by the new one; a final one is kept.
    if (!list.isEmpty() && !list.last().attributes.isFinal) list.removeLast();
    list.append(std::move(segment));
}

void AstSegmentUtil::closeParagraph(QList<Segment>& list) {
    if (list.isEmpty()) return;
    Segment& last = list.last();
    // An absent insert becomes just "\n".
    last.insert = last.insert.value_or(QString()) + QLatin1Char('\n');
    last.attributes.isFinal = true;
    last.attributes.setColor(QString::fromLatin1(kFinalColor));
}

}  // namespace app
