#include "drawn_lines.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>

namespace app {

DrawnLines DrawnLines::of(const QTextDocument& document) {
    DrawnLines drawn;
    drawn.width_ = document.textWidth();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        drawn.blocks_.push_back({block.blockFormat(), block.textDirection()});
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid())
                drawn.runs_.push_back({fragment.position(), fragment.text(), fragment.charFormat()});
        }
        const QTextLayout* layout = block.layout();
        const QPointF origin = layout->position();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            drawn.lines_.push_back({block.position() + line.textStart(), line.textLength(),
                                    QRectF(0, origin.y() + line.y(), drawn.width_, 0)});
        }
    }
    // Each line reaches down to the next one, the last one to the document's end: the space a
    // proportional line height adds belongs to the line above it.
    const qreal end = document.size().height();
    for (size_t i = 0; i < drawn.lines_.size(); ++i) {
        QRectF& rect = drawn.lines_[i].rect;
        rect.setBottom(i + 1 < drawn.lines_.size() ? drawn.lines_[i + 1].rect.top() : std::max(end, rect.top()));
    }
    return drawn;
}

namespace {

// The first place where two lists of runs differ (in a character or its format), walking them from
// their starts; -1 where they are the same. A document splits its text into runs as it was
// built, so the two lists may cut the same text at other places.
template <typename Run, typename Step>
int firstDifference(const std::vector<Run>& a, const std::vector<Run>& b, Step&& step) {
    size_t i = 0, j = 0;
    qsizetype ai = 0, bj = 0;  // characters of the runs passed
    while (i < a.size() && j < b.size()) {
        const Run& x = a[step(i, a.size())];
        const Run& y = b[step(j, b.size())];
        const int xAt = step.place(x, ai), yAt = step.place(y, bj);
        if (xAt != yAt || !(x.format == y.format)) return step.first(xAt, yAt);
        const qsizetype n = std::min(x.text.size() - ai, y.text.size() - bj);
        for (qsizetype k = 0; k < n; ++k)
            if (x.text[step.index(x, ai + k)] != y.text[step.index(y, bj + k)]) return step.place(x, ai + k);
        ai += n, bj += n;
        if (ai == x.text.size()) ++i, ai = 0;
        if (bj == y.text.size()) ++j, bj = 0;
    }
    if (i < a.size()) return step.place(a[step(i, a.size())], ai);
    if (j < b.size()) return step.place(b[step(j, b.size())], bj);
    return -1;
}

// From the start: the run's character `k` and its place.
struct Forwards {
    size_t operator()(size_t n, size_t) const { return n; }
    template <typename Run> qsizetype index(const Run&, qsizetype k) const { return k; }
    template <typename Run> int place(const Run& run, qsizetype k) const { return run.position + int(k); }
    int first(int a, int b) const { return std::min(a, b); }
};

// From the end: the run's character `k` from its end, and the place just after it.
struct Backwards {
    size_t operator()(size_t n, size_t size) const { return size - 1 - n; }
    template <typename Run> qsizetype index(const Run& run, qsizetype k) const { return run.text.size() - 1 - k; }
    template <typename Run> int place(const Run& run, qsizetype k) const {
        return run.position + int(run.text.size() - k);
    }
    int first(int a, int b) const { return std::max(a, b); }
};

}  // namespace

std::optional<QRectF> DrawnLines::changedBand(const DrawnLines& before, const DrawnLines& after) {
    if (before.width_ != after.width_ || before.blocks_ != after.blocks_ || before.lines_ != after.lines_)
        return std::nullopt;
    // The characters that differ, in themselves or in their formats: from the first place that
    // differs from the start to the last one from the end.
    const int from = firstDifference(before.runs_, after.runs_, Forwards{});
    if (from < 0) return QRectF();
    const int to = firstDifference(before.runs_, after.runs_, Backwards{});
    QRectF band;
    for (const Line& line : after.lines_)
        if (line.position < to && from < line.position + std::max(line.length, 1)) band |= line.rect;
    return band;
}

}  // namespace app
