/*
 * Tests the dialog frames CommonDialog, ConfirmDialog, ForeDialog and ModalDialog. Each test loads
 * a QML snippet into a QuickWindow, reaches parts by object name through child, clicks them, and
 * then checks either the order of strings pushed into the root's log array or the frames' colours
 * and geometry. ModalDialog tests go through openModal, which calls open and waits for opened
 * before handing back the content frame. Tests with several cases reuse one window, and each load
 * replaces the scene.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "quick_fixture.h"

using kit_testing::QuickWindow;

namespace {

// A CommonDialog whose events are written, in order, into the root's `log`.
QByteArray commonDialogSnippet(const char* iconType, bool withOnPressed) {
    // iconType must name a DialogIconType member. withOnPressed adds or drops the cancel action's
    // handler, so a test can show that an action without one only closes. Every event pushes a
    // string to log: 'closed' from onCloseRequested and 'onClose' from onClose.
    return QByteArray(
               "import QtQuick\nimport Tallivox\nItem { anchors.fill: parent\nproperty var log: []\n"
               "CommonDialog { objectName: 'dialog'; x: 100; y: 100; title: '提示'; message: '内容'\n"
               "iconType: DialogIconType.") +
           iconType + "\nactions: [{text: '取消', isPrimary: false" +
           (withOnPressed ? ", onPressed: () => parent.log.push('cancel')" : "") +
           "}, {text: '替换', isPrimary: true, onPressed: () => parent.log.push('replace')}]\n"
           "onClose: parent.log.push('onClose'); onCloseRequested: parent.log.push('closed') } }";
}

// The QML array converts to a QStringList, so the order of pushes is kept.
QStringList logOf(QQuickItem* root) { return root->property("log").toStringList(); }

QQuickItem* child(QQuickItem* dialog, const char* name) { return kit_testing::findItem(dialog, name); }

// Opens the ModalDialog named 'modal' below `root` and returns its content (nullptr when it does not open).
QQuickItem* openModal(QQuickItem* root) {
    // Looked up as a plain QObject, so the lookup does not depend on the dialog being an item.
    auto* modal = root->findChild<QObject*>("modal");
    if (!modal) return nullptr;
    QMetaObject::invokeMethod(modal, "open");
    // Returns nullptr after a 5 s timeout, which callers turn into a fatal assertion.
    if (!QTest::qWaitFor([&] { return modal->property("opened").toBool(); }, 5000)) return nullptr;
    return modal->property("contentItem").value<QQuickItem*>();
}

// Each button is clicked twice. The expected logs show that the close request comes before the
// action, and that the second click adds nothing.
TEST(CommonDialogTest, ButtonsCloseFirstAndActOnce) {
    struct Case {
        const char* button;
        bool withOnPressed;
        QStringList expected;
    };
    const Case cases[] = {
        {"dialogAction1", true, {"closed", "replace"}},
        {"dialogAction0", true, {"closed", "cancel"}},
        {"dialogAction0", false, {"closed"}},  // no onPressed: it only closes
        {"dialogCloseButton", true, {"onClose", "closed"}},
    };
    QuickWindow w;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        QQuickItem* root = w.load(commonDialogSnippet("Info", c.withOnPressed));
        ASSERT_TRUE(root);
        QQuickItem* button = child(w.find("dialog"), c.button);
        ASSERT_TRUE(button);
        w.clickItem(button);
        w.clickItem(button);  // a second click does nothing
        EXPECT_EQ(logOf(root), c.expected);
    }
}

TEST(CommonDialogTest, IconKindDecidesPrimaryColourAndIndent) {
    struct Case {
        const char* iconType;
        quint32 primaryBackground;
        qreal messageIndent;
    };
    // Info and Warn share the primary colour 0xFF0571E7 and a 32 px message indent; None switches
    // to 0xFFE24D51 with no indent. The secondary action is 0xFFE7E7E7 in every case.
    const Case cases[] = {
        {"Info", 0xFF0571E7, 32},
        {"Warn", 0xFF0571E7, 32},
        {"None", 0xFFE24D51, 0},
    };
    QuickWindow w;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iconType);
        ASSERT_TRUE(w.load(commonDialogSnippet(c.iconType, true)));
        QQuickItem* dialog = w.find("dialog");
        EXPECT_EQ(dialog->width(), 408);
        EXPECT_EQ(child(dialog, "dialogAction1")->property("currentBackground").value<QColor>().rgba(),
                  c.primaryBackground);
        EXPECT_EQ(child(dialog, "dialogAction0")->property("currentBackground").value<QColor>().rgba(), 0xFFE7E7E7u);
        EXPECT_EQ(child(dialog, "dialogMessage")->property("leftPadding").toReal(), c.messageIndent);
        // The close icon sits 20 px from the top and right edges; the actions end 32 + 4 px from the right.
        QRectF frame = QuickWindow::box(dialog);
        QRectF close = QuickWindow::box(child(dialog, "dialogCloseButton"));
        EXPECT_EQ(close.top() - frame.top(), 20);
        EXPECT_EQ(frame.right() - close.right(), 20);
        // 36 is the 32 px margin plus 4.
        EXPECT_EQ(frame.right() - QuickWindow::box(child(dialog, "dialogAction1")).right(), 36);
    }
}

// ConfirmDialog's close request carries a result: the close icon sends false, logged as 'closed
// false', and this comes before onClose.
TEST(ConfirmDialogTest, CloseIconAnswersFalseBeforeOnClose) {
    QuickWindow w;
    QQuickItem* root = w.load(
        "import QtQuick\nimport Tallivox\nItem { anchors.fill: parent\nproperty var log: []\n"
        "ConfirmDialog { objectName: 'dialog'; x: 100; y: 100; type: ConfirmDialogType.Error; showIcon: false\n"
        "title: '删除'; content: '确定删除？'\n"
        "actions: [VelmoraElevatedButton { text: '删除'; tapAction: () => {} }]\n"
        "onClose: parent.log.push('onClose'); onCloseRequested: r => parent.log.push('closed ' + r) } }");
    ASSERT_TRUE(root);
    QQuickItem* dialog = w.find("dialog");
    EXPECT_EQ(dialog->width(), 450);
    // With showIcon false the title starts at x 0.
    EXPECT_FALSE(child(dialog, "confirmTitle")->x() > 0);  // no glyph before the title
    // Fixed lines: 24 px for the 16 px title, 22 px for the 14 px content.
    EXPECT_EQ(child(dialog, "confirmTitle")->height(), 24);
    EXPECT_EQ(child(dialog, "confirmContent")->height(), 22);
    w.clickItem(child(dialog, "dialogCloseButton"));
    EXPECT_EQ(logOf(root), QStringList({"closed false", "onClose"}));
}

TEST(ForeDialogTest, InstallKeepsTheDialog) {
    QuickWindow w;
    QQuickItem* root = w.load(
        "import QtQuick\nimport Tallivox\nItem { anchors.fill: parent\nproperty int installs: 0\n"
        "ModalDialog { id: d; objectName: 'modal'; contentItem: ForeDialog { onInstall: root.installs++ } }\n"
        "id: root }");
    ASSERT_TRUE(root);
    QQuickItem* content = openModal(root);
    ASSERT_TRUE(content);
    auto* modal = root->findChild<QObject*>("modal");
    EXPECT_EQ(content->width(), 360);
    // Two clicks run the handler twice and never close the dialog.
    w.clickItem(child(content, "installButton"));
    w.clickItem(child(content, "installButton"));
    EXPECT_EQ(root->property("installs").toInt(), 2);
    EXPECT_TRUE(modal->property("visible").toBool());
    // Neither a click outside nor Escape closes it.
    w.click(QPointF(5, 5));
    QTest::keyClick(&w.view(), Qt::Key_Escape);
    EXPECT_TRUE(modal->property("visible").toBool());
}

// The frame set as a ModalDialog's content closes it with its closeRequested result, whether it
// was declared as the content or put in later.
TEST(ModalDialogTest, ContentFrameCloseRequestClosesTheDialog) {
    // The result is logged through String(r): a CommonDialog action gives "undefined" and the
    // ConfirmDialog close icon gives "false". The third case puts a frame made by the Component,
    // with a null parent, into the dialog at Component.onCompleted.
    struct Case {
        const char* name;
        const char* content;  // the dialog's content, declared or set when it is complete
        const char* closeControl;
        const char* result;
    };
    const Case cases[] = {
        {"common action", "contentItem: CommonDialog { title: 't'; actions: [{text: 'OK', isPrimary: true}] }",
         "dialogAction0", "undefined"},
        {"confirm close icon", "contentItem: ConfirmDialog { title: 't'; content: 'c' }", "dialogCloseButton", "false"},
        {"confirm set later", "Component.onCompleted: contentItem = frame.createObject(null)", "dialogCloseButton",
         "false"},
    };
    QuickWindow w;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QQuickItem* root = w.load(
            QByteArray("import QtQuick\nimport Tallivox\nItem { id: root; anchors.fill: parent\nproperty var log: []\n"
                       "Component { id: frame; ConfirmDialog { title: 't'; content: 'c' } }\n"
                       "ModalDialog { objectName: 'modal'; onFinished: r => root.log.push(String(r))\n") +
            c.content + " } }");
        ASSERT_TRUE(root);
        QQuickItem* content = openModal(root);
        ASSERT_TRUE(content);
        auto* modal = root->findChild<QObject*>("modal");
        w.clickItem(child(content, c.closeControl));
        // Closing is checked by waiting up to 5 s rather than straight after the click.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !modal->property("visible").toBool(); }, 5000));
        // Exactly one finished event, carrying the expected result.
        EXPECT_EQ(logOf(root), QStringList({c.result}));
    }
}

// Whether the frame has an implicit size, only a width and a height, or comes through a loader,
// the dialog sits in the middle of the window at the frame's size.
TEST(ModalDialogTest, ContentIsCentredInTheWindowAtItsOwnSize) {
    struct Case {
        const char* name;
        const char* content;
        QSizeF size;
    };
    // A height of 0 means the frame's own height is not fixed, so only a positive height is
    // checked; the loader case expects LogoutDialog's 408 px width.
    const Case cases[] = {
        {"implicit size", "ConfirmDialog { title: 't'; content: 'c' }", {450, 0}},
        {"width and height only", "Rectangle { width: 450; height: 180; signal closeRequested(var r) }", {450, 180}},
        {"a loader", "Loader { sourceComponent: Component { LogoutDialog {} } }", {408, 0}},
    };
    // A 1100 x 700 window puts its centre at (550, 350).
    QuickWindow w(1100, 700);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QQuickItem* root = w.load(QByteArray("import QtQuick\nimport Tallivox\nItem { anchors.fill: parent\n"
                                             "ModalDialog { objectName: 'modal'\n") +
                                  c.content + " } }");
        ASSERT_TRUE(root);
        QQuickItem* content = openModal(root);
        ASSERT_TRUE(content);
        // Grabs a frame so pending layout settles before the box is read.
        w.view().grabWindow();
        const QRectF box = QuickWindow::box(content);
        EXPECT_EQ(box.width(), c.size.width());
        if (c.size.height() > 0) EXPECT_EQ(box.height(), c.size.height());
        EXPECT_GT(box.height(), 0);
        EXPECT_NEAR(box.center().x(), 550, 0.5);
        EXPECT_NEAR(box.center().y(), 350, 0.5);
    }
}

}  // namespace
