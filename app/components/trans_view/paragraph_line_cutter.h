#pragma once
// Cuts a long paragraph into pieces of whole lines, where the view's text item breaks its lines:
// the same layout (a text document without margin, the view's font family and pixel size,
// justified, wrapped at word boundaries or anywhere, proportional line height 1.6, the
// paragraph's direction, one format per run as the styled text has) at the view's width. Plain
// values in and out: it runs on the event loop for the rows in sight and on a worker for the rest.
#include <QList>
#include <QString>
#include <atomic>

#include "paragraph_rows.h"

namespace app {

// How the view lays its text out.
struct TextLayoutSpec {
    qreal width = 0;
    QString fontFamily;
    int pixelSize = 0;
    bool links = false;  // runs are links (a view that takes taps): one format per run
    bool isValid() const { return width > 0 && pixelSize > 0; }
    bool operator==(const TextLayoutSpec&) const = default;
};

// A line of a laid out text: where it starts and ends in the paragraph's text, and its top.
struct LaidLine {
    int from = 0, to = 0;
    qreal y = 0;
    int length() const { return to - from; }
};

class ParagraphLineCutter {
public:
    static constexpr qreal kLineHeight = 1.6;
    // Lines above a piece that it may be laid out with, to start them at a word.
    static constexpr int kMostLinesAbove = 4;

    // Up to `maxPieces` pieces from `at` on, each drawing at most `pieceLength` units of text (one
    // line at least); `at` moves past them. It stops early after a piece that ends at one of
    // `joins`, and before a piece once `stop` (optional) is set. False when the text does not lay
    // out as one block (see ParagraphText::oneBlock).
    static bool cut(const ParagraphText& text, int paragraph, const TextLayoutSpec& spec, LineCutPoint& at,
                    int pieceLength, int maxPieces, QList<ParagraphRow>& out, const CutJoins* joins = nullptr,
                    const std::atomic<bool>* stop = nullptr);
    // The lines of [from, to) of the paragraph laid out as the view lays it out; empty when the text
    // does not stay one block.
    static QList<LaidLine> layOut(const ParagraphText& text, int from, int to, const TextLayoutSpec& spec);
};

}  // namespace app
