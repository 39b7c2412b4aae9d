// The three update dialogs as the overlay draws them: texts and sizes, the buttons' answers by
// the download's status, the window following its controller, screenshots in both themes.
#include <gtest/gtest.h>

#include <QTest>

#include "quick_fixture.h"
#include "screenshot.h"
#include "services/download_controller.h"
#include "store/registry.h"
#include "utils/dialog_utils.h"
#include "utils/overlay_presenter.h"

using app::DialogUtils;
using app::DownloadController;
using app::DownloadStatus;
using kit_testing::QuickWindow;

namespace {

// Loads an Item holding AppOverlay and finds dialogs among the root's children named sharedDialog.
// Clearing the Registry before and after keeps a DownloadController from one test out of the next.
class UpdateDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        app::Registry::clear();
        root = w.load(
            "import QtQuick\nimport Tallivox\nItem { anchors.fill: parent\nAppOverlay { objectName: 'overlay' } }");
        ASSERT_TRUE(root);
    }
    void TearDown() override { app::Registry::clear(); }
    // A dialog counts as open while its visible property is true, so one that is closing still
    // counts until it is hidden.
    QList<QObject*> dialogs() const {
        QList<QObject*> open;
        for (QObject* d : root->findChildren<QObject*>("sharedDialog"))
            if (d->property("visible").toBool()) open << d;
        return open;
    }
    QQuickItem* content() {
        // Waits up to 5 s for exactly one dialog that has finished opening. On timeout it returns
        // nullptr, and control and textOf pass that on as nullptr or "<missing>", so ASSERT_TRUE
        // and EXPECT_EQ fail cleanly.
        if (!QTest::qWaitFor([&] { return dialogs().size() == 1 && dialogs()[0]->property("opened").toBool(); }, 5000))
            return nullptr;
        return dialogs()[0]->property("contentItem").value<QQuickItem*>();
    }
    QQuickItem* control(const char* name) {
        QQuickItem* c = content();
        return c ? kit_testing::findItem(c, name) : nullptr;
    }
    QString textOf(const char* name) {
        QQuickItem* item = control(name);
        return item ? item->property("text").toString() : QString("<missing>");
    }
    bool closes() {
        // True once no sharedDialog is visible, within 5 s.
        return QTest::qWaitFor([&] { return dialogs().isEmpty(); }, 5000);
    }

    mutable QuickWindow w{1000, 640};
    QQuickItem* root = nullptr;
};

TEST_F(UpdateDialogsTest, NoticeShowsVersionAndScrollsALongLog) {
    int installs = 0;
    // Thirty lines, enough to overflow the 132 px log box.
    const QString longLog = QString("1. 修复已知问题\n").repeated(30);
    // The install callback receives the dialog's close action. The dialog closes here only because
    // the callback calls it.
    DialogUtils::showUpdateNotice("2.1.0", longLog, [&](const DialogUtils::Action& close) {
        ++installs;
        close();
    });
    QQuickItem* frame = content();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width(), 408);
    EXPECT_EQ(textOf("noticeTitle"), QString::fromUtf8("发现新版本 v2.1.0"));
    EXPECT_EQ(control("changeLogBox")->height(), 132);
    // The frame stays under 300 px even with thirty lines, because the log box keeps its fixed
    // height.
    EXPECT_LT(frame->height(), 300);  // the long log scrolls, the dialog does not grow
    EXPECT_EQ(textOf("noticeCancel"), QString::fromUtf8("取消"));
    EXPECT_EQ(textOf("noticeInstall"), QString::fromUtf8("安装"));
    home_testing::saveScreenshotInBothThemes(w.view(), "update_notice");
    w.clickItem(control("noticeInstall"));
    EXPECT_EQ(installs, 1);
    EXPECT_TRUE(closes());

    // This callback does not close. Cancel closes the dialog without running it, so installs stays
    // 1.
    DialogUtils::showUpdateNotice("2.1.0", "log", [&](const DialogUtils::Action&) { ++installs; });
    ASSERT_TRUE(control("noticeCancel"));
    w.clickItem(control("noticeCancel"));
    EXPECT_TRUE(closes());
    EXPECT_EQ(installs, 1);
}

TEST_F(UpdateDialogsTest, ForcedDialogOnlyInstalls) {
    int installs = 0;
    // Each install tap runs the callback and the dialog stays: two taps give 2, and one dialog is
    // still visible 100 ms later.
    DialogUtils::showForceUpdateDialog([&] { ++installs; });
    QQuickItem* frame = content();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width(), 360);
    EXPECT_FALSE(kit_testing::findItem(frame, "dialogCloseButton"));
    home_testing::saveScreenshotInBothThemes(w.view(), "update_forced");
    w.clickItem(control("installButton"));
    w.clickItem(control("installButton"));
    EXPECT_EQ(installs, 2);
    QTest::qWait(100);
    EXPECT_EQ(dialogs().size(), 1);
}

TEST_F(UpdateDialogsTest, WindowFollowsTheControllerAndAnswersByStatus) {
    QStringList ran;
    // The four callbacks run, in order, start, install, cancel and close. The window's
    // DownloadController is then looked up in the Registry.
    DialogUtils::openUpdateWindow(
        QVariantMap{{"newAppVerName", "2.1.0"}, {"changeLog", "1. 修复已知问题\n2. 提升稳定性"}},
        {[&] { ran << "start"; }, [&] { ran << "install"; }, [&] { ran << "cancel"; }, [&] { ran << "close"; }});
    auto controller = app::Registry::find<DownloadController>();
    ASSERT_TRUE(controller);
    QQuickItem* frame = content();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width(), 620);
    EXPECT_EQ(frame->height(), 444);
    EXPECT_EQ(textOf("windowTitle"), "Tallivox 2.1.0");
    // The head icon: 60 px with truly rounded corners (radius 12), the panel showing through them.
    QQuickItem* icon = control("windowIcon");
    ASSERT_TRUE(icon);
    EXPECT_EQ(QuickWindow::box(icon).size(), QSizeF(60, 60));
    EXPECT_EQ(icon->property("radius").toReal(), 12);

    // For each status: the subtitle, the secondary button's text and the primary's text, where
    // nullptr means the primary is hidden.
    const struct {
        DownloadStatus status;
        const char *subtitle, *secondary, *primary;  // primary nullptr: hidden
    } cases[] = {
        {DownloadStatus::Init, "更新日志", "跳过此版本", "安装更新包"},
        {DownloadStatus::Downloading, "正在下载安装包", "取消", nullptr},
        {DownloadStatus::Completed, "安装包已下载，请重启应用完成更新", "下次再说", "重启更新"},
        {DownloadStatus::Error, "网络异常，已暂停下载", "取消", "重试"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subtitle);
        // Only the controller is changed, so every text checked below must follow it.
        controller->updateStatus(c.status);
        if (c.status == DownloadStatus::Downloading) {
            // With 0.4 the fill must be 40% of the track, within 1 px. 61 s left reads as 1 minute
            // 1 second.
            controller->updateProgress(0.4);
            controller->updateTimeLeft(61);
        }
        EXPECT_EQ(textOf("windowSubtitle"), QString::fromUtf8(c.subtitle));
        EXPECT_EQ(textOf("windowSecondary"), QString::fromUtf8(c.secondary));
        EXPECT_EQ(control("windowPrimary")->isVisible(), c.primary != nullptr);
        if (c.primary) EXPECT_EQ(textOf("windowPrimary"), QString::fromUtf8(c.primary));
        // The progress track shows only while downloading or after an error.
        const bool progress = c.status == DownloadStatus::Downloading || c.status == DownloadStatus::Error;
        EXPECT_EQ(control("progressTrack")->isVisible(), progress);
        if (c.status == DownloadStatus::Downloading) {
            EXPECT_EQ(textOf("progressText"), QString::fromUtf8("剩余下载时间: 1 分 1 秒"));
            EXPECT_NEAR(control("progressFill")->width(), control("progressTrack")->width() * 0.4, 1);
        }
        if (c.status == DownloadStatus::Error) EXPECT_EQ(textOf("progressText"), QString::fromUtf8("已暂停"));
        // Indexed by the status's integer value, so this order must match DownloadStatus's
        // numbering.
        const char* names[] = {"init", "downloading", "completed", "error"};
        home_testing::saveScreenshotInBothThemes(w.view(), QString("update_window_") + names[c.status]);
    }
    // Primary buttons keep the window open.
    w.clickItem(control("windowPrimary"));  // "重试"
    controller->updateDownLoadFinished();
    // After updateDownLoadFinished the primary is the restart button, which runs "install". The
    // window is still open for this second tap.
    w.clickItem(control("windowPrimary"));  // "重启更新"
    EXPECT_EQ(ran, QStringList({"start", "install"}));

    // "取消" while downloading: the window goes at once, the cancel follows.
    controller->updateStatus(DownloadStatus::Downloading);
    w.clickItem(control("windowSecondary"));
    // The window goes first: right after closing, ran still holds 2 entries, and "cancel" is
    // appended within 2 s.
    EXPECT_TRUE(closes());
    EXPECT_EQ(ran.size(), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ran.size() == 3; }, 2000));
    EXPECT_EQ(ran.last(), "cancel");
}

TEST_F(UpdateDialogsTest, WindowSecondaryButtonsCloseWithTheirAction) {
    const struct {
        DownloadStatus status;
        QStringList ran;
    } cases[] = {
        {DownloadStatus::Init, {}},              // "跳过此版本" stores and runs nothing
        {DownloadStatus::Error, {}},             // "取消" after a failure has nothing to stop
        {DownloadStatus::Completed, {"close"}},  // "下次再说"
    };
    for (const auto& c : cases) {
        QStringList ran;
        // A new controller is put in the Registry with its status set before the window opens, so
        // the window starts in that status.
        app::Registry::put(std::make_shared<DownloadController>(), true)->updateStatus(c.status);
        DialogUtils::openUpdateWindow(
            QVariantMap{{"newAppVerName", "2.1.0"}},
            {[&] { ran << "start"; }, [&] { ran << "install"; }, [&] { ran << "cancel"; }, [&] { ran << "close"; }});
        ASSERT_TRUE(control("windowSecondary"));
        w.clickItem(control("windowSecondary"));
        EXPECT_TRUE(closes());
        // Waits 400 ms so that a delayed action, like the cancel above, would have run before ran
        // is compared.
        QTest::qWait(400);
        EXPECT_EQ(ran, c.ran) << c.status;
    }
}

}  // namespace
