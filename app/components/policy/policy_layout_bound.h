#pragma once
// What an agreement can cost, bounded before the cost is paid, in units of laying out one character
// of plain text. Building the document (on the preparing worker) is counted from the text's tags,
// attributes and characters before it is parsed (PolicyMarkupCount), then from the parsed HTML
// before any document exists: its elements and text,
// the square of each list's items (Qt's list bookkeeping grows with it) and each table's grid of
// rows and columns (spans make cells that no element names). Laying it out (on the event loop) is
// counted from the built document's formats before any layout runs: Qt's text layout never ends on
// a document taller than its "endless" page (2^23 pixels: 620 paragraphs with a margin of 1000em
// are enough), and its work grows with tables (twice over for every level of nesting), with blocks
// and cells far more than with characters, and with some scripts more than with others. An
// agreement over a bound is not shown. Margins, indents and fonts that would put a paragraph's text
// past the viewer's edge are narrowed to fit it first (keepInsideTheWidth).
#include <QString>
#include <optional>

class QTextDocument;

namespace app {

struct PolicyMarkupCount;

struct PolicyLayoutCost {
    double work = 0;         // in units of laying out one character of plain text
    double largestPart = 0;  // the work of the largest paragraph or table outside tables
    double height = 0;       // pixels: the text never lays out taller
    bool links = false;
    qsizetype longestBlock = 0;  // characters
};

class PolicyLayoutBound {
public:
    // The viewer lays the text out on the event loop a few paragraphs or tables at a time, turn by
    // turn (PolicyTextView), and Qt lays each paragraph and each table out at once: the most work of
    // one such part stays well under a tenth of a second on the slowest kind of text, the whole
    // under a second of the event loop's time (bench/policy_layout); the height well below where
    // Qt's layout stops ending.
    static constexpr double kMaxPartWork = 160'000;
    static constexpr double kMaxWork = 2'000'000;
    static constexpr double kMaxHeight = 6'000'000;
    // Building the document on the worker (parsing, writing, Qt's own build): what takes well
    // under half a second, so that every agreement is answered within a second.
    static constexpr double kMaxBuildWork = 1'000'000;
    // The viewer lays its text out in this width and font size (PolicyDialogView.qml: the
    // dialog's 680 points less 24 on each side).
    static constexpr double kTextWidth = 632;
    static constexpr int kFontPixelSize = 14;
    // The least room a paragraph's lines get (outside tables): eight Chinese characters of the
    // viewer's font, or three em of a larger one (keepInsideTheWidth).
    static constexpr double kMinLineWidth = 112;
    // Finding the link under the pointer walks the whole paragraph under it, so a text with links
    // keeps its paragraphs shorter than this (the viewer skips the walk in a text without links).
    static constexpr qsizetype kMaxLinkedBlock = 100'000;
    // A text longer than this is refused before it is parsed or built.
    static constexpr qsizetype kMaxLength = 8'000'000;
    // The building work of one tag of the text as it arrives, and of each open tag an end tag
    // passes (an end tag that closes nothing walks all the tags still open: 9,900 of them, 9,900
    // times over, kept the parser busy for 0.3 s), counted before the text is parsed.
    static constexpr double kTagWork = 16;
    static constexpr double kEndTagStepWork = 1.0 / 150;
    // Counted before the parse too (PolicyMarkupCount): each pair of attributes on one tag (the
    // parser compares every attribute with those before it), each character inside a start tag
    // (values are decoded, read by the sanitizer and again by Qt's style parser; most are classes
    // and styles that are dropped early), each past a start tag's first few thousand (no tag of an
    // agreement is that long) and each character between tags that is not a blank (the parser and
    // the walk after it read every one).
    static constexpr double kAttributePairWork = 1.0 / 16;
    static constexpr double kAttributeCharacterWork = 0.1;
    static constexpr double kLongTagCharacterWork = 1;
    static constexpr double kTextCharacterWork = 1;
    // The building work of one element (a link, whose address is parsed twice over, three times
    // that), of each pair of a list's items and of one place in a table's grid.
    static constexpr double kElementWork = 32;
    static constexpr double kLinkWork = 96;
    // Each character of text the sanitizer writes (read once more by Qt's build).
    static constexpr double kWrittenCharacterWork = 0.25;
    static constexpr double kListItemPairWork = 0.25;
    static constexpr double kGridCellWork = 32;

    // Brings the text inside `width`, where it shows: fonts wider than a third of it are set to
    // that size, a first line indented left of the text (a hanging indent wider than its margin)
    // starts at the text's left edge, and margins and indents that leave a paragraph outside
    // tables less than kMinLineWidth (or three of its glyphs) are narrowed until they do not.
    static void keepInsideTheWidth(QTextDocument& document, double width);
    // The layout's work and height; stops counting once a bound is passed.
    static PolicyLayoutCost cost(const QTextDocument& document, double textWidth);
    static std::optional<QString> lengthRefusal(qsizetype length);
    // The building work of parsing a text, from what was counted in it before the parse.
    static double parseWork(const PolicyMarkupCount& count);
    // Why a document that would take `work` to build is not built.
    static std::optional<QString> buildRefusal(double work);
    // Why a built agreement cannot be laid out in the viewer, or nothing when it can, from its cost
    // in the viewer's width. Safe on a worker thread.
    static std::optional<QString> refusal(const PolicyLayoutCost& cost);
    static std::optional<QString> refusal(const QTextDocument& document);
};

}  // namespace app
