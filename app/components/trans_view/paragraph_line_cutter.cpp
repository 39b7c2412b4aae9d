#include "paragraph_line_cutter.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>

namespace app {
namespace {}  // namespace

QList<LaidLine> ParagraphLineCutter::layOut(const ParagraphText& text, int from, int to, const TextLayoutSpec& spec) {
    QTextDocument document;
    document.setUndoRedoEnabled(false);
    document.setDocumentMargin(0);
    QFont font;
    font.setFamily(spec.fontFamily);
    font.setPixelSize(spec.pixelSize);
    document.setDefaultFont(font);
    QTextOption option;
    option.setAlignment(Qt::AlignJustify | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    document.setDefaultTextOption(option);

    QTextCursor cursor(&document);
    QTextBlockFormat block;
    block.setLineHeight(ParagraphLineCutter::kLineHeight * 100, QTextBlockFormat::ProportionalHeight);
    if (text.rightToLeft) block.setLayoutDirection(Qt::RightToLeft);
    cursor.setBlockFormat(block);
    // One format per run where the styled text has one: a link per run, else one per colour. A
    // change of format ends a shaping run, so the glyphs come out as in the view.
    for (int k = text.itemAt(from); k < text.items.size() && text.startOf(k) < to; ++k) {
        const int runFrom = std::max(text.startOf(k), from), runTo = std::min(text.ends[k], to);
        if (runTo <= runFrom) continue;
        QTextCharFormat format;
        format.setForeground(QColor::fromRgba(text.colors[k]));
        if (spec.links) {
            format.setAnchor(true);
            format.setAnchorHref(QString::number(text.items[k].index));
        }
        cursor.insertText(text.items[k].text.sliced(runFrom - text.startOf(k), runTo - runFrom), format);
    }
    document.setTextWidth(spec.width);
    document.documentLayout()->documentSize();  // lays it all out
    if (document.blockCount() != 1) return {};

    QList<LaidLine> lines;
    const QTextLayout* layout = document.begin().layout();
    lines.reserve(layout->lineCount());
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        lines.append({from + line.textStart(), from + line.textStart() + line.textLength(), line.y()});
    }
    return lines;
}

namespace {

// Whether the text at `offset` goes on a word from before it (letters or digits of a script that
// separates its words on both sides).
bool startsInsideWord(const ParagraphText& text, int offset) {
    if (offset <= 0) return false;
    auto wordy = [](QChar c) {
        const QChar::Script script = c.script();
        return c.isLetterOrNumber() && script != QChar::Script_Han && script != QChar::Script_Hiragana &&
               script != QChar::Script_Katakana && script != QChar::Script_Hangul;
    };
    return wordy(text.charAt(offset - 1)) && wordy(text.charAt(offset));
}

}  // namespace

bool ParagraphLineCutter::cut(const ParagraphText& text, int paragraph, const TextLayoutSpec& spec, LineCutPoint& at,
                              int pieceLength, int maxPieces, QList<ParagraphRow>& out, const CutJoins* joins,
                              const std::atomic<bool>* stop) {
    const int length = text.length();
    int longestLine = 32;
    for (int made = 0; made < maxPieces && at.from < length;) {
        if (stop && *stop) return true;
        const bool withLinesAbove = at.linesAbove >= 0 && at.linesAbove < at.from;
        const int windowFrom = withLinesAbove ? at.linesAbove : at.from;
        // The piece and at least two more lines: the line below it must come out whole.
        int windowTo = std::min(length, at.from + pieceLength + 3 * longestLine);
        for (;;) {
            const QList<LaidLine> lines = layOut(text, windowFrom, windowTo, spec);
            if (lines.isEmpty()) return false;
            const auto firstDrawn =
                std::find_if(lines.begin(), lines.end(), [&](const LaidLine& line) { return line.from == at.from; });
            if (firstDrawn == lines.end()) {
                // The lines above break otherwise on their own (they lost what stood before them):
                // the piece is laid out without them.
                at.linesAbove = -1;
                break;
            }
            const int first = int(firstDrawn - lines.begin());
            for (const LaidLine& line : lines) longestLine = std::max(longestLine, line.length());
            int last = first, drawn = lines[first].length();
            while (last + 1 < lines.size() && drawn + lines[last + 1].length() <= pieceLength)
                drawn += lines[++last].length();
            const bool toTheEnd = windowTo == length;
            const bool lastPiece = toTheEnd && last == lines.size() - 1;
            if (!lastPiece && last + 2 >= lines.size() && !toTheEnd) {  // too few lines: lay out more
                windowTo = std::min(length, windowTo + pieceLength + 3 * longestLine);
                continue;
            }
            const int to = lastPiece ? length : lines[last + 1].from;
            // The next piece is laid out from a line that does not start inside a word, among the
            // few above it: a layout that starts in the middle of a word that was broken anywhere
            // can measure a later line a little wider and justify it otherwise.
            int above = last;
            while (above > std::max(0, last - kMostLinesAbove) && startsInsideWord(text, lines[above].from)) --above;
            if (startsInsideWord(text, lines[above].from)) above = last;
            ParagraphRow row = ParagraphRowUtil::range(text, paragraph, at.from, to);
            row.endsParagraph = lastPiece;
            row.contextFrom = windowFrom;
            row.contextTop = lines[first].y;
            row.nextContextFrom = lines[above].from;
            if (!lastPiece) {
                const LaidLine& below = lines[last + 1];
                row.contextTo = below.to;
                row.linesHeight = below.y - lines[first].y;
                row.endsParagraph = false;
            }
            out.append(row);
            at = {to, row.nextContextFrom};
            ++made;
            if (joins && joins->contains(at)) return true;
            break;
        }
    }
    return true;
}

}  // namespace app
