// Agreement HTML loses everything that loads or runs and keeps its text and links.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTest>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>
#include <optional>
#include <random>

#include "components/policy/policy_document.h"
#include "components/policy/policy_html.h"
#include "components/policy/policy_preparation.h"

using app::PolicyHtml;

TEST(PolicyHtml, TakesOutWhatLoadsOrRuns) {
    struct Case {
        const char* name;
        QString html;
        QStringList gone;
        QStringList kept;
    };
    const QList<Case> cases = {
        {"script with content",
         "<p>a</p><script>steal()</script><SCRIPT src=x.js></SCRIPT>",
         {"steal", "script", "x.js"},
         {"<p>a</p>"}},
        {"unclosed script tag", "<p>a</p><script src='http://h/x.js'>", {"http://h"}, {"<p>a</p>"}},
        {"pictures", "<p>a<img src=\"http://h/p.png\"><IMG SRC=http://h/q.png /></p>", {"http://h", "img"}, {"<p>a"}},
        {"frames and objects",
         "<iframe src=http://h/f></iframe><object data=http://h/o></object><embed src=http://h/e>",
         {"http://h", "iframe", "object", "embed"},
         {}},
        {"linked sheets, base and meta",
         "<link rel=stylesheet href=http://h/s.css><base href=http://h/><meta http-equiv=refresh>",
         {"http://h", "link", "base", "meta"},
         {}},
        {"background attributes",
         "<table background=\"http://h/t.png\"><tr><td>x</td></tr></table>",
         {"http://h"},
         {"<td>x</td>"}},
        {"css url and import",
         "<p style=\"background-image:url(http://h/bg.png)\">t</p><style>@import 'http://h/i.css';</style>",
         {"url(", "@import"},
         {">t</p>"}},
        {"event attributes",
         "<a href=\"https://ok/\" onclick=\"run()\" onMouseOver='x()'>go</a>",
         {"onclick", "run()", "x()"},
         {"href=\"https://ok/\"", ">go</a>"}},
        {"plain text and web links stay, other addresses become text",
         "<h1>条款</h1><p>见 <a href=\"mailto:a@b\">邮件</a> <a href=\"https://ok/t\">网页</a></p>",
         {"mailto"},
         {"<h1>条款</h1>", "见 邮件 <a", "<a href=\"https://ok/t\">网页</a>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = PolicyHtml::sanitized(c.html);
        for (const QString& g : c.gone) EXPECT_FALSE(out.contains(g, Qt::CaseInsensitive)) << out.toStdString();
        for (const QString& k : c.kept) EXPECT_TRUE(out.contains(k)) << out.toStdString();
    }
}

// Inputs that joined into new tags or kept event attributes when pieces were cut out of the text.
TEST(PolicyHtml, NoRemovalJoinsANewTag) {
    const QStringList bypasses = {
        "<i<img>mg s src=\"1\"rc=http://evil.example/x.png>",
        "<scr<script>ipt>alert(1)</scr</script>ipt>",
        "<a on onclick=\"1\"click=alert(1)>x</a>",
        "<p style=\"background:url&#40;http://evil.example/b.png&#41;\">t</p>",
        "<p style=\"background:u\\72l(http://evil.example/b.png)\">t</p>",
        "<a/onclick=alert(1) href=https://ok.example/>x</a>",
        "<svg><svg onload=alert(1)>",
        "<<img src=http://evil.example/y.png>img src=http://evil.example/z.png>",
        "<a href=\"jav&#x09;ascript:alert(1)\">x</a>",
        "<!--><img src=http://evil.example/c.png>-->",
    };
    for (const QString& html : bypasses) {
        SCOPED_TRACE(html.toStdString());
        const QString out = PolicyHtml::sanitized(html);
        EXPECT_FALSE(out.contains("<img", Qt::CaseInsensitive)) << out.toStdString();
        EXPECT_FALSE(out.contains("<script", Qt::CaseInsensitive)) << out.toStdString();
        EXPECT_FALSE(out.contains("<svg", Qt::CaseInsensitive)) << out.toStdString();
        EXPECT_FALSE(
            out.contains(QRegularExpression("<[^>]*\\son[a-z]+\\s*=", QRegularExpression::CaseInsensitiveOption)))
            << out.toStdString();
        EXPECT_FALSE(out.contains("url(", Qt::CaseInsensitive)) << out.toStdString();
        EXPECT_FALSE(out.contains("javascript", Qt::CaseInsensitive) && out.contains("href")) << out.toStdString();
    }
    EXPECT_TRUE(
        PolicyHtml::sanitized("<a/onclick=alert(1) href=https://ok.example/>x</a>").contains("https://ok.example/"));
}

namespace {
// Every tag of the output, with its attribute names: text is escaped, so each '<' opens a tag.
struct Tag {
    QString name;
    QStringList attributes;
    QString source;
};
QList<Tag> tagsOf(const QString& html) {
    static const QRegularExpression tag(R"(<(/?)([a-z0-9]+)((?:\s+[a-z-]+="[^"<>]*")*)\s*>)");
    static const QRegularExpression attribute(R"(\s+([a-z-]+)=")");
    QList<Tag> tags;
    qsizetype at = 0;
    while ((at = html.indexOf('<', at)) >= 0) {
        const auto m =
            tag.match(html, at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
        if (!m.hasMatch()) {
            tags.append({"<malformed>", {}, html.mid(at, 40)});
            ++at;
            continue;
        }
        Tag t{m.captured(2), {}, m.captured(0)};
        for (auto a = attribute.globalMatch(m.captured(3)); a.hasNext();) t.attributes << a.next().captured(1);
        tags.append(t);
        at = m.capturedEnd();
    }
    return tags;
}
}  // namespace

// Whatever comes in, what goes out holds only allowed tags and attributes, and no loading CSS.
TEST(PolicyHtml, OutputOnlyEverHoldsTheAllowList) {
    const QSet<QString> allowedTags = {
        "p",     "br",    "hr",   "b",    "strong",  "i",    "em",         "u",    "s",     "strike", "sub",
        "sup",   "small", "big",  "span", "div",     "font", "center",     "h1",   "h2",    "h3",     "h4",
        "h5",    "h6",    "ul",   "ol",   "li",      "dl",   "dt",         "dd",   "table", "thead",  "tbody",
        "tfoot", "tr",    "td",   "th",   "caption", "a",    "blockquote", "pre",  "code",  "tt",     "kbd",
        "samp",  "var",   "cite", "q",    "address", "del",  "ins",        "label"};
    const QSet<QString> allowedAttributes = {"align",       "valign",      "colspan", "rowspan", "width", "border",
                                             "cellpadding", "cellspacing", "color",   "size",    "face",  "dir",
                                             "start",       "type",        "title",   "href",    "style"};
    const QStringList pieces = {"<",
                                ">",
                                "/",
                                "=",
                                "\"",
                                "'",
                                " ",
                                "<img",
                                "<script",
                                "</script>",
                                "<svg",
                                "<a",
                                "<p",
                                "<style>",
                                "src",
                                "onclick",
                                "href",
                                "style",
                                "url(",
                                "&#40;",
                                "&lt;",
                                "<!--",
                                "-->",
                                "<![CDATA[",
                                "]]>",
                                "javascript:",
                                "http://evil.example/x",
                                "https://ok.example/",
                                "@import",
                                "\\",
                                "<iframe",
                                "<table",
                                "<td",
                                "background",
                                "text",
                                "条款",
                                "\n",
                                "<math",
                                "<object",
                                "<base",
                                "<meta",
                                "<link",
                                "<noscript",
                                "<template",
                                "<textarea",
                                "</",
                                "expression(",
                                "<body",
                                "<html",
                                "<!DOCTYPE html>"};
    std::mt19937 random(20261214);
    for (int round = 0; round < 3000; ++round) {
        QString html;
        const int count = 1 + int(random() % 40);
        for (int i = 0; i < count; ++i) html += pieces[int(random() % pieces.size())];
        const QString out = PolicyHtml::sanitized(html);
        for (const Tag& tag : tagsOf(out)) {
            ASSERT_TRUE(allowedTags.contains(tag.name)) << tag.source.toStdString() << " from " << html.toStdString();
            for (const QString& a : tag.attributes)
                ASSERT_TRUE(allowedAttributes.contains(a))
                    << tag.source.toStdString() << " from " << html.toStdString();
            ASSERT_FALSE(tag.source.contains("url(", Qt::CaseInsensitive) ||
                         tag.source.contains("@import", Qt::CaseInsensitive) ||
                         tag.source.contains("expression(", Qt::CaseInsensitive) ||
                         tag.source.contains("javascript:", Qt::CaseInsensitive))
                << tag.source.toStdString() << " from " << html.toStdString();
        }
    }
}

// A number kept in an attribute or a style is cut to a size Qt lays out at once: a cell padded
// by a hundred million pixels used to keep the layout busy for minutes.
TEST(PolicyHtml, HostileNumbersAreClampedAndLayOutAtOnce) {
    struct Case {
        const char* name;
        QString html;
        QString kept;  // how the number reads after the sanitizer
    };
    const QList<Case> hostile = {
        {"cellpadding", "<table cellpadding=\"1e8\"><tr><td>x</td></tr></table>", "cellpadding=\"1000\""},
        {"cellspacing", "<table cellspacing=\"100000000\"><tr><td>x</td></tr></table>", "cellspacing=\"1000\""},
        {"padding", "<table><tr><td style=\"padding: 1e8px\">x</td></tr></table>", "padding: 1000px"},
    };
    for (const Case& c : hostile) {
        SCOPED_TRACE(c.name);
        const QString out = PolicyHtml::sanitized(c.html);
        ASSERT_TRUE(out.contains(c.kept)) << out.toStdString();
        QTextDocument document;
        document.setHtml(out);
        document.setTextWidth(632);
        QElapsedTimer timer;
        timer.start();
        const QSizeF size = document.documentLayout()->documentSize();
        EXPECT_GT(size.height(), 0);
        EXPECT_LT(timer.elapsed(), 5000) << "the layout of the table";
        EXPECT_TRUE(document.toPlainText().contains('x'));
    }

    const QList<Case> others = {
        {"spans", "<table><tr><td colspan=1e8 rowspan=99999>x</td></tr></table>", "colspan=\"1000\" rowspan=\"1000\""},
        {"width and border", "<table width=5000 border=\"1E9\">", "width=\"1000\" border=\"1000\""},
        {"a percentage stays", "<table width=\"100%\">", "width=\"100%\""},
        {"margins and indent", "<p style=\"margin-left: -1e9px; text-indent: 123456789em\">t</p>",
         "margin-left: -1000px; text-indent: 1000em"},
        {"font size", "<p style=\"font-size: 99999pt; line-height: 200%\">t</p>",
         "font-size: 1000pt; line-height: 200%"},
        {"a colour is no number", "<p style=\"color: #1e8a00\">t</p>", "color: #1e8a00"},
        {"ordinary values stay", "<td style=\"padding: 4px 8.5px\" colspan=\"2\">t</td>", "padding: 4px 8.5px"},
        {"just over the cap", "<p style=\"margin-left: 1000.5px; text-indent: 0001001px\">t</p>",
         "margin-left: 1000px; text-indent: 1000px"},
        {"an exponent after a point", "<p style=\"margin-left: 5.e4px; text-indent: .5E4em\">t</p>",
         "margin-left: 1000px; text-indent: 1000em"},
        {"a fraction's digits stay", "<p style=\"margin-bottom: .0001pt; line-height: 999.99999%\">t</p>",
         "margin-bottom: .0001pt; line-height: 999.99999%"},
        {"properties in any case", "<p style=\"COLOR: red; Font-Size: 12pt\">t</p>", "color: red; font-size: 12pt"},
        {"list start", "<ol start=\"4294967296\"><li>t</li></ol>", "start=\"1000\""},
    };
    for (const Case& c : others) {
        SCOPED_TRACE(c.name);
        const QString out = PolicyHtml::sanitized(c.html);
        EXPECT_TRUE(out.contains(c.kept)) << out.toStdString();
    }
    // Qt reads "inf" and "nan" as numbers too (a cell padded by "inf" never lays out): a numeric
    // attribute must be one plain number, and a style naming them goes.
    for (const char* value : {"inf", "-INF", "nan", "Infinity"}) {
        const QString out = PolicyHtml::sanitized(QString("<td style=\"padding: %1; color: red\">").arg(value));
        EXPECT_FALSE(out.contains("padding")) << value << " " << out.toStdString();
        EXPECT_TRUE(out.contains("color: red")) << out.toStdString();
    }
    for (const char* value : {"inf", "INF", "nan", "1e8; x", "12abc"}) {
        const QString out = PolicyHtml::sanitized(QString("<table cellpadding=\"%1\" border=\"1\">").arg(value));
        EXPECT_FALSE(out.contains("cellpadding")) << value << " " << out.toStdString();
        EXPECT_TRUE(out.contains("border=\"1\"")) << out.toStdString();
    }
}

// The parser used to stop at a nesting depth of 256 and drop the rest of the document.
TEST(PolicyHtml, DeepNestingKeepsEveryText) {
    QString html;
    for (int i = 0; i < 300; ++i) html += QString("<span>%1 ").arg(i);
    html += "innermost";
    for (int i = 0; i < 300; ++i) html += "</span>";
    html += "<p>after the spans</p><h2>条款二</h2><script>hidden()</script>";
    const QString out = PolicyHtml::sanitized(html);
    for (int i = 0; i < 300; ++i) EXPECT_TRUE(out.contains(QString("%1 ").arg(i))) << i;
    EXPECT_TRUE(out.contains("innermost"));
    EXPECT_TRUE(out.contains("<p>after the spans</p>")) << "the tags after the deep part stay";
    EXPECT_TRUE(out.contains("<h2>条款二</h2>"));
    EXPECT_FALSE(out.contains("hidden"));
    EXPECT_LE(out.count("<span>"), 256) << "deeper levels are written as their text";

    // Far deeper, on the worker the viewer uses: the text, and no script inside, however deep (as
    // deep as the tags the viewer takes allow).
    QString deep;
    for (int i = 0; i < 9000; ++i) deep += "<div><i>";
    deep += "bottom<script>hidden()</script>";
    deep += "<p>after</p>";
    std::optional<PolicyHtml::Prepared> prepared;
    app::PolicyPreparation preparation(
        deep, [&](PolicyHtml::Prepared p) { prepared = std::move(p); }, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return prepared.has_value(); }, 60000));
    ASSERT_EQ(prepared->refusal, "");
    const QString result = prepared->html;
    EXPECT_TRUE(result.contains("bottom"));
    EXPECT_TRUE(result.contains("after"));
    EXPECT_FALSE(result.contains("hidden"));
}

// An anchor without an address, a named one included, stays a link, so a tap on it can say that
// it leads nowhere; one with an address other than a web address is its text.
TEST(PolicyHtml, AnAnchorWithoutAnAddressStaysALink) {
    const std::pair<const char*, const char*> cases[] = {
        {"<a href=\"\">none</a>", "<a href=\"\">none</a>"},
        {"<a href=\"   \">blank</a>", "<a href=\"\">blank</a>"},
        {"<a href>bare</a>", "<a href=\"\">bare</a>"},
        {"<a name=\"n\">named</a>", "<a href=\"\">named</a>"},
        {"<a id=\"top\" title=\"t\">marked</a>", "<a title=\"t\" href=\"\">marked</a>"},
        {"<a>plain</a>", "<a href=\"\">plain</a>"},
        {"<a name=\"n\" href=\"https://ok.example/\">both</a>", "<a href=\"https://ok.example/\">both</a>"},
        {"<a href=\"https://ok.example/\" href=\"\">twice</a>", "<a href=\"https://ok.example/\">twice</a>"},
        {"<a href=\"mailto:\">mail</a>", "mail"},
        {"<a href=\"#\">hash</a>", "hash"},
    };
    for (auto [html, expected] : cases) EXPECT_EQ(PolicyHtml::sanitized(html), expected) << html;
}

namespace {
// The deepest nesting of tables in the document Qt builds.
int tableNesting(const QTextFrame* frame) {
    int deepest = 0;
    for (const QTextFrame* child : frame->childFrames())
        deepest = std::max(deepest, tableNesting(child) + (qobject_cast<const QTextTable*>(child) ? 1 : 0));
    return deepest;
}
}  // namespace

// Qt's layout time doubles with every level of nested tables: twenty empty levels (330 bytes)
// took 22 s. Four levels stay tables; deeper ones become a block for each row and cell.
TEST(PolicyHtml, TablesNestAtMostFourDeepAndKeepTheirText) {
    for (int levels : {1, 2, 4, 5, 20, 40}) {
        SCOPED_TRACE(levels);
        QString html;
        for (int i = 0; i < levels; ++i) html += QString("<table border=\"1\"><tr><td>L%1</td><td>").arg(i);
        html += "innermost";
        for (int i = 0; i < levels; ++i) html += "</td></tr></table>";
        html += "<p>after</p>";
        const QString out = PolicyHtml::sanitized(html);
        QTextDocument document;
        document.setHtml(out);
        EXPECT_EQ(tableNesting(document.rootFrame()), std::min(levels, 4)) << out.toStdString();
        EXPECT_EQ(out.count("<table border=\"1\">"), std::min(levels, 4));
        const QStringList lines = document.toPlainText().split('\n');
        for (int i = 0; i < levels; ++i) EXPECT_TRUE(lines.contains(QString("L%1").arg(i))) << i;
        EXPECT_TRUE(lines.contains("innermost"));
        EXPECT_TRUE(lines.contains("after"));
    }
    // The filed document: twenty levels opened and never closed.
    QTextDocument filed;
    filed.setHtml(PolicyHtml::sanitized(QString("<table><tr><td>").repeated(20) + "平台协议"));
    EXPECT_EQ(tableNesting(filed.rootFrame()), 4);
    EXPECT_TRUE(filed.toPlainText().contains("平台协议"));
}

namespace {
// The longest stretch of a block's text without a place where a line may break.
qsizetype longestUnbrokenRun(const QTextDocument& document) {
    qsizetype longest = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
        qsizetype from = 0;
        for (qsizetype at; (at = lines.toNextBoundary()) >= 0; from = at) longest = std::max(longest, at - from);
    }
    return longest;
}

QString chineseText(int length) {
    QString text;
    for (int i = 0; text.size() < length; ++i)
        text += QString(i % 13 == 12 ? QStringLiteral("。") : QString(QChar(0x4E00 + (i * 37) % 2000)));
    return text;
}
}  // namespace

// Qt's line breaking takes time growing with the square of a run it cannot break (690 KB without
// a space: 32 s). No run of more than 500 characters is left without a place to break, and what
// goes in to make one (a zero-width space) is all that changes, never inside a character.
TEST(PolicyHtml, LongRunsGetAPlaceToBreakAndNothingElseChanges) {
    // A letter with its accent, and a letter outside the first plane (a surrogate pair).
    const QString accented = QString::fromUtf8("e\u0301\U0001D400");
    struct Case {
        const char* name;
        QString html;
        bool broken;
    };
    const QList<Case> cases = {
        {"690 KB without a space", "<p>" + QString(690 * 1024, 'x') + "</p>", true},
        {"a run across inline tags",
         "<p>" + ("<b>" + QString(300, 'y') + "</b><i>" + QString(300, 'z') + "</i>").repeated(4) + "</p>", true},
        {"accents and surrogate pairs", "<p>" + accented.repeated(400) + "</p>", true},
        {"a run in a table cell", "<table><tr><td>" + QString(1200, 'c') + "</td></tr></table>", true},
        {"English", "<p>" + QString("Terms of service apply. ").repeated(2000) + "</p>", false},
        {"Chinese", "<p>" + chineseText(50000) + "</p>", false},
        {"a long address", "<p><a href=\"https://ok.example/\">https://ok.example/" + QString(470, 'a') + "</a></p>",
         false},
        {"500 in a row", "<p>" + QString(500, 'x') + "</p>", false},
        {"long runs in separate blocks", "<p>" + QString(400, 'x') + "</p><p>" + QString(400, 'x') + "</p>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument document;
        document.setHtml(PolicyHtml::sanitized(c.html));
        EXPECT_LE(longestUnbrokenRun(document), 500);
        QString shown = document.toPlainText();
        EXPECT_EQ(shown.contains(QChar(0x200B)), c.broken);
        for (qsizetype at = shown.indexOf(QChar(0x200B)); at >= 0; at = shown.indexOf(QChar(0x200B), at + 1)) {
            ASSERT_LT(at + 1, shown.size());
            EXPECT_FALSE(shown.at(at + 1).isMark() || shown.at(at + 1).isLowSurrogate()) << at;
        }
        QTextDocument original;
        original.setHtml(c.html);
        EXPECT_EQ(shown.remove(QChar(0x200B)), original.toPlainText());
    }
}

namespace {
// The font families the built document asks Qt for.
QSet<QString> fontFamilies(const QTextDocument& document) {
    QSet<QString> families;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            for (const QString& family : it.fragment().charFormat().fontFamilies().toStringList())
                families.insert(family.toLower());
    return families;
}
}  // namespace

// Qt looks for a fallback font for every family it does not know, each time the text is laid out:
// 2,000 spans with distinct unknown families (89 KB) stood the window still for a second at every
// opening. The first few families stay, however they are named; the text of every span stays.
TEST(PolicyHtml, KeepsOnlyTheFirstFewFontFamilies) {
    QString html = "<p style=\"font-family: 'Microsoft YaHei', SimSun\">雅黑</p><font face=\"SimSun\">宋体</font>";
    for (int i = 0; i < 2000; ++i)
        html += QString("<span style=\"font-family: unknown-family-%1; color: red\">第%1条</span>").arg(i);
    html += "<p style=\"font-family: &quot;simsun&quot;\">又是宋体</p>";
    QTextDocument document;
    document.setHtml(PolicyHtml::sanitized(html));
    const QSet<QString> families = fontFamilies(document);
    EXPECT_LE(families.size(), 16) << families.size();
    EXPECT_TRUE(families.contains("microsoft yahei"));
    EXPECT_TRUE(families.contains("simsun"));
    EXPECT_TRUE(families.contains("unknown-family-0"));
    const QString text = document.toPlainText();
    for (const char* kept : {"雅黑", "宋体", "第0条", "第1999条", "又是宋体"}) EXPECT_TRUE(text.contains(kept)) << kept;
    // A span whose family is dropped keeps its other properties.
    EXPECT_EQ(PolicyHtml::sanitized(html).count("color: red"), 2000);

    // One list that names thousands is dropped whole; one family known already costs nothing.
    QString longList = "<span style=\"font-family: SimSun\">a</span><span style=\"font-family: ";
    for (int i = 0; i < 2000; ++i) longList += QString("f%1, ").arg(i);
    longList += "serif\">b</span><span style=\"font-family: SIMSUN\">c</span>";
    QTextDocument listed;
    listed.setHtml(PolicyHtml::sanitized(longList));
    EXPECT_EQ(fontFamilies(listed), QSet<QString>({"simsun"}));
}

namespace {
// How far right the laid out text reaches, in the viewer's width.
double rightmostLine(QTextDocument& document) {
    document.setTextWidth(632);
    document.size();  // lays it all out
    double rightmost = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            rightmost = std::max(rightmost, layout->position().x() + line.x() + line.naturalTextWidth());
        }
    }
    return rightmost;
}
}  // namespace

// Each level of nested lists indents by another 40 pixels: twenty levels (276 bytes) put the
// text past the viewer's right edge, and the dialog showed nothing. Lists six deep stay lists;
// deeper ones become blocks of their items, with every item's text.
TEST(PolicyHtml, NestedListsStayInsideTheViewersWidth) {
    for (int levels : {1, 6, 7, 20, 60}) {
        SCOPED_TRACE(levels);
        QString html;
        for (int i = 0; i < levels; ++i) html += QString(i % 2 ? "<ol>" : "<ul>") + QString("<li>第%1层").arg(i + 1);
        html += "<li>最内层的条款内容，用户应当遵守本协议的全部条款。</li>";
        QTextDocument document;
        document.setHtml(PolicyHtml::sanitized(html));
        EXPECT_LE(rightmostLine(document), 632);
        EXPECT_GT(rightmostLine(document), 0);
        const QString text = document.toPlainText();
        for (int i = 0; i < levels; ++i) EXPECT_TRUE(text.contains(QString("第%1层").arg(i + 1))) << i;
        EXPECT_TRUE(text.contains("最内层"));
        int lists = 0;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            if (block.textList()) lists = std::max(lists, block.textList()->format().indent());
        EXPECT_EQ(lists, std::min(levels, 6));
    }
}

// An agreement whose characters the parse turned into nothing is refused, so the viewer shows the
// failure notice instead of an empty page; one with any text is shown, and so is one that holds no
// text at all (the empty text, a blank, an empty paragraph): the empty page it is.
TEST(PolicyHtml, OnlyATextTheParseTurnedIntoNothingIsRefused) {
    struct Case {
        const char* name;
        QString html;
        bool shown;
        bool empty;  // shown as an empty page
    };
    const QList<Case> cases = {
        {"nothing but '<'", QString(5000, '<'), false, false},
        {"a script", "<script>run()</script>", false, false},
        {"the empty text", "", true, true},
        {"a blank", " ", true, true},
        {"an empty paragraph", "<p></p>", true, true},
        {"pictures and rules", "<img src=\"a.png\"><hr><p> &nbsp; </p>", true, true},
        {"an empty table", "<table><tr><td></td></tr></table>", true, true},
        {"one character", "<p>条</p>", true, false},
        {"a '<' that is text", "<p>1 &lt; 2</p>", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PolicyHtml::Prepared prepared = PolicyHtml::prepared(c.html);
        ASSERT_EQ(prepared.document != nullptr, c.shown) << prepared.refusal.toStdString();
        if (!c.shown) {
            EXPECT_EQ(prepared.refusal, "the agreement has no text to show");
            continue;
        }
        EXPECT_EQ(prepared.refusal, "");
        EXPECT_EQ(prepared.document->toPlainText().trimmed().isEmpty(), c.empty);
    }
}

// Of a property declared again and again only the last declaration that is kept counts, and only
// that one is written: a style repeating one declaration 80,000 times (980 KB) took a second to
// check and for Qt to read again. What the text looks like does not change.
TEST(PolicyHtml, AStyleKeepsTheLastKeptDeclarationOfEachProperty) {
    struct Case {
        const char* name;
        QString style;
        QString kept;
    };
    const QList<Case> cases = {
        {"repeated", QString("color: red; ").repeated(80000) + "color: blue", "color: blue"},
        {"a dropped value leaves the one before", "color: red; color: url(x.png); color: expression(x)", "color: red"},
        {"order kept between properties", "margin: 0; color: red; margin-left: 5px; color: blue; margin: 2px",
         "margin-left: 5px; color: blue; margin: 2px"},
        {"case and blanks", "COLOR : red;color:green ;", "color: green"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = PolicyHtml::sanitized("<p style=\"" + c.style + "\">条款</p>");
        EXPECT_EQ(out, "<p style=\"" + c.kept + "\">条款</p>");
    }
}
