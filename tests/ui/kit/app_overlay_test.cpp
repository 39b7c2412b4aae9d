/*
 * Drives the shared overlay, meaning its toasts, snackbar and dialogs, through the static
 * ToastUtil and DialogUtils calls, in a window that loads one AppOverlay. SetUp requires
 * OverlayPresenter::current() to be set once the overlay is loaded, since those static calls are
 * expected to reach the overlay through it. Items are found by objectName and visibility. Dialog
 * answers come back through a QFuture<bool> or through callbacks, checked right after the click.
 * Positions assume the 1100 by 700 window implied by the centring checks.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QFutureWatcher>
#include <QTest>
#include <cmath>

#include "quick_fixture.h"
#include "utils/dialog_utils.h"
#include "utils/log_report_utils.h"
#include "utils/overlay_presenter.h"
#include "utils/theme_util.h"
#include "utils/toast_util.h"

using app::DialogUtils;
using app::ToastUtil;
using kit_testing::QuickWindow;

namespace {

// This is how many ms the measured time may fall short of a toast's lifetime and still pass.
constexpr int kSlack = 60;

class AppOverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = w.load(
            "import QtQuick\nimport Tallivox\nItem { anchors.fill: parent\nAppOverlay { objectName: 'overlay' } }");
        ASSERT_TRUE(root);
        ASSERT_NE(app::OverlayPresenter::current(), nullptr);
    }
    // Only visible toasts are collected, so hidden ones are not counted.
    QList<QQuickItem*> toasts() const {
        QList<QQuickItem*> found;
        for (QQuickItem* item : kit_testing::findItems(w.view().contentItem(), "toast"))
            if (item->isVisible()) found << item;
        return found;
    }
    // Collects the root's descendants named sharedDialog whose "visible" property is true.
    QList<QObject*> dialogs() const {
        QList<QObject*> open;
        for (QObject* d : root->findChildren<QObject*>("sharedDialog"))
            if (d->property("visible").toBool()) open << d;
        return open;
    }
    // The one open dialog's control with this name, once the dialog has opened.
    QQuickItem* control(const char* name) {
        // The helper waits until exactly one dialog is visible and "opened". It returns nullptr
        // after 5 s otherwise, so callers assert on the result.
        if (!QTest::qWaitFor([&] { return dialogs().size() == 1 && dialogs()[0]->property("opened").toBool(); }, 5000))
            return nullptr;
        auto* content = dialogs()[0]->property("contentItem").value<QQuickItem*>();
        return kit_testing::findItem(content, name);
    }

    // mutable lets the const helpers toasts() and dialogs() use the window.
    mutable QuickWindow w;
    QQuickItem* root = nullptr;
};

// The expected width is ceil(text advance at 14 px in the theme font) + 20 + 8 + 32, centred in
// the 1100-wide window at y 100. For example, a 56 px text gives 116 px, placed at x (1100 - 116)
// / 2 = 492.
TEST_F(AppOverlayTest, ToastWidthFollowsTheTextAndStaysCentred) {
    const QString texts[] = {"保存成功", QString("网络连接失败，请检查网络 ").repeated(12)};
    QFont font(app::ThemeUtil::fontFamily());
    font.setPixelSize(14);
    for (const QString& text : texts) {
        ToastUtil::showInfo(text);
        ASSERT_EQ(toasts().size(), 1);
        QQuickItem* toast = toasts()[0];
        const qreal expectedWidth = std::ceil(QFontMetricsF(font).horizontalAdvance(text)) + 20 + 8 + 32;
        const QRectF box = QuickWindow::box(toast);
        EXPECT_EQ(box.width(), expectedWidth);
        EXPECT_EQ(box.x(), (1100 - expectedWidth) / 2);
        EXPECT_EQ(box.y(), 100);
        EXPECT_EQ(toast->property("textColor").value<QColor>().rgba(), 0xE600040Au);
        // The toast is deleted so the next text finds exactly one toast.
        delete toast;
    }
    // The long one overhangs both edges rather than wrapping.
    EXPECT_GT(std::ceil(QFontMetricsF(font).horizontalAdvance(texts[1])) + 60, 1100);
}

// One clock measures both toasts. The success toast, shown without a time, goes after about 1000
// ms, and the warning, given 2000, goes after about 2000 ms. kSlack allows each to be seen up to
// 60 ms early.
TEST_F(AppOverlayTest, ToastsStackAndEachGoesAfterItsOwnTime) {
    QElapsedTimer clock;
    clock.start();
    ToastUtil::showSuccess("已保存");
    ToastUtil::showWarning("结束设备端录制后，开启本次录音", 2000);
    ASSERT_EQ(toasts().size(), 2);
    QQuickItem* first = toasts()[0];
    QQuickItem* second = toasts()[1];
    EXPECT_EQ(first->property("icon").toString(), "assets/icons/common/icon_success.png");
    EXPECT_EQ(second->property("icon").toString(), "assets/icons/common/icon_warn.png");
    EXPECT_EQ(first->y(), second->y());
    EXPECT_GT(second->z(), -1);

    ASSERT_TRUE(QTest::qWaitFor([&] { return toasts().size() == 1; }, 10000));
    EXPECT_GE(clock.elapsed(), 1000 - kSlack);
    EXPECT_EQ(toasts()[0]->property("text").toString(), "结束设备端录制后，开启本次录音");
    ASSERT_TRUE(QTest::qWaitFor([&] { return toasts().isEmpty(); }, 10000));
    EXPECT_GE(clock.elapsed(), 2000 - kSlack);

    ToastUtil::showWarning("x");
    ASSERT_EQ(toasts().size(), 1);
    // A warning shown without a time gets a 1000 ms timer.
    EXPECT_EQ(toasts()[0]->findChild<QObject*>("toastTimer")->property("interval").toInt(), 1000);
}

TEST_F(AppOverlayTest, SnackbarSpansTheTopWithItsTitleAndGoesAfterItsTime) {
    ToastUtil::showSnackbar("错误", "串口路径不能为空", 400);
    QQuickItem* bar = kit_testing::findItem(w.view().contentItem(), "snackbar");
    ASSERT_TRUE(bar);
    // The bar starts at (10, 10) and is 1100 - 20 = 1080 wide, leaving 10 px on each side.
    EXPECT_EQ(QuickWindow::box(bar), QRectF(10, 10, 1100 - 20, bar->height()));
    EXPECT_EQ(kit_testing::findItem(bar, "snackbarTitle")->property("text"), "错误");
    EXPECT_EQ(kit_testing::findItem(bar, "snackbarMessage")->property("text"), "串口路径不能为空");
    // A snackbar creates no toast.
    EXPECT_TRUE(toasts().isEmpty());
    w.screenshot("snackbar");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !kit_testing::findItem(w.view().contentItem(), "snackbar"); }, 5000));
}

// Of the four controls, saveBoth and replace answer true. Cancel and the close button answer
// false, and both run the cancel callback. Each click finishes the future right away and runs
// exactly one callback.
TEST_F(AppOverlayTest, NameClashDialogAnswersThroughTheFuture) {
    struct Case {
        const char* button;
        bool answer;
        QString action;
    };
    const Case cases[] = {
        {"dialogAction0", false, "cancel"},
        {"dialogAction1", true, "saveBoth"},
        {"dialogAction2", true, "replace"},
        {"dialogCloseButton", false, "cancel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        QStringList log;
        QFuture<bool> future = DialogUtils::showCommonDialog(
            "Orbelle设备已存在名为“a”的文件", [&] { log << "cancel"; }, [&] { log << "saveBoth"; },
            [&] { log << "replace"; });
        QQuickItem* button = control(c.button);
        ASSERT_TRUE(button);
        // The future stays pending while the dialog is open.
        EXPECT_FALSE(future.isFinished());
        w.clickItem(button);
        ASSERT_TRUE(future.isFinished());
        EXPECT_EQ(future.result(), c.answer);
        EXPECT_EQ(log, QStringList{c.action});
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialogs().isEmpty(); }, 5000));
    }
}

// The first dialog's action runs only after that dialog has closed, since no dialog is open inside
// the callback. The exit dialog opened from there then answers true through its second button.
TEST_F(AppOverlayTest, ActionOpensTheNextDialogAfterTheFirstClosed) {
    int openWhenActing = -1;
    QFuture<bool> exitAnswer;
    DialogUtils::showUsbBreakDialog([&] {
        openWhenActing = dialogs().size();
        exitAnswer = DialogUtils::showAppExitWhenTransFileDialog();
    });
    QQuickItem* gotIt = control("dialogAction0");
    ASSERT_TRUE(gotIt);
    w.clickItem(gotIt);
    EXPECT_EQ(openWhenActing, 0);
    QQuickItem* quit = control("dialogAction1");
    ASSERT_TRUE(quit);
    w.clickItem(quit);
    ASSERT_TRUE(exitAnswer.isFinished());
    EXPECT_TRUE(exitAnswer.result());
}

TEST_F(AppOverlayTest, LogoutAndAgreementButtons) {
    int logouts = 0, agrees = 0;
    const int eventsBefore = app::LogReportUtils::acceptedEvents();
    DialogUtils::showLogoutDialog([&] { ++logouts; });
    ASSERT_TRUE(control("logoutCancel"));
    w.clickItem(control("logoutCancel"));
    // Cancelling the logout records exactly one log event, with the id checked below.
    EXPECT_EQ(app::LogReportUtils::acceptedEvents(), eventsBefore + 1);
    EXPECT_EQ(app::LogReportUtils::lastEventId(), "FD2508002002");
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs().isEmpty(); }, 5000));

    DialogUtils::showLogoutDialog([&] { ++logouts; });
    ASSERT_TRUE(control("logoutConfirm"));
    w.clickItem(control("logoutConfirm"));
    EXPECT_EQ(logouts, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs().isEmpty(); }, 5000));

    DialogUtils::showAgreementDialog([&] { ++agrees; });
    ASSERT_TRUE(control("agreementAgree"));
    w.clickItem(control("agreementAgree"));
    EXPECT_EQ(agrees, 1);
    // Agreeing runs its callback and records no further log event.
    EXPECT_EQ(app::LogReportUtils::acceptedEvents(), eventsBefore + 1);
}

// Every shared dialog opens in the middle of the window. (Escape against a click outside, for
// every dialog of the program: tests/integration/home/dialog_dismissal_test.cpp.)
TEST_F(AppOverlayTest, EachDialogIsCentred) {
    // actions counts every dialog action and must stay 0, because each dialog is only closed.
    // clash keeps the name-clash future so its answer can be checked after the loop.
    int actions = 0;
    QFuture<bool> clash;
    struct Case {
        const char* name;
        std::function<void()> open;
        const char* closeIcon;  // nullptr: none
    };
    const Case cases[] = {
        {"logout", [&] { DialogUtils::showLogoutDialog([&] { ++actions; }); }, "dialogCloseButton"},
        {"user guide", [] { DialogUtils::showUserGuideDialog(); }, "guideClose"},
        {"agreement", [&] { DialogUtils::showAgreementDialog([&] { ++actions; }); }, "dialogCloseButton"},
        {"name clash", [&] { clash = DialogUtils::showCommonDialog("clash", {}, [&] { ++actions; }, {}); },
         "dialogCloseButton"},
        {"feedback",
         [&] {
             DialogUtils::showFeedbackDialog([&](const QString&, const QString&, const QString&) {
                 ++actions;
                 return QtFuture::makeReadyFuture(true);
             });
         },
         "feedbackClose"},
        {"update notice",
         [&] { DialogUtils::showUpdateNotice("2.0", "notes", [&](const DialogUtils::Action&) { ++actions; }); },
         "dialogCloseButton"},
        {"forced update", [&] { DialogUtils::showForceUpdateDialog([&] { ++actions; }); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return dialogs().size() == 1 && dialogs()[0]->property("opened").toBool(); }, 5000));
        QObject* dialog = dialogs()[0];
        auto* frame = dialog->property("contentItem").value<QQuickItem*>();
        ASSERT_TRUE(frame);
        // Grabbing renders a frame, so the frame's geometry is up to date before it is measured.
        // The centre (550, 350) is the middle of the 1100 by 700 window.
        w.view().grabWindow();
        const QRectF box = QuickWindow::box(frame);
        EXPECT_GT(box.width(), 300);
        EXPECT_GT(box.height(), 100);
        EXPECT_NEAR(box.center().x(), 550, 0.5);
        EXPECT_NEAR(box.center().y(), 350, 0.5);
        if (QString(c.name) == "user guide") w.screenshot("user_guide_centred");

        // Closed by its close icon; the forced update has none and is closed from here.
        if (c.closeIcon)
            w.clickItem(control(c.closeIcon));
        else
            QMetaObject::invokeMethod(dialog, "close");
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs().isEmpty(); }, 5000));
    }
    EXPECT_EQ(actions, 0);  // a close icon runs no dialog's action
    ASSERT_TRUE(clash.isFinished());
    // Closing the name-clash dialog by its icon answers false.
    EXPECT_FALSE(clash.result());
}

TEST_F(AppOverlayTest, PresenterGoesWithTheRoot) {
    // root is cleared before the reload so the fixture holds no pointer into the replaced scene.
    // Loading a plain Item removes the overlay, and current() must then be null.
    root = nullptr;
    w.load("import QtQuick\nItem {}");  // replaces the overlay
    EXPECT_EQ(app::OverlayPresenter::current(), nullptr);
}

}  // namespace
