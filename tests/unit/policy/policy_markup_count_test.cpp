// What the HTML parser is slow on is counted in the text before it is parsed: many attributes on one
// tag (the parser's time grows with their square), long attribute values, bodies near the reply cap,
// wherever the text hides them. Ordinary agreements, attributes and styles included, stay well
// inside the bound.
#include <gtest/gtest.h>

#include <functional>

#include "components/policy/policy_layout_bound.h"
#include "components/policy/policy_markup_count.h"

using app::PolicyLayoutBound;
using app::PolicyMarkupCount;

namespace {

// `count` distinct attributes on one tag, each written by `attribute(i)`.
QString oneTag(int count, const std::function<QString(int)>& attribute) {
    QString html = "<p";
    for (int i = 0; i < count; ++i) html += attribute(i);
    return html + ">条款</p>";
}

bool refusedBeforeTheParse(const QString& html) {
    return PolicyLayoutBound::buildRefusal(PolicyLayoutBound::parseWork(PolicyMarkupCount::of(html))).has_value();
}

// An agreement as office programs write it: a style sheet, classes, spans with inline styles and
// fonts, a table with widths.
QString officeAgreement(int clauses) {
    QString html =
        "<html><head><meta charset=\"utf-8\"><style>p.MsoNormal{margin:0cm;font-family:\"Times New Roman\";}"
        "</style></head><body lang=\"ZH-CN\" style=\"tab-interval:21.0pt\"><div class=\"WordSection1\">";
    for (int i = 0; i < clauses; ++i)
        html += QString(
                    "<p class=\"MsoNormal\" align=\"left\" style=\"text-align:left;line-height:150%;"
                    "mso-pagination:widow-orphan\"><span lang=\"EN-US\" style=\"font-size:10.5pt;"
                    "font-family:宋体;color:#333333\">第%1条</span><span style=\"font-size:10.5pt\">"
                    "用户应当遵守本协议的全部条款，并对其账号下的全部行为负责。</span></p>")
                    .arg(i + 1);
    html += "<table border=\"1\" cellspacing=\"0\" cellpadding=\"0\" width=\"600\" style=\"width:450pt\">";
    for (int i = 0; i < 20; ++i)
        html +=
            "<tr><td width=\"200\" valign=\"top\" style=\"padding:0cm 5.4pt\">名称</td>"
            "<td width=\"400\" style=\"padding:0cm 5.4pt\">说明</td></tr>";
    return html + "</table></div></body></html>";
}

}  // namespace

TEST(PolicyMarkupCount, RefusesWhatTheParserIsSlowOnBeforeParsingIt) {
    struct Case {
        const char* name;
        QString html;
    };
    const QList<Case> cases = {
        {"10,000 attributes on one tag", oneTag(10000, [](int i) { return QString(" a%1=\"1\"").arg(i); })},
        {"20,000 attributes without values", oneTag(20000, [](int i) { return QString(" a%1").arg(i); })},
        {"attributes whose quoted values hold '>' and '<'",
         oneTag(10000, [](int i) { return QString(" a%1=\"<b x>\"").arg(i); })},
        {"attributes joined without blanks",
         oneTag(10000, [](int i) { return QString(i == 0 ? " a%1=''" : "a%1=''").arg(i); })},
        {"a 2 MB attribute name", "<p " + QString(2'000'000, 'n') + ">条款</p>"},
        {"a quote where a name should be",
         oneTag(10000, [](int i) { return QString(i ? " a%1" : " \"q a%1").arg(i); })},
        {"a 7.8 MB style", "<p style=\"" + QString("color: red; ").repeated(650'000) + "\">条款</p>"},
        {"a 7.9 MB address", "<a href=\"https://example.org/" + QString(7'900'000, 'x') + "\">条款</a>"},
        {"an unclosed quote running to the end", "<p title=\"" + QString(3'000'000, ' ') + "条款"},
        {"a body near the reply cap", "<p>" + QString(5'500'000, QChar(0x6761)) + "</p>"},
        {"2,000,000 '<'", QString(2'000'000, '<')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(refusedBeforeTheParse(c.html));
    }
}

TEST(PolicyMarkupCount, OrdinaryAgreementsStayFarInsideTheBound) {
    const QString html = officeAgreement(300);
    ASSERT_GT(html.size(), 70'000);
    const double work = PolicyLayoutBound::parseWork(PolicyMarkupCount::of(html));
    EXPECT_LT(work, PolicyLayoutBound::kMaxBuildWork / 2) << work;
    // A tag with as many attributes as any agreement has, far more than one.
    EXPECT_FALSE(refusedBeforeTheParse(oneTag(200, [](int i) { return QString(" data-%1=\"value\"").arg(i); })));
}

// The count follows the parser where a tag ends: a ">" inside a quoted value does not end it,
// and a script's content holds no tags.
TEST(PolicyMarkupCount, CountsTheAttributesOfEachTagAsTheParserReadsThem) {
    struct Case {
        const char* name;
        QString html;
        double pairs;
    };
    const QList<Case> cases = {
        {"three attributes", "<p a=1 b='2' c=\"3\">x</p>", 3},
        {"two tags of two", "<p a b><i c d>x</i></p>", 2},
        {"a '>' inside a value", "<p a=\"x>y\" b c>x</p>", 3},
        {"values glued to the next name", "<p a='1'b='2'c>x</p>", 3},
        {"an end tag holds none", "<p>x</p a b c>", 0},
        {"a comment holds none", "<!-- <p a b c> --><p>x</p>", 0},
        {"a script holds none", "<script>if (a<b && c>d) x(\"<p a b c>\")</script>", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PolicyMarkupCount::of(c.html).attributePairs, c.pairs);
    }
}

// An end tag walks the open tags down to the one it closes, closing those it passes; one that
// closes nothing walks them all. Tags the parser closes by itself (a paragraph at the next one,
// empty elements) are not open for it. Ordinary markup takes a step or two per end tag; end tags
// that close nothing after thousands of open tags are refused before the parse.
TEST(PolicyMarkupCount, CountsTheStepsOfEndTagsThroughTheOpenTags) {
    struct Case {
        const char* name;
        QString html;
        double steps;
    };
    const QList<Case> cases = {
        {"each closes the innermost", "<div><p><b>x</b></p></div>", 3},
        {"one closes two", "<div><b><i>x</b></div>", 3},
        {"one closes nothing", "<div><b>x</i></b></div>", 4},
        {"empty elements stay closed", "<p>a<br>b<img src=x>c<span/></i>", 1},
        {"a paragraph closes the one before", "<p>a<p>b<p>c</p>", 1},
        {"a cell closes the one before", "<table><tr><td>a<td>b</td></tr></table>", 3},
        {"case does not matter", "<DIV>x</div>", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PolicyMarkupCount::of(c.html).endTagSteps, c.steps);
    }
    EXPECT_TRUE(refusedBeforeTheParse(QString("<b>").repeated(20000) + QString("</i>").repeated(20000)));
    EXPECT_FALSE(refusedBeforeTheParse(QString("<div><p><b>条款</b></p></div>").repeated(5000)));
}
