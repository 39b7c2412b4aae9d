/*
 * Records what a laid out QTextDocument draws and compares two such records. `of` walks each
 * block's layout lines and cuts the block's fragments to each line's character range. It merges
 * neighbouring slices of one format into runs. A last pass then stretches each line's rect down to
 * the next line's top. `changedBand` gives a band only when both records have the same blocks and
 * the same line places, and then unites the rects of lines whose runs differ.
 */
#include "drawn_lines.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>

namespace app {

DrawnLines DrawnLines::of(const QTextDocument& document) {
    DrawnLines drawn;
    // Every line rect spans the whole text width from x 0, so a band covers full rows.
    const qreal width = document.textWidth();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        drawn.blocks_.push_back({block.blockFormat(), block.textDirection()});
        std::vector<QTextFragment> fragments;
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().isValid()) fragments.push_back(it.fragment());
        const QTextLayout* layout = block.layout();
        // Line positions are relative to the block's layout, so the block's top is added to each.
        const qreal top = layout->position().y();
        size_t next = 0;  // the first fragment that reaches the line
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine textLine = layout->lineAt(i);
            Line line{block.position() + textLine.textStart(),
                      textLine.textLength(),
                      QRectF(0, top + textLine.y(), width, 0),
                      {}};
            const int end = line.position + line.length;
            // Fragments are in document order, so `next` only moves forward. A fragment at 0 of
            // length 10 is passed over for a line starting at 10.
            while (next < fragments.size() && fragments[next].position() + fragments[next].length() <= line.position)
                ++next;
            for (size_t k = next; k < fragments.size() && fragments[k].position() < end; ++k) {
                const QTextFragment& fragment = fragments[k];
                const int from = std::max(fragment.position(), line.position);
                const int to = std::min(fragment.position() + fragment.length(), end);
                const QString text = fragment.text().mid(from - fragment.position(), to - from);
                // Merging makes runs compare equal however Qt happened to split the fragments.
                if (!line.runs.empty() && line.runs.back().format == fragment.charFormat())
                    line.runs.back().text += text;
                else
                    line.runs.push_back({text, fragment.charFormat()});
            }
            drawn.lines_.push_back(std::move(line));
        }
    }
    // Each line reaches down to the next one, the last one to the document's end: the space a
    // proportional line height adds belongs to the line above it.
    const qreal end = document.size().height();
    for (size_t i = 0; i < drawn.lines_.size(); ++i) {
        QRectF& rect = drawn.lines_[i].rect;
        // The last line reaches the document's end; `max` keeps its height from going negative.
        rect.setBottom(i + 1 < drawn.lines_.size() ? drawn.lines_[i + 1].rect.top() : std::max(end, rect.top()));
    }
    return drawn;
}

std::optional<QRectF> DrawnLines::changedBand(const DrawnLines& before, const DrawnLines& after) {
    // Differing blocks or line counts mean the layout itself changed, so no band is given.
    if (before.blocks_ != after.blocks_ || before.lines_.size() != after.lines_.size()) return std::nullopt;
    QRectF band;
    for (size_t i = 0; i < after.lines_.size(); ++i) {
        const Line& was = before.lines_[i];
        const Line& is = after.lines_[i];
        if (!was.samePlace(is)) return std::nullopt;  // the place holds the width laid out
        // The band starts null, so uniting yields the first changed rect. With no change it stays
        // empty.
        if (was.runs != is.runs) band |= is.rect;
    }
    return band;
}

}  // namespace app
