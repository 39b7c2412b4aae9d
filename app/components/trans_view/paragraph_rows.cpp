#include "paragraph_rows.h"

#include <atomic>

namespace app {
namespace {

// Where a run longer than a block is cut: after a sentence end or a blank in the last half of
// the bound, else at the bound (never between the halves of a surrogate pair).
int blockCutPoint(QStringView text, int maxLength) {
    static const QString ends = QStringLiteral("。！？；….!?;؟۔།");
    for (int at = maxLength; at > maxLength / 2; --at) {
        const QChar c = text[at - 1];
        if (c.isSpace() || ends.contains(c)) return at;
    }
    return text[maxLength - 1].isHighSurrogate() ? maxLength - 1 : maxLength;
}

}  // namespace

quint64 ShownParagraph::nextVersion() {
    static std::atomic<quint64> last{0};
    return ++last;
}

int ShownParagraph::frontAt(const LineCutPoint& at) const {
    if (cutAt == at) return -1;
    for (int i = 0; i < ahead.size(); ++i)
        if (ahead[i].at == at) return i;
    return -2;
}

ParagraphRow ParagraphRowUtil::range(const ParagraphText& text, int paragraph, int from, int to) {
    ParagraphRow row;
    row.paragraph = paragraph;
    row.from = row.contextFrom = from;
    row.to = row.contextTo = to;
    std::tie(row.firstSegment, row.lastSegment) = text.segmentsIn(from, to);
    return row;
}

ParagraphRow ParagraphRowUtil::whole(const ParagraphText& text, int paragraph) {
    return range(text, paragraph, 0, text.length());
}

QList<ParagraphRow> ParagraphRowUtil::blocks(const ParagraphText& text, int paragraph, int from, int length) {
    QList<ParagraphRow> out;
    const int end = text.length();
    int blockFrom = from;
    auto close = [&](int at) {
        ParagraphRow row = range(text, paragraph, blockFrom, at);
        row.endsParagraph = false;
        out.append(row);
        blockFrom = at;
    };
    for (int k = from < end ? text.itemAt(from) : int(text.items.size()); k < text.items.size(); ++k) {
        int runFrom = std::max(text.startOf(k), from);
        const int runTo = text.ends[k];
        // A run that does not fit in the open block opens the next one.
        if (runFrom > blockFrom && runFrom - blockFrom + (runTo - runFrom) > length) close(runFrom);
        const QString& run = text.items[k].text;
        const int runStart = text.startOf(k);
        while (runTo - runFrom > length) {
            close(runFrom + blockCutPoint(QStringView(run).sliced(runFrom - runStart), length));
            runFrom = blockFrom;
        }
    }
    ParagraphRow last = range(text, paragraph, blockFrom, end);
    last.endsParagraph = true;
    out.append(last);
    return out;
}

}  // namespace app
