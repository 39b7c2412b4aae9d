/*
 * Cuts paragraphs into blocks whose text stays within a length bound. Each piece keeps its run's
 * segment index and language. `split` moves whole runs into the open block until the next one
 * would overflow it. It cuts runs longer than the bound at `blockCutPoint`. Every block carries
 * its paragraph's start and direction, and only the last one is marked as ending the paragraph.
 */
#include "paragraph_blocks.h"

#include <algorithm>

namespace app {
namespace {

// Where a run longer than a block is cut: after a sentence end or a blank in the last half of
// the bound, else at the bound (never between the halves of a surrogate pair).
qsizetype blockCutPoint(QStringView text, qsizetype maxLength) {
    // The search runs from the bound back to just over half of it. With a bound of 400 the cut
    // lands between 201 and 400.
    static const QString ends = QStringLiteral("。！？；….!?;؟۔།");
    for (qsizetype at = maxLength; at > maxLength / 2; --at) {
        const QChar c = text[at - 1];
        if (c.isSpace() || ends.contains(c)) return at;
    }
    // Callers pass only text longer than `maxLength`, so the index read here is in range.
    return text[maxLength - 1].isHighSurrogate() ? maxLength - 1 : maxLength;
}

}  // namespace

bool ParagraphBlockUtil::isRightToLeft(const Paragraph& paragraph) {
    return std::any_of(paragraph.items.begin(), paragraph.items.end(), [](const ParagraphItem& i) {
        // Each item's optional language is compared with the code; an absent language matches
        // neither.
        return i.language == QStringLiteral("ar") || i.language == QStringLiteral("cn_uyghur");
    });
}

QList<ParagraphBlock> ParagraphBlockUtil::split(const Paragraph& paragraph, int maxLength) {
    const bool rightToLeft = isRightToLeft(paragraph);
    qsizetype total = 0;
    for (const ParagraphItem& item : paragraph.items) total += item.text.size();
    // A paragraph that fits becomes one block holding all its items.
    if (total <= maxLength) return {ParagraphBlock{paragraph.opened, paragraph.items, rightToLeft, true}};

    QList<ParagraphBlock> out;
    ParagraphBlock open{paragraph.opened, {}, rightToLeft, false};
    qsizetype length = 0;
    auto close = [&] {
        out.append(std::move(open));
        open = ParagraphBlock{paragraph.opened, {}, rightToLeft, false};
        length = 0;
    };
    for (const ParagraphItem& item : paragraph.items) {
        // A run that would overflow a non-empty block starts a new one. An empty block takes the
        // run even when it is too long, and the loop below then cuts it.
        if (length > 0 && length + item.text.size() > maxLength) close();
        QStringView rest(item.text);
        while (rest.size() > maxLength) {
            const qsizetype cut = blockCutPoint(rest, maxLength);
            open.items.append({item.index, rest.first(cut).toString(), item.language});
            close();
            rest = rest.sliced(cut);
        }
        if (rest.size() == item.text.size())
            open.items.append(item);  // whole: its text stays shared
        else
            open.items.append({item.index, rest.toString(), item.language});
        // Only the last piece stays in the open block, so only its length counts.
        length += rest.size();
    }
    open.endsParagraph = true;
    out.append(std::move(open));
    return out;
}

QList<ParagraphBlock> ParagraphBlockUtil::split(const QList<Paragraph>& paragraphs, int maxLength) {
    QList<ParagraphBlock> out;
    for (const Paragraph& paragraph : paragraphs) out.append(split(paragraph, maxLength));
    return out;
}

}  // namespace app
