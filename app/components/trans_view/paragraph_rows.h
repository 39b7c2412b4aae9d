#pragma once
// The rows of a transcript view: a paragraph is one row, or, when it is long, several rows one
// under the other. Laying out styled text takes time in proportion to its length, so a paragraph
// without end (a service that marks no paragraph break, an hour's talk without one) is drawn in
// rows of bounded length: the view builds only the rows in sight, and a highlight lays out again
// only the row that holds it.
//
// A long paragraph is cut where its own layout breaks its lines at the view's width and text
// size, into pieces of whole lines. Each piece is laid out with the line above it (a few lines
// when that one starts inside a word) and the line below it, drawn but clipped away: its lines
// then break, shape and justify as in the whole paragraph (the last line of a text block is never
// justified, so without the line below a piece's last line would end short), and the pieces
// together draw the paragraph's picture.
// Until the view's width is known, or while the cutting has not reached it, a long paragraph is
// drawn in blocks cut between its runs, each as tall as its own text.
#include <QHash>
#include <QList>

#include "paragraph_text.h"

namespace app {

struct ParagraphRow {
    int paragraph = 0;
    int from = 0, to = 0;                // the text the row draws
    int contextFrom = 0, contextTo = 0;  // the text it lays out: with the lines above and below
    qreal contextTop = 0;                // height of the lines above, clipped away
    // Height of the drawn lines of a piece that the paragraph continues; -1: the row is as tall
    // as its text (and 8 px more when it ends the paragraph).
    qreal linesHeight = -1;
    bool endsParagraph = true;
    int nextContextFrom = -1;               // a piece's: where the next piece's text starts (lines above it)
    int firstSegment = 0, lastSegment = 0;  // the segments of the text it draws
    bool cut() const { return nextContextFrom >= 0; }
    bool operator==(const ParagraphRow&) const = default;
};

class ParagraphRowUtil {
public:
    // A piece draws at most this much text (whole lines, one at least): a long spoken paragraph,
    // laid out again for a highlight in about the time a paragraph of five sentences takes.
    static constexpr int kPieceLength = 400;
    // A paragraph up to this long is one row.
    static constexpr int kWholeLength = 500;

    // The paragraph as one row.
    static ParagraphRow whole(const ParagraphText& text, int paragraph);
    // Blocks of the text from `from` on, each at most `length` long, each filled as far as the
    // bound allows: cut between runs, a run longer than a block after a sentence end or a blank in
    // the last half of the bound, else at the bound (never inside a surrogate pair).
    static QList<ParagraphRow> blocks(const ParagraphText& text, int paragraph, int from, int length);
    // The row of [from, to) with the segments it draws.
    static ParagraphRow range(const ParagraphText& text, int paragraph, int from, int to);
};

// Where the next piece of a paragraph starts, and where the lines above it that it is laid out
// with start (-1: none).
struct LineCutPoint {
    int from = 0;
    int linesAbove = -1;
    bool operator==(const LineCutPoint&) const = default;
    // The point a piece was cut from (its lines above are those it lays out before its own).
    static LineCutPoint startOf(const ParagraphRow& piece) {
        return {piece.from, piece.contextFrom < piece.from ? piece.contextFrom : -1};
    }
};

// A later part of a paragraph that is cut on its own, because the view went there before the
// cutting from the paragraph's start did: its first line starts at `seam` (where the cut before it
// had not arrived yet) and it is cut up to `at`. A cut that arrives at the part cuts it again, as
// the cut from the paragraph's start gives it, until it meets the part's own cut (see CutJoins).
struct CutFront {
    int seam = 0;
    LineCutPoint at;
    bool operator==(const CutFront&) const = default;
};

// The points where a cut that goes on into a later part of its paragraph meets that part's own
// cut: where one of the part's pieces was cut from, and where the part is cut up to. A piece
// depends only on the point it was cut from, so from such a point on the part stands as the cut
// arriving there would cut it, and that cut stops.
class CutJoins {
public:
    void add(const LineCutPoint& point) { linesAbove_.insert(point.from, point.linesAbove); }
    bool contains(const LineCutPoint& point) const {
        const auto it = linesAbove_.constFind(point.from);
        return it != linesAbove_.cend() && *it == point.linesAbove;
    }
    bool isEmpty() const { return linesAbove_.isEmpty(); }

private:
    QHash<int, int> linesAbove_;  // by where the point is
};

// A paragraph of the view: its text and how far it is cut at its lines.
struct ShownParagraph {
    ParagraphText text;
    quint64 version = 0;    // new with every change of its text or of the view's layout
    bool cutting = false;   // cut at its lines for the view's layout: its rows are pieces up to `cutAt`
    LineCutPoint cutAt;     // and blocks from there on, up to the first of `ahead`
    QList<CutFront> ahead;  // in text order, each cut up to its `at` and blocks up to the next seam
    bool pending() const { return cutting && cutAt.from < text.length(); }
    // The front that cut point `at` belongs to (-1: `cutAt`), or -2 when none stands there.
    int frontAt(const LineCutPoint& at) const;
    // A version no paragraph had before (from any thread).
    static quint64 nextVersion();
};

// How long a model's rows are.
struct ParagraphLengths {
    int piece = ParagraphRowUtil::kPieceLength;  // text a row draws at most
    int whole = ParagraphRowUtil::kWholeLength;  // a paragraph up to this long is one row
    bool operator==(const ParagraphLengths&) const = default;
};

// The paragraphs of a segment list and their rows, built as a whole (on a worker for a stored
// transcript) with the lengths of the model that takes them.
struct ParagraphContent {
    QList<ShownParagraph> paragraphs;
    QList<ParagraphRow> rows;
    ParagraphLengths lengths{0, 0};  // those it was built with (none: not built, a model builds it again)
};

}  // namespace app
