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
// The largest font that leaves a glyph room in the viewer's width.
constexpr double kPolicyMaxFontPixels = PolicyLayoutBound::kTextWidth / kPolicyAdvanceEms;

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

    // `tables` tables around the frame, `table` the innermost one. Each block and each frame of the
    // root frame is a part.
    void frame(const QTextFrame* frame, int tables, const QTextTable* table) {
        const bool root = frame->parentFrame() == nullptr;
        for (auto it = frame->begin(); !it.atEnd() && !over(); ++it) {
            const double before = cost_.work;
            if (const QTextFrame* child = it.currentFrame()) {
                const auto* childTable = qobject_cast<const QTextTable*>(child);
                if (childTable) this->table(*childTable, tables + 1);
                this->frame(child, childTable ? tables + 1 : tables, childTable ? childTable : table);
            } else {
                block(it.currentBlock(), tables, table);
            }
            if (root) cost_.largestPart = std::max(cost_.largestPart, cost_.work - before);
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

    const QTextDocument& document_;
    const double width_;
    PolicyLayoutCost cost_;
};

}  // namespace

namespace {

// Sets the fonts of a block's text larger than kPolicyMaxFontPixels to that size.
void capFonts(QTextDocument& document, const QTextBlock& block) {
    const auto capped = [](QTextCharFormat format) -> std::optional<QTextCharFormat> {
        if (pixelSize(format) <= kPolicyMaxFontPixels) return std::nullopt;
        format.clearProperty(QTextFormat::FontPointSize);
        format.setProperty(QTextFormat::FontPixelSize, int(kPolicyMaxFontPixels));
        return format;
    };
    QList<std::pair<QTextFragment, QTextCharFormat>> changes;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        if (const auto format = capped(it.fragment().charFormat())) changes.append({it.fragment(), *format});
    QTextCursor cursor(&document);
    for (const auto& [fragment, format] : changes) {
        cursor.setPosition(fragment.position());
        cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
        cursor.setCharFormat(format);
    }
    if (const auto format = capped(block.charFormat())) {
        cursor.setPosition(block.position());
        cursor.setBlockCharFormat(*format);
    }
}

double largestFont(const QTextBlock& block) {
    double largest = pixelSize(block.charFormat());
    for (auto it = block.begin(); !it.atEnd(); ++it) largest = std::max(largest, pixelSize(it.fragment().charFormat()));
    return largest;
}

// Gives a block outside tables the room its lines need in `width`: a first line indented left of
// the text starts at the text's left edge, and margins and indents that leave less than a few
// characters (or three of its largest glyphs) are narrowed, the first line's indent first, then
// the right margin, the left margin and the indent.
void makeRoom(QTextDocument& document, const QTextBlock& block, double width) {
    QTextBlockFormat format = block.blockFormat();
    const auto start = [&] { return std::max(0.0, format.leftMargin()) + indentPixels(document, block, format); };
    const auto available = [&] {
        return width - start() - std::max(0.0, format.rightMargin()) - std::max(0.0, format.textIndent());
    };
    const double room = std::max(PolicyLayoutBound::kMinLineWidth, kPolicyAdvanceEms * largestFont(block));
    double missing = room - available();
    // Qt sets a negative margin to none, but not a negative indent.
    const bool hangsOutside = format.textIndent() < 0 && start() + format.textIndent() < 0;
    if (missing <= 0 && !hangsOutside) return;
    const auto narrowed = [&](double length) {
        const double taken = std::clamp(missing, 0.0, std::max(0.0, length));
        missing -= taken;
        return std::max(0.0, length) - taken;
    };
    if (format.textIndent() > 0) format.setTextIndent(narrowed(format.textIndent()));
    format.setRightMargin(narrowed(format.rightMargin()));
    format.setLeftMargin(narrowed(format.leftMargin()));
    while (missing > 0 && format.indent() > 0) {
        format.setIndent(format.indent() - 1);
        missing -= document.indentWidth();
    }
    if (format.textIndent() < 0 && start() + format.textIndent() < 0) format.setTextIndent(-start());
    QTextCursor cursor(&document);
    cursor.setPosition(block.position());
    cursor.setBlockFormat(format);
}

void makeRoomInFrame(QTextDocument& document, const QTextFrame* frame, double width) {
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        if (const QTextFrame* child = it.currentFrame()) {
            // Cells are as wide as their table leaves them, whatever their margins.
            if (!qobject_cast<const QTextTable*>(child)) makeRoomInFrame(document, child, width);
        } else {
            makeRoom(document, it.currentBlock(), width);
        }
    }
}

}  // namespace

void PolicyLayoutBound::keepInsideTheWidth(QTextDocument& document, double width) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) capFonts(document, block);
    makeRoomInFrame(document, document.rootFrame(), width);
}

PolicyLayoutCost PolicyLayoutBound::cost(const QTextDocument& document, double textWidth) {
    PolicyCostCounter counter(document, textWidth);
    counter.frame(document.rootFrame(), 0, nullptr);
    return counter.cost();
}

double PolicyLayoutBound::parseWork(const PolicyMarkupCount& count) {
    return kTagWork * count.tags + kEndTagStepWork * count.endTagSteps + kAttributePairWork * count.attributePairs +
           kAttributeCharacterWork * count.attributeCharacters +
           (kLongTagCharacterWork - kAttributeCharacterWork) * count.longTagCharacters +
           kTextCharacterWork * count.textCharacters;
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
    return refusal(cost(document, kTextWidth));
}

std::optional<QString> PolicyLayoutBound::refusal(const PolicyLayoutCost& bound) {
    if (bound.work > kMaxWork) return tooLarge("its layout", bound.work, kMaxWork);
    if (bound.largestPart > kMaxPartWork)
        return tooLarge("its layout, in one paragraph or table,", bound.largestPart, kMaxPartWork);
    if (bound.links && bound.longestBlock > kMaxLinkedBlock)
        return QStringLiteral(
                   "the agreement is too large to show (a paragraph of %1 characters in a text with links, "
                   "at most %2)")
            .arg(bound.longestBlock)
            .arg(kMaxLinkedBlock);
    if (bound.height > kMaxHeight)
        return QStringLiteral(
                   "the agreement is too tall to show (it could lay out more than %1 pixels high, at most %2)")
            .arg(bound.height, 0, 'f', 0)
            .arg(kMaxHeight, 0, 'f', 0);
    return std::nullopt;
}

}  // namespace app
