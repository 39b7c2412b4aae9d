#pragma once
// A paragraph as the view draws it: its runs, one per item, with the white space that the
// rich-text import leaves (every stretch of white space one blank, none at the paragraph's start),
// where each run ends in the paragraph's text, each run's own colour, and the paragraph's
// direction. The rows of the view are ranges of that text (offsets in UTF-16 units), so a row
// draws exactly the characters a layout of the paragraph saw there.
#include <QColor>
#include <QList>
#include <QString>

#include "paragraph_data.h"

namespace app {

struct ParagraphText {
    ParagraphStart opened;
    QList<ParagraphItem> items;  // texts as drawn
    QList<int> ends;             // where each item's text ends
    QList<QRgb> colors;          // each item's own colour (the highlight aside)
    bool rightToLeft = false;
    bool oneBlock = true;  // no character in it would end the styled text's block

    // The paragraph as drawn, the colours taken from `segments`.
    static ParagraphText from(const Paragraph& paragraph, const QList<Segment>& segments);
    // A segment's colour: "#" and six hexadecimal digits, black otherwise.
    static QRgb colorOf(const Segment& segment);
    // Whether the import takes the character as white space (one blank for a stretch of them).
    static bool collapses(QChar c);
    // Whether the character ends a block of the styled text (the paragraph separator, the
    // document's frame marks) or the text itself (NUL).
    static bool breaksBlock(QChar c);

    int length() const { return ends.isEmpty() ? 0 : ends.last(); }
    QChar charAt(int offset) const;
    int startOf(int item) const { return item > 0 ? ends[item - 1] : 0; }
    // The first item whose text ends after `offset` (the last one at the end).
    int itemAt(int offset) const;
    // The segments of the items drawn in [from, to): an item without text belongs to the range
    // that holds its place, or to the range that ends the paragraph.
    std::pair<int, int> segmentsIn(int from, int to) const;
    // The first offset at which the two differ in text, run or colour (0 for another direction).
    static int firstDifference(const ParagraphText& a, const ParagraphText& b);
    bool operator==(const ParagraphText&) const = default;
};

}  // namespace app
