// The agreement's text view never fetches what its text points at, even when the text still holds it.
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTest>

#include "components/policy/policy_text_view.h"

TEST(PolicyTextView, RefusesEveryResourceItIsAskedFor) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QString remote = QString("http://127.0.0.1:%1/").arg(server.serverPort());

    app::PolicyTextView view;
    view.setWidth(300);
    view.setText(QString("<p>before</p><img src=\"%1p.png\" width=40 height=40>"
                         "<table background=\"%1t.png\"><tr><td>cell</td></tr></table>"
                         "<img src=\"file:///usr/share/pixmaps/debian-logo.png\">")
                     .arg(remote));
    EXPECT_GT(view.implicitHeight(), 0);
    QTest::qWait(300);
    EXPECT_GE(view.refusedLoads(), 2);
    EXPECT_FALSE(server.hasPendingConnections());
}

TEST(PolicyTextView, ReportsTheLinkUnderAPoint) {
    app::PolicyTextView view;
    view.setWidth(400);
    view.setText("<p><a href=\"https://ok.example/terms\">terms</a> and text</p>");
    EXPECT_EQ(view.linkAt(4, 4), "https://ok.example/terms");
    EXPECT_EQ(view.linkAt(390, 4), "");
}
