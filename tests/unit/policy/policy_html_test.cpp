// Agreement HTML loses everything that loads or runs and keeps its text and links.
#include <gtest/gtest.h>

#include <QStringList>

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
        {"plain text and links stay",
         "<h1>条款</h1><p>见 <a href=\"mailto:a@b\">邮件</a></p>",
         {},
         {"<h1>条款</h1>", "<a href=\"mailto:a@b\">邮件</a>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = PolicyHtml::sanitized(c.html);
        for (const QString& g : c.gone) EXPECT_FALSE(out.contains(g, Qt::CaseInsensitive)) << out.toStdString();
        for (const QString& k : c.kept) EXPECT_TRUE(out.contains(k)) << out.toStdString();
    }
}
