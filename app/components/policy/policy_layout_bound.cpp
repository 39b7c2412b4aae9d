#include "policy_layout_bound.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <algorithm>
#include <cmath>

#include "components/policy/policy_markup_count.h"

namespace app {

namespace {

// Bounds on what a character of any font can take, in units of its font size: a line is never
// taller than two, a glyph never wider than three.
constexpr double kPolicyLineEms = 2;
constexpr double kPolicyAdvanceEms = 3;
// The work of a block, a run of one format or a line break, and a table cell, next to that of one
// character, and what a character costs more where it may take a line of its own (from laying
// out documents made of each).
constexpr double kPolicyBlockWork = 64;
constexpr double kPolicyFragmentWork = 32;
constexpr double kPolicyCellWork = 64;
constexpr double kPolicyTableLineWork = 16;  // each row and column of a table
constexpr double kPolicyOwnLineWork = 3;
// A character of a script that takes longer to shape or to break into lines (Arabic, Hebrew, Thai,
// kana, combining marks, emoji outside the basic plane ...) next to a Chinese, Korean or Latin one.
constexpr double kPolicySlowScriptWork = 5;

// Characters of scripts other than those Qt lays out about as fast as Chinese.
qsizetype slowCharacters(const QString& text) {
    qsizetype slow = 0;
    for (const QChar c : text) {
        if (c.isSurrogate()) {
            ++slow;  // each half of a character outside the basic plane
            continue;
        }
        switch (c.script()) {
        case QChar::Script_Common:
        case QChar::Script_Latin:
        case QChar::Script_Han:
        case QChar::Script_Hangul:
        case QChar::Script_Cyrillic:
        case QChar::Script_Greek: break;
        default: ++slow;
        }
    }
    return slow;
}

double pixelSize(const QTextCharFormat& format) {
    const QFont font = format.font();
    if (font.pixelSize() > 0) return font.pixelSize();
    if (font.pointSizeF() > 0) return font.pointSizeF() * 96 / 72;
    return PolicyLayoutBound::kFontPixelSize;
}

double lineHeight(const QTextBlockFormat& format, double fontPixels) {
    const double single = kPolicyLineEms * fontPixels;
    const double value = format.lineHeight();
    switch (format.lineHeightType()) {
    case QTextBlockFormat::ProportionalHeight: return single * std::max(1.0, value / 100);
    case QTextBlockFormat::FixedHeight:
    case QTextBlockFormat::MinimumHeight: return std::max(single, value);
    case QTextBlockFormat::LineDistanceHeight: return single + std::max(0.0, value);
    default: return single;
    }
}

// A block's indent in pixels: its own and its list's levels.
double indentPixels(const QTextDocument& document, const QTextBlock& block, const QTextBlockFormat& format) {
    double indent = format.indent();
    if (const QTextList* list = block.textList()) indent += list->format().indent();
    return indent * document.indentWidth();
}

class PolicyCostCounter {
public:
    PolicyCostCounter(const QTextDocument& document, double textWidth) : document_(document), width_(textWidth) {}

    bool over() const {
        return cost_.work > PolicyLayoutBound::kMaxWork || cost_.height > PolicyLayoutBound::kMaxHeight;
    }
    PolicyLayoutCost cost() const { return cost_; }

    // `tables` tables around the frame, `table` the innermost one.
    void frame(const QTextFrame* frame, int tables, const QTextTable* table) {
        for (auto it = frame->begin(); !it.atEnd() && !over(); ++it) {
            if (const QTextFrame* child = it.currentFrame()) {
                const auto* childTable = qobject_cast<const QTextTable*>(child);
                if (childTable) this->table(*childTable, tables + 1);
                this->frame(child, childTable ? tables + 1 : tables, childTable ? childTable : table);
            } else {
                block(it.currentBlock(), tables, table);
            }
        }
    }

private:
    void table(const QTextTable& table, int level) {
        const QTextTableFormat format = table.format();
        const double edges = format.cellSpacing() + 2 * format.border();
        cost_.work += kPolicyTableLineWork * (table.rows() + table.columns()) * std::ldexp(1.0, level);
        cost_.height += format.topMargin() + format.bottomMargin() + 2 * (format.border() + format.padding()) +
                        (table.rows() + 1) * edges + table.rows() * 2 * std::max(0.0, format.cellPadding());
    }

    void block(const QTextBlock& block, int tables, const QTextTable* table) {
        const QTextBlockFormat format = block.blockFormat();
        const qsizetype characters = block.length();
        const QString text = block.text();
        const qsizetype forcedBreaks = text.count(QChar::LineSeparator);
        double fontPixels = pixelSize(block.charFormat());
        double advance = 0;  // the widest the block's text can be, in pixels
        int fragments = 0;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat charFormat = fragment.charFormat();
            cost_.links = cost_.links || charFormat.isAnchor();
            const double pixels = pixelSize(charFormat);
            fontPixels = std::max(fontPixels, pixels);
            advance += fragment.length() * kPolicyAdvanceEms * pixels;
            ++fragments;
        }
        cost_.longestBlock = std::max(cost_.longestBlock, characters);
        const QTextTableCell cell = table ? table->cellAt(block.position()) : QTextTableCell();
        const bool startsCell = cell.isValid() && cell.firstPosition() == block.position();
        // Outside tables (where cells are as wide as their text lets them) a block squeezed
        // narrower than a glyph lays out a line for each character.
        const bool squeezed = tables == 0 && availableWidth(block, format) <= kPolicyAdvanceEms * fontPixels;
        if (tables == 0 && pastTheEdge(block, format, fontPixels)) cost_.pastTheEdge = true;
        const double weighted = characters + (kPolicySlowScriptWork - 1) * double(slowCharacters(text));
        cost_.work +=
            (weighted * (squeezed ? 1 + kPolicyOwnLineWork : 1) + kPolicyFragmentWork * (fragments + forcedBreaks) +
             (startsCell ? kPolicyCellWork : kPolicyBlockWork)) *
            std::ldexp(1.0, tables);
        cost_.height += format.topMargin() + format.bottomMargin() +
                        lines(block, format, characters, forcedBreaks, fontPixels, advance, tables > 0) *
                            lineHeight(format, fontPixels);
        if (startsCell) {
            const QTextTableFormat tableFormat = table->format();
            const QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
            const double padding = std::max(0.0, tableFormat.cellPadding());
            cost_.height +=
                (cellFormat.hasProperty(QTextFormat::TableCellTopPadding) ? cellFormat.topPadding() : padding) +
                (cellFormat.hasProperty(QTextFormat::TableCellBottomPadding) ? cellFormat.bottomPadding() : padding) +
                tableFormat.cellSpacing() + 2 * tableFormat.border();
        }
    }

    // The most lines the block can take. A cell can be squeezed to one character a line. Outside
    // tables a greedy wrap fills every line but the last to more than half the width on average
    // (a line and the next line's first word do not fit in one), unless the width left is
    // narrower than a glyph.
    double lines(const QTextBlock& block, const QTextBlockFormat& format, qsizetype characters, qsizetype forcedBreaks,
                 double fontPixels, double advance, bool inTable) const {
        if (inTable) return characters;
        const double available = availableWidth(block, format);
        if (available <= kPolicyAdvanceEms * fontPixels) return characters;
        return std::min(double(characters), 1 + forcedBreaks + std::ceil(2 * advance / available));
    }

    // The width a block's lines get outside tables, after its margins and indents.
    double availableWidth(const QTextBlock& block, const QTextBlockFormat& format) const {
        return width_ - format.leftMargin() - format.rightMargin() - indentPixels(document_, block, format) -
               std::max(0.0, format.textIndent());
    }

    // Margins and indents push the block's text past the right edge: too little room is left for a
    // glyph or a few characters.
    bool pastTheEdge(const QTextBlock& block, const QTextBlockFormat& format, double fontPixels) const {
        const double room = std::max(PolicyLayoutBound::kMinLineWidth, kPolicyAdvanceEms * fontPixels);
        return availableWidth(block, format) < room;
    }

    const QTextDocument& document_;
    const double width_;
    PolicyLayoutCost cost_;
};

}  // namespace

void PolicyLayoutBound::keepFirstLinesInside(QTextDocument& document) {
    QTextCursor cursor(&document);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (format.textIndent() >= 0) continue;
        // Qt sets a negative margin to none, but not a negative indent.
        const double start = std::max(0.0, format.leftMargin()) + indentPixels(document, block, format);
        if (start + format.textIndent() >= 0) continue;
        format.setTextIndent(-start);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
}

PolicyLayoutCost PolicyLayoutBound::cost(const QTextDocument& document, double textWidth) {
    PolicyCostCounter counter(document, textWidth);
    counter.frame(document.rootFrame(), 0, nullptr);
    return counter.cost();
}

double PolicyLayoutBound::parseWork(const PolicyMarkupCount& count) {
    return kTagWork * count.tags + kAttributePairWork * count.attributePairs +
           kAttributeCharacterWork * count.attributeCharacters + kTextCharacterWork * count.textCharacters;
}

std::optional<QString> PolicyLayoutBound::lengthRefusal(qsizetype length) {
    if (length <= kMaxLength) return std::nullopt;
    return QStringLiteral("the agreement is too long to show (%1 characters, at most %2)").arg(length).arg(kMaxLength);
}

namespace {
QString tooLarge(const char* what, double work, double bound) {
    return QStringLiteral("the agreement is too large to show (%1 would take more than %2 units, at most %3)")
        .arg(QLatin1String(what))
        .arg(work, 0, 'f', 0)
        .arg(bound, 0, 'f', 0);
}
}  // namespace

std::optional<QString> PolicyLayoutBound::buildRefusal(double work) {
    if (work <= kMaxBuildWork) return std::nullopt;
    return tooLarge("building it", work, kMaxBuildWork);
}

std::optional<QString> PolicyLayoutBound::refusal(const QTextDocument& document) {
    const PolicyLayoutCost bound = cost(document, kTextWidth);
    if (bound.work > kMaxWork) return tooLarge("its layout", bound.work, kMaxWork);
    if (bound.links && bound.longestBlock > kMaxLinkedBlock)
        return QStringLiteral(
                   "the agreement is too large to show (a paragraph of %1 characters in a text with links, "
                   "at most %2)")
            .arg(bound.longestBlock)
            .arg(kMaxLinkedBlock);
    if (bound.pastTheEdge)
        return QStringLiteral(
            "the agreement does not fit the viewer's width (margins or indents leave a paragraph too little room)");
    if (bound.height > kMaxHeight)
        return QStringLiteral(
                   "the agreement is too tall to show (it could lay out more than %1 pixels high, at most %2)")
            .arg(bound.height, 0, 'f', 0)
            .arg(kMaxHeight, 0, 'f', 0);
    return std::nullopt;
}

}  // namespace app
