#include "paragraph_text.h"

#include <algorithm>

namespace app {
namespace {

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// The text as the import leaves it after `afterBlank` (whether a blank was drawn last): white
// space becomes one blank, dropped after a blank. The text itself when nothing changes.
QString collapseWhiteSpace(const QString& text, bool& afterBlank) {
    bool changes = false;
    bool blank = afterBlank;
    for (QChar c : text) {
        if (!ParagraphText::collapses(c)) {
            blank = false;
        } else {
            changes = changes || blank || c != QLatin1Char(' ');
            blank = true;
        }
    }
    if (!changes) {
        afterBlank = blank;
        return text;
    }
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (!ParagraphText::collapses(c)) {
            out += c;
            afterBlank = false;
        } else if (!afterBlank) {
            out += QLatin1Char(' ');
            afterBlank = true;
        }
    }
    return out;
}

// Right to left when a piece is in "ar" or "cn_uyghur".
bool isRightToLeft(const QList<ParagraphItem>& items) {
    return std::any_of(items.begin(), items.end(), [](const ParagraphItem& i) {
        return i.language == QStringLiteral("ar") || i.language == QStringLiteral("cn_uyghur");
    });
}

}  // namespace

bool ParagraphText::collapses(QChar c) {
    // The no-break space stays; a paragraph separator would end the text's block.
    return c.isSpace() && c != QChar::Nbsp && c != QChar::ParagraphSeparator;
}

bool ParagraphText::breaksBlock(QChar c) {
    return c == QChar::ParagraphSeparator || c == QChar(0xFDD0) || c == QChar(0xFDD1) || c == QChar(0);
}

QRgb ParagraphText::colorOf(const Segment& segment) {
    const OptionalText color = segment.attributes.color();
    if (!color || color->size() != 7 || color->front() != QLatin1Char('#')) return qRgb(0, 0, 0);
    QRgb rgb = 0;
    for (int i = 1; i < 7; ++i) {
        const int digit = hexDigit(color->at(i));
        if (digit < 0) return qRgb(0, 0, 0);
        rgb = rgb << 4 | QRgb(digit);
    }
    return 0xFF000000u | rgb;
}

ParagraphText ParagraphText::from(const Paragraph& paragraph, const QList<Segment>& segments) {
    ParagraphText out;
    out.opened = paragraph.opened;
    out.rightToLeft = isRightToLeft(paragraph.items);
    out.items.reserve(paragraph.items.size());
    out.ends.reserve(paragraph.items.size());
    out.colors.reserve(paragraph.items.size());
    bool afterBlank = true;  // the import drops white space at the start
    int end = 0;
    for (const ParagraphItem& item : paragraph.items) {
        ParagraphItem shown{item.index, collapseWhiteSpace(item.text, afterBlank), item.language};
        end += int(shown.text.size());
        if (out.oneBlock) out.oneBlock = std::none_of(shown.text.begin(), shown.text.end(), breaksBlock);
        out.ends.append(end);
        out.colors.append(item.index >= 0 && item.index < segments.size() ? colorOf(segments[item.index])
                                                                          : qRgb(0, 0, 0));
        out.items.append(std::move(shown));
    }
    return out;
}

int ParagraphText::itemAt(int offset) const {
    const auto it = std::upper_bound(ends.begin(), ends.end(), offset);
    return it == ends.end() ? int(ends.size()) - 1 : int(it - ends.begin());
}

QChar ParagraphText::charAt(int offset) const {
    const int item = itemAt(offset);
    return item >= 0 && offset >= startOf(item) && offset < ends[item] ? items[item].text[offset - startOf(item)]
                                                                       : QChar();
}

std::pair<int, int> ParagraphText::segmentsIn(int from, int to) const {
    if (items.isEmpty()) return {0, 0};
    // First: the first item that goes on after `from`, or an item without text at or after it.
    int first = int(std::lower_bound(ends.begin(), ends.end(), from) - ends.begin());
    while (first < items.size() && ends[first] == from && startOf(first) < from) ++first;
    // Last: the last item that starts before `to`; at the paragraph's end, the last item.
    int last =
        to >= length() ? int(items.size()) - 1 : int(std::lower_bound(ends.begin(), ends.end(), to) - ends.begin());
    while (last >= 0 && startOf(last) >= to && to < length()) --last;
    if (first >= items.size() || last < first) {
        const int at = itemAt(from);
        return {items[at].index, items[at].index};
    }
    return {items[first].index, items[last].index};
}

int ParagraphText::firstDifference(const ParagraphText& a, const ParagraphText& b) {
    if (a.rightToLeft != b.rightToLeft) return 0;
    const qsizetype common = std::min(a.items.size(), b.items.size());
    for (qsizetype k = 0; k < common; ++k) {
        const int start = a.startOf(int(k));
        if (a.items[k].index != b.items[k].index || a.colors[k] != b.colors[k]) return start;
        const QString& x = a.items[k].text;
        const QString& y = b.items[k].text;
        if (x != y) {
            qsizetype same = 0;
            while (same < x.size() && same < y.size() && x[same] == y[same]) ++same;
            return start + int(same);
        }
    }
    return std::min(a.length(), b.length());
}

}  // namespace app
