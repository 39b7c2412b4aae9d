// The lines a change of a laid out paragraph draws differently: a recoloured or linked sentence
// only its own lines, down to the next line; the same text none; text that breaks its lines
// elsewhere, another width or another direction all of them.
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include "components/trans_view/drawn_lines.h"

using namespace app;

namespace {

constexpr int kSentences = 8;

// Sentences of a paragraph, the one at `marked` in `markup` ("%1": the sentence).
QString paragraph(int marked = -1, const QString& markup = {}, const QString& extra = {}) {
    QString html;
    for (int i = 0; i < kSentences; ++i) {
        const QString sentence = QStringLiteral("第%1句：会议讨论了下一季度的计划。").arg(i);
        html += i == marked ? markup.arg(sentence)
                            : QStringLiteral("<span style=\"color:#000000\">%1</span>").arg(sentence);
    }
    return html + extra;
}

void layOut(QTextDocument& document, const QString& html, qreal width) {
    document.setDocumentMargin(0);
    QFont font;
    font.setPixelSize(14);
    document.setDefaultFont(font);
    document.setTextWidth(width);
    document.setHtml(html);
    document.size();  // laid out
}

// From the top of the first line that holds the sentence to the top of the line after its last.
QRectF sentenceLines(const QTextDocument& document, int sentence) {
    const QTextBlock block = document.lastBlock();
    const QString text = block.text();
    const int start = int(text.indexOf(QStringLiteral("第%1句").arg(sentence)));
    const int end = int(text.indexOf(QChar(u'。'), start)) + 1;
    const QTextLayout* layout = block.layout();
    const QTextLine first = layout->lineForTextPosition(start);
    const QTextLine last = layout->lineForTextPosition(end - 1);
    const qreal top = layout->position().y() + first.y();
    const qreal bottom = last.lineNumber() + 1 < layout->lineCount()
                             ? layout->position().y() + layout->lineAt(last.lineNumber() + 1).y()
                             : document.size().height();
    return QRectF(0, top, document.textWidth(), bottom - top);
}

struct BandCase {
    const char* what;
    QString after;
    qreal afterWidth;
    int sentence;  // whose lines differ; -1: none
    bool allOfIt;  // the lines themselves differ
};

TEST(DrawnLines, AChangeDrawsOnlyTheLinesItReaches) {
    const QString blue = QStringLiteral("<span style=\"color:#0571E7\">%1</span>");
    const QString linked = QStringLiteral("<a href=\"3\" style=\"text-decoration:none\">%1</a>");
    const BandCase cases[] = {
        {"the same text", paragraph(), 240, -1, false},
        {"a sentence recoloured", paragraph(3, blue), 240, 3, false},
        {"the last sentence recoloured", paragraph(kSentences - 1, blue), 240, kSentences - 1, false},
        {"a sentence linked", paragraph(3, linked), 240, 3, false},
        {"text added, the lines broken elsewhere", paragraph(0, QStringLiteral("<span>另外%1</span>")), 240, -1, true},
        {"another width", paragraph(), 200, -1, true},
        {"right to left", "<div dir=\"rtl\">" + paragraph() + "</div>", 240, -1, true},
    };
    for (const BandCase& c : cases) {
        SCOPED_TRACE(c.what);
        QTextDocument before, after;
        layOut(before, paragraph(), 240);
        layOut(after, c.after, c.afterWidth);
        ASSERT_GE(after.lastBlock().layout()->lineCount(), 4) << "a paragraph of several lines";
        const std::optional<QRectF> band = DrawnLines::changedBand(DrawnLines::of(before), DrawnLines::of(after));
        if (c.allOfIt) {
            EXPECT_FALSE(band.has_value());
            continue;
        }
        ASSERT_TRUE(band.has_value());
        if (c.sentence < 0) {
            EXPECT_TRUE(band->isEmpty()) << band->top() << " to " << band->bottom();
            continue;
        }
        const QRectF lines = sentenceLines(after, c.sentence);
        EXPECT_EQ(*band, lines) << band->top() << " to " << band->bottom() << ", not " << lines.top() << " to "
                                << lines.bottom();
        EXPECT_LT(lines.height(), after.size().height() / 2) << "fewer lines than the paragraph's";
    }
}

}  // namespace
