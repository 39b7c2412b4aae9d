// An agreement is shown only when laying it out cannot freeze the window: the bounds on its work
// and height are upper bounds of what Qt lays out, and the documents that froze it are refused.
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include "components/policy/policy_document.h"
#include "components/policy/policy_html.h"
#include "components/policy/policy_layout_bound.h"
#include "ordinary_agreements.h"

using app::PolicyHtml;
using app::PolicyLayoutBound;

namespace {

// Built as the viewer builds its text.
struct ViewerDocument {
    // The margin and default pixel size are set before setHtml, so the parsed text starts from the
    // same zero margin and kFontPixelSize font that PolicyLayoutBound assumes when it computes its
    // bound.
    explicit ViewerDocument(const QString& html) {
        document.setDocumentMargin(0);
        QFont font;
        font.setPixelSize(PolicyLayoutBound::kFontPixelSize);
        document.setDefaultFont(font);
        document.setHtml(html);
    }
    QTextDocument document;
};

// Each pass appends one UTF-16 unit, either "。" or a CJK character from 0x4E00 to 0x51CF, so the
// result has exactly `length` characters. Every 13th one is a full stop, for example i = 12 and i
// = 25. The character index (i * 37) % 2000 repeats only after 2000 steps, so the text is not one
// glyph repeated.
QString boundChinese(int length) {
    QString text;
    for (int i = 0; text.size() < length; ++i)
        text += i % 13 == 12 ? QStringLiteral("。") : QString(QChar(0x4E00 + (i * 37) % 2000));
    return text;
}

QString plainAgreement(int length) {
    // Static, so the 187-character clause is built once and shared by every call.
    static const QString clause = "<p>" + boundChinese(180) + "</p>";
    QString html;
    // The loop stops at the first size at or past `length`, so the result may overrun it by up to
    // one clause plus a heading. Clause 0, 20, 40 and so on is preceded by an h2 heading: i = 0
    // gives 第1条 and i = 20 gives 第2条.
    for (int i = 0; html.size() < length; ++i)
        html += (i % 20 == 0 ? QString("<h2>第%1条</h2>").arg(i / 20 + 1) : QString()) + clause;
    return html;
}

// `count` attributes on one tag, each of its own name.
QString attributes(int count) {
    QString html = "<p";
    // The names run a0, a1 up to a(count-1), all distinct, so none collapses into another as a
    // repeated attribute would.
    for (int i = 0; i < count; ++i) html += QString(" a%1=\"1\"").arg(i);
    return html + ">条款</p>";
}

QString fontFamilies(int count) {
    QString html;
    // Each span names a family of its own, f0 to f(count-1), so the document asks for `count`
    // distinct fonts.
    for (int i = 0; i < count; ++i) html += QString("<span style=\"font-family: f%1\">条款</span>").arg(i);
    return html;
}

}  // namespace

// The height bound holds for what Qt really lays out, whatever squeezes the text into narrow
// lines or stretches its lines, margins and cells.
TEST(PolicyLayoutBound, NothingLaysOutTallerThanItsBound) {
    // 60 copies of a 30-character sentence make 1,800 characters with spaces to break at.
    const QString words = QString("Terms of service apply here. ").repeated(60);
    struct Case {
        const char* name;
        QString html;
    };
    // Each case pushes one measure to an extreme, such as 1000pt fonts, 1000em margins, 1000-pixel
    // padding or nested tables, where a loose bound would fall below Qt's real height.
    const QList<Case> cases = {
        {"plain agreement", plainAgreement(20000)},
        {"English", "<p>" + words + "</p>"},
        {"big font", "<p style=\"font-size: 1000pt\">" + words + "</p><h1>" + words + "</h1>"},
        {"font size attribute", "<font size=\"7\"><big>" + words + "</big></font>"},
        {"margins in em", "<p style=\"margin-bottom: 1000em; margin-top: 1000px\">a</p>"},
        {"line heights", "<p style=\"line-height: 1000\">" + words + "</p><p style=\"line-height: 1000px\">" + words +
                             "</p><p style=\"line-height: 1000%\">" + words + "</p>"},
        {"squeezed cell",
         "<table><tr><td style=\"padding-left: 1000px\">x</td><td>" + boundChinese(3000) + "</td></tr></table>"},
        {"narrow table", "<table width=\"1\"><tr><td>" + words + "</td></tr></table>"},
        {"padded nested tables",
         QString("<table cellpadding=\"1000\" cellspacing=\"1000\" border=\"1000\"><tr><td>t ").repeated(4) + words},
        {"spanned rows", "<table cellspacing=\"1000\" border=\"1000\"><tr><td rowspan=\"1000\">x</td></tr></table>"},
        {"cell padding styles", "<table><tr><td style=\"padding: 1000px\">a</td><td style=\"padding: 1000em\">" +
                                    words + "</td></tr></table>"},
        {"indented", "<p style=\"margin-left: 1000px; text-indent: 1000px\">" + words + "</p>"},
        {"nested lists", QString("<ul><li>item ").repeated(30) + words},
        {"nested quotes", QString("<blockquote>q ").repeated(20) + words},
        {"line breaks", "<p>" + QString("a<br>").repeated(3000) + "</p>"},
        {"preformatted", "<pre>" + QString(5000, 'p') + "\n" + words + "</pre>"},
        {"rules and headings", QString("<hr><h1>h</h1><h6>h</h6>").repeated(100)},
        {"long run", "<p>" + QString(20000, 'x') + "</p>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The document is built from the sanitized HTML, so the bound is tested on what survives
        // sanitizing.
        ViewerDocument built(PolicyHtml::sanitized(c.html));
        // The cost is taken at kTextWidth, the same width the document is laid out at next, so the
        // two heights describe one layout.
        const app::PolicyLayoutCost bound = PolicyLayoutBound::cost(built.document, PolicyLayoutBound::kTextWidth);
        built.document.setTextWidth(PolicyLayoutBound::kTextWidth);
        // size() makes Qt lay the whole document out at that width.
        const double height = built.document.size().height();
        // A positive height shows that something was really laid out, so the bound check cannot
        // pass on an empty document.
        EXPECT_GT(height, 0);
        EXPECT_LE(height, bound.height);
    }
}

// What froze the window, or kept the viewer's worker busy for minutes, is refused with the reason
// (what would take too long to build before anything is built); ordinary agreements, long ones in
// any script included, and the worst documents the sanitizer tames are shown.
TEST(PolicyLayoutBound, RefusesWhatWouldFreezeTheWindow) {
    struct Case {
        const char* name;
        QString html;
        const char* refused;  // a part of the reason, or nothing when shown
    };
    const QString list = "<li>条款内容</li>";
    // Neighbouring cases bracket the limits: 1,500 list items are shown but 3,000 are refused, 100
    // KB without a space is shown but 690 KB is refused, and 200 attributes are shown but 10,000
    // are refused. `refused` is matched as a substring of the reason.
    const QList<Case> cases = {
        {"an ordinary agreement", plainAgreement(60000), nullptr},
        {"a long agreement", plainAgreement(90000), nullptr},
        {"20 nested tables", QString("<table><tr><td>").repeated(20) + "平台协议", nullptr},
        {"40 nested tables", QString("<table><tr><td>").repeated(40) + "平台协议", nullptr},
        {"100 KB without a space", "<p>" + QString(100 * 1024, 'x') + "</p>", nullptr},
        {"tables four deep around a short agreement", QString("<table><tr><td>").repeated(4) + plainAgreement(4000),
         nullptr},
        {"a table of 100 rows of five cells",
         "<table border=\"1\">" +
             QString("<tr>%1</tr>").arg(QString("<td>第三方SDK名称</td>").repeated(5)).repeated(100) + "</table>",
         nullptr},
        {"a list of 1,500 items", "<ul>" + list.repeated(1500) + "</ul>", nullptr},
        {"taller than Qt lays out (22 KB)", QString("<p style=\"margin-bottom: 1000em\">a</p>").repeated(700),
         "too tall"},
        {"a longer agreement", plainAgreement(500000), nullptr},
        {"a Thai agreement of 40,000 characters (slower to break into lines than Chinese)",
         "<p>" + QString::fromUtf8("สวัสดีชาวโลก ").repeated(3000) + "</p>", "its layout"},
        {"690 KB without a space", "<p>" + QString(690 * 1024, 'x') + "</p>", "its layout"},
        {"Chinese squeezed into a cell",
         "<table><tr><td style=\"padding-left: 1000px\">x</td><td>" + boundChinese(300000) + "</td></tr></table>",
         "its layout"},
        {"tables four deep around a large agreement", QString("<table><tr><td>").repeated(4) + plainAgreement(200000),
         "its layout"},
        {"a list of 50,000 items (1 MB)", "<ul>" + list.repeated(50000) + "</ul>", "building it"},
        {"a list of 3,000 items", "<ul>" + list.repeated(3000) + "</ul>", "building it"},
        {"a grid grown by column spans (34 KB)",
         "<table>" + QString("<tr><td colspan=\"1000\">b</td></tr>").repeated(1000) + "</table>", "building it"},
        {"a grid grown by row spans (44 KB)",
         "<table><tr>" + QString("<td rowspan=\"1000\">a</td>").repeated(1000) + "</tr>" +
             QString("<tr><td>b</td></tr>").repeated(999) + "</table>",
         "building it"},
        {"end tags that close nothing", QString("<b>").repeated(31000) + QString("</i>").repeated(200000),
         "building it"},
        {"40,000 line breaks", "<p>" + QString("a<br>").repeated(40000) + "</p>", "building it"},
        {"too much text", "<p>" + QString("a ").repeated(1100000) + "</p>", "building it"},
        {"a table of 10,000 rows", "<table>" + QString("<tr><td>a</td><td>b</td></tr>").repeated(10000) + "</table>",
         "building it"},
        {"too long to build", QString(9000000, '&'), "too long"},
        {"2,000 spans with distinct font families (89 KB)", fontFamilies(2000), nullptr},
        {"20 nested lists (276 bytes)", QString("<ul><li>条款").repeated(20), nullptr},
        {"a tag with 200 attributes", attributes(200), nullptr},
        {"10,000 attributes on one tag", attributes(10000), "building it"},
        {"20,000 attributes on one tag", attributes(20000), "building it"},
        {"a 7.8 MB style", "<p style=\"" + QString("color: red; ").repeated(650000) + "\">条款</p>", "building it"},
        {"a 7.9 MB address", "<a href=\"https://example.org/" + QString(7900000, 'x') + "\">条款</a>", "building it"},
        {"a body near the reply cap", plainAgreement(5500000), "building it"},
        {"2,000,000 '<'", QString(2000000, '<'), "building it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // prepared() either refuses, giving a reason, or gives the HTML and a built document.
        const PolicyHtml::Prepared prepared = PolicyHtml::prepared(c.html);
        // A refusal must leave no HTML and no document behind, so the viewer has nothing it could
        // still lay out.
        if (c.refused) {
            EXPECT_TRUE(prepared.refusal.contains(c.refused)) << prepared.refusal.toStdString();
            EXPECT_TRUE(prepared.html.isEmpty());
            EXPECT_FALSE(prepared.document);
        } else {
            // A shown agreement carries an empty reason, non-empty HTML and a document.
            EXPECT_EQ(prepared.refusal, "");
            EXPECT_FALSE(prepared.html.isEmpty());
            EXPECT_TRUE(prepared.document);
        }
    }
}

// Margins, indents and fonts that leave a paragraph no room put its text past the viewer's edge,
// where nothing shows (a margin of 1000 pixels left an empty page): such a paragraph is brought
// inside the width, with every word, and the rest of the agreement is shown as it is.
TEST(PolicyLayoutBound, EveryParagraphIsBroughtInsideTheViewersWidth) {
    // Chinese and Latin words are mixed so that both kinds of line breaking meet the squeezed
    // width.
    const QString words = QString("条款内容 terms apply ").repeated(20);
    struct Case {
        const char* name;
        QString html;
    };
    // Each case narrows or shifts the room a paragraph gets through margins, negative or hanging
    // indents, nesting or font size. Most push the text past one edge of kTextWidth.
    const QList<Case> cases = {
        {"an ordinary agreement", plainAgreement(20000)},
        {"20 nested lists", QString("<ul><li>条款").repeated(20) + words},
        {"6 nested quotes", QString("<blockquote>引用").repeated(6) + words},
        {"a hanging indent", "<p style=\"margin-left: 21pt; text-indent: -21pt\">" + words + "</p>"},
        {"a hanging indent wider than its margin (starts at the edge)",
         "<p style=\"text-indent: -1000px\">" + words + "</p><ul><li style=\"text-indent: -200px\">" + words +
             "</li></ul>"},
        {"a negative margin (Qt sets none)", "<p style=\"margin-left: -1000px\">" + words + "</p>"},
        {"3 nested definitions", QString("<dl><dd>定义").repeated(3) + words},
        {"a large font", "<p style=\"font-size: 100px\">条款内容条款内容</p>"},
        {"a centred text", "<center>" + words + "</center>"},
        {"20 nested quotes", QString("<blockquote>引用").repeated(20) + words},
        {"a margin of 1000 pixels", "<p style=\"margin-left: 1000px\">" + words + "</p>"},
        {"a right margin of 1000 pixels", "<p style=\"margin-right: 1000px\">" + words + "</p>"},
        {"20 nested definitions (two characters a line)", QString("<dl><dd>定义").repeated(20) + words},
        {"a margin leaving two characters", "<p style=\"margin-left: 600px\">" + words + "</p>"},
        {"an indent of 1000 pixels", "<p style=\"text-indent: 1000px\">" + words + "</p>"},
        {"nested divisions with margins", QString("<div style=\"margin-left: 100px\">d").repeated(10) + words},
        {"a font wider than the viewer", "<p style=\"font-size: 1000pt\">条款</p>"},
        {"a margin of 530 pixels in an ordinary agreement",
         plainAgreement(6000) + "<p style=\"margin-left: 530px\">" + words + "</p>" + plainAgreement(6000)},
        {"margins and indents together in a list",
         "<ul><li style=\"margin-left: 300px; margin-right: 300px; text-indent: 300px\">" + words + "</li></ul>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PolicyHtml::Prepared prepared = PolicyHtml::prepared(c.html);
        // ASSERT stops the case here, so the dereference below never runs on a missing document.
        ASSERT_TRUE(prepared.document) << prepared.refusal.toStdString();
        QTextDocument& document = *prepared.document;
        // The source is the sanitized HTML with none of prepared()'s width changes. Equal plain
        // text shows those changes touched only the formatting and dropped no word.
        QTextDocument source;
        source.setHtml(PolicyHtml::sanitized(c.html));
        EXPECT_EQ(document.toPlainText(), source.toPlainText()) << "every word is kept";
        document.setTextWidth(PolicyLayoutBound::kTextWidth);
        // The size is discarded; the call forces every block to be laid out so that its lines
        // exist below.
        document.size();  // lays it all out
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            const QTextLayout* layout = block.layout();
            // A block with no lines would have shown nothing at all, while its line checks would
            // pass.
            ASSERT_GT(layout->lineCount(), 0) << block.text().toStdString();
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                // The line's left edge in document coordinates is the block layout's offset plus
                // the line's own offset, so margins and indents are both counted. For example, a
                // block at x = 40 with a line at x = 10 starts at 50.
                const double left = layout->position().x() + line.x();
                EXPECT_GE(left, 0) << block.text().toStdString();
                // naturalTextWidth is the width the line's text really takes, so a centred or
                // short line is judged by where its words end, not by the full line box.
                EXPECT_LE(left + line.naturalTextWidth(), PolicyLayoutBound::kTextWidth) << block.text().toStdString();
            }
        }
    }
}

// Long agreements as services deliver them are shown: plain text of hundreds of thousands of
// characters in any script, word processors' exports of megabytes, a hundred tables, thousands of
// paragraphs with links. They used to be refused as too large to lay out or to build.
TEST(PolicyLayoutBound, ShowsOrdinaryAgreementsOfEverySize) {
    using namespace agreement_testing;
    struct Case {
        const char* name;
        QString html;
    };
    // The cases are built by agreement_testing helpers in the shapes real services send, from
    // plain text in three scripts to word-processor exports and linked paragraphs.
    const QList<Case> cases = {
        {"600 paragraphs of English (107,000 characters)", englishAgreement(600)},
        {"300,000 characters of Chinese", chineseAgreement(300000)},
        {"300,000 characters of Thai", thaiAgreement(300000)},
        {"100 tables of 10 rows", tablesOfRows(100, 10)},
        {"a word processor's export of 3 MB", wordProcessorExport(3000 * 1000)},
        {"3,000 paragraphs with a bold number and a link", linkedParagraphs(3000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PolicyHtml::Prepared prepared = PolicyHtml::prepared(c.html);
        ASSERT_TRUE(prepared.document) << prepared.refusal.toStdString();
        // Besides having a document, a shown agreement must carry no refusal reason.
        EXPECT_EQ(prepared.refusal, "");
        QTextDocument source;
        source.setHtml(PolicyHtml::sanitized(c.html));
        // The last 20 characters of the sanitized text stand for its end. If they appear in the
        // prepared document, nothing after them was cut off.
        const QString last = source.toPlainText().trimmed().right(20);
        // right(20) returns the whole string when it is shorter, so this check keeps the test from
        // passing on a short or empty source.
        ASSERT_EQ(last.size(), 20);
        EXPECT_TRUE(prepared.document->toPlainText().contains(last)) << "to the last word";
    }
}
