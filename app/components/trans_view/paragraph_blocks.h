#pragma once
// A paragraph as the view draws it: one block of styled text or, when the paragraph is longer
// than a block may be, several blocks one under the other with no gap between them. Laying out
// styled text takes time in proportion to its length, so a paragraph without end (a service that
// marks no paragraph break, an hour's talk without one) is cut into blocks of bounded length: the
// view builds only the blocks in sight, and a highlight lays out again only the block holding it.
#include "paragraph_data.h"

namespace app {

struct ParagraphBlock {
    ParagraphStart opened;       // where its paragraph opened (a rebuild starts there)
    QList<ParagraphItem> items;  // its runs; a run longer than a block is cut into several
    bool rightToLeft = false;    // the whole paragraph's direction
    bool endsParagraph = true;   // the paragraph's last block: the gap to the next one follows it
    bool operator==(const ParagraphBlock&) const = default;
};

class ParagraphBlockUtil {
public:
    // Text of one block, in UTF-16 units: a long spoken paragraph, laid out again for a highlight
    // in about the time a paragraph of five sentences takes.
    static constexpr int kMaxLength = 400;

    // A paragraph within the bound is one block; a longer one is cut between runs (a run being a
    // sentence, at sentence ends), each block filled as far as the bound allows, and a run longer
    // than a block at a sentence end or a blank in its last half, else at the bound.
    static QList<ParagraphBlock> split(const Paragraph& paragraph, int maxLength = kMaxLength);
    static QList<ParagraphBlock> split(const QList<Paragraph>& paragraphs, int maxLength = kMaxLength);
    // Right to left when a piece is in "ar" or "cn_uyghur".
    static bool isRightToLeft(const Paragraph& paragraph);
};

}  // namespace app
