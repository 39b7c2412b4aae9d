// Agreement HTML loses everything that loads or runs and keeps its text and links.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <random>

#include "components/policy/policy_html.h"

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
         {"<h1>条款</h1>", "邮件</a>", "<a href=\"https://ok/t\">网页</a>"}},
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
