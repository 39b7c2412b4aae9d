// The agreement's text view never fetches what its text points at, even when the text still holds it.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include "components/kit_style.h"
#include "components/policy/policy_dialog.h"
#include "components/policy/policy_html.h"
#include "components/policy/policy_layout_bound.h"
#include "components/policy/policy_text_view.h"
#include "ordinary_agreements.h"
#include "recording_presenter.h"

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

// A tap on an anchor without an address, a named one included, reaches the viewer's link handler,
// which says the address is invalid; a tap beside it reports nothing.
TEST(PolicyTextView, AnAnchorWithoutAnAddressIsTappedLikeAnyLink) {
    RecordingPresenter presenter;
    app::PolicyDialogLogic viewer("pc-service-agreement", "服务协议", true);
    for (const char* anchor : {"<a href=\"\">nowhere</a>", "<a name=\"n\">named</a>", "<a>bare</a>"}) {
        SCOPED_TRACE(anchor);
        app::PolicyTextView view;
        view.setWidth(400);
        view.setText(app::PolicyHtml::sanitized(QString("<p>%1 and text</p>").arg(anchor)));
        QObject::connect(&view, &app::PolicyTextView::linkActivated, &viewer, &app::PolicyDialogLogic::openLink);
        QSignalSpy tapped(&view, &app::PolicyTextView::linkActivated);
        auto tap = [&](QPointF at) {
            QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&view, &press);
            QCoreApplication::sendEvent(&view, &release);
        };
        presenter.toasts.clear();
        tap({390, 4});  // beside the link
        EXPECT_TRUE(tapped.isEmpty());
        tap({4, 4});
        ASSERT_EQ(tapped.size(), 1);
        EXPECT_EQ(tapped[0][0].toString(), "");
        EXPECT_EQ(presenter.toasts, QStringList{"无效的URL"});
    }
}

// A long agreement is drawn only where the scrolling view shows it: the drawn part follows the
// view and never leaves the text.
TEST(PolicyTextView, DrawsOnlyTheShownPart) {
    app::PolicyTextView view;
    view.setWidth(400);
    view.setText(QString("<p>clause</p>").repeated(1500));  // laid out at once
    view.setHeight(view.implicitHeight());
    ASSERT_GT(view.height(), 5000);
    ASSERT_EQ(view.childItems().size(), 1);
    const QQuickItem* drawn = view.childItems().first();
    EXPECT_EQ(drawn->height(), view.height()) << "without a view around it, all of it";

    view.setViewportHeight(490);
    view.setViewportY(1000);
    EXPECT_EQ(drawn->y(), 1000);
    EXPECT_EQ(drawn->height(), 490);
    EXPECT_EQ(drawn->width(), 400);
    view.setViewportY(-40);  // pulled past the top
    EXPECT_EQ(drawn->y(), 0);
    view.setViewportY(1e9);  // past the end
    EXPECT_EQ(drawn->y(), view.height() - 490);
    view.setText("<p>short</p>");
    view.setHeight(view.implicitHeight());
    EXPECT_EQ(drawn->y(), 0);
    EXPECT_EQ(drawn->height(), view.height());
}

// A document prepared on the viewer's worker is laid out as the same text set on the item itself,
// and as the text would be on its own: in the item's font and width, set before it came, with its
// links.
TEST(PolicyTextView, APreparedDocumentShowsAsTheTextItself) {
    const QString html = "<p><a href=\"https://ok.example/terms\">terms</a> " + QString("条款内容，").repeated(200) +
                         "</p><h2>第二条</h2>";
    QFont font("Noto Sans CJK SC");
    font.setPixelSize(20);
    QTextDocument alone;
    alone.setDocumentMargin(0);
    alone.setDefaultFont(font);
    alone.setHtml(app::PolicyHtml::sanitized(html));
    alone.setTextWidth(400);
    app::PolicyTextView direct, prepared;
    for (app::PolicyTextView* view : {&direct, &prepared}) {
        view->setFont(font);
        view->setWidth(400);
    }
    direct.setText(app::PolicyHtml::sanitized(html));
    const app::PolicyHtml::Prepared built = app::PolicyHtml::prepared(html);
    ASSERT_TRUE(built.document);
    prepared.setDocument(built.document.get());
    EXPECT_EQ(prepared.text(), direct.text());
    EXPECT_GT(alone.size().height(), 400);
    EXPECT_EQ(direct.implicitHeight(), alone.size().height());
    EXPECT_EQ(prepared.implicitHeight(), alone.size().height());
    EXPECT_EQ(prepared.linkAt(4, 6), "https://ok.example/terms");
    prepared.setDocument(nullptr);
    direct.setText("");
    EXPECT_EQ(prepared.text(), "");
    EXPECT_EQ(prepared.implicitHeight(), direct.implicitHeight());
}

// A long agreement laid out at once stood the window still for a tenth of a second and more: the
// item lays it out a part at a time, a turn of the event loop each, grows as it goes, and ends at
// the height of the whole text as it lays out on its own.
TEST(PolicyTextView, ALongTextIsLaidOutInPartsTurnByTurn) {
    const QString html = agreement_testing::chineseAgreement(300000);
    const app::PolicyHtml::Prepared built = app::PolicyHtml::prepared(html);
    ASSERT_TRUE(built.document);
    QTextDocument alone;
    alone.setDocumentMargin(0);
    alone.setDefaultFont(app::KitStyle::bodyFont());
    alone.setHtml(app::PolicyHtml::sanitized(html));
    alone.setTextWidth(app::PolicyLayoutBound::kTextWidth);
    const qreal whole = alone.size().height();

    app::PolicyTextView view;
    view.setFont(app::KitStyle::bodyFont());
    view.setWidth(app::PolicyLayoutBound::kTextWidth);
    QList<qreal> heights;
    QObject::connect(&view, &QQuickItem::implicitHeightChanged, [&] { heights << view.implicitHeight(); });
    view.setDocument(built.document.get());
    const QTextBlock last = built.document->lastBlock();
    EXPECT_EQ(last.layout()->lineCount(), 0) << "not all at once";
    EXPECT_GT(view.implicitHeight(), 0);
    EXPECT_LT(view.implicitHeight(), whole);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.implicitHeight() == whole; }, 30000)) << view.implicitHeight();
    EXPECT_GT(last.layout()->lineCount(), 0);
    EXPECT_GT(heights.size(), 2) << "it grows as it goes";
    EXPECT_TRUE(std::is_sorted(heights.begin(), heights.end()));
}
