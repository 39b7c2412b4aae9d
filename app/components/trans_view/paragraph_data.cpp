/*
 * Splits segments into paragraphs at line breaks, resuming from a given (segment, piece) place:
 * each break closes the open paragraph and opens the next at the following piece of that segment.
 */
#include "paragraph_data.h"

namespace app {

QList<Paragraph> TranscriptParagraphBuilder::buildFrom(const QList<Segment>& segments, ParagraphStart start) const {
    QList<Paragraph> out;
    Paragraph open{start, {}};
    for (int i = start.segment; i < segments.size(); ++i) {
        const QString text = segments[i].insert.value_or(QString());
        const OptionalText language = segments[i].attributes.shorthandLanguage();
        if (!text.contains(QLatin1Char('\n'))) {  // the usual sentence: its text is shared, not split
            // At the start segment, a piece above 0 leaves this unbroken text out.
            if (i != start.segment || start.piece == 0) open.items.append({i, text, language});
            continue;
        }
        const QStringList pieces = text.split(QLatin1Char('\n'));
        for (int p = i == start.segment ? start.piece : 0; p < pieces.size(); ++p) {
            if (!pieces[p].isEmpty() || pieces.size() == 1) open.items.append({i, pieces[p], language});
            if (p + 1 < pieces.size()) {
                // Empty paragraphs are dropped: "a\n\nb" gives pieces "a", "", "b", so the
                // paragraph opened at piece 1 has no items and only those with "a" and "b" are
                // kept.
                if (!open.items.isEmpty()) out.append(open);
                open = Paragraph{{i, p + 1}, {}};
            }
        }
    }
    if (!open.items.isEmpty()) out.append(open);
    return out;
}

}  // namespace app
