/*
 * Tests the dialog and toast helpers through a fake presenter that the fixture installs for its
 * lifetime. The fake records every request and keeps each dialog's answer callback, so a test can
 * answer at any time, even after the dialog closed. A helper calls openDialog; the test's answer
 * runs the stored callback; the helper then closes the dialog, resolves its future and runs the
 * chosen action. The event list captures the order of these steps. With no presenter installed,
 * the helpers answer as if the dialog were dismissed.
 */
#include <gtest/gtest.h>

#include <QFuture>
#include <QStringList>
#include <algorithm>
#include <map>
#include <set>

#include "l10n/app_localizations.h"
#include "utils/dialog_utils.h"
#include "utils/log_report_utils.h"
#include "utils/overlay_presenter.h"
#include "utils/theme_util.h"
#include "utils/toast_util.h"

using app::DialogAnswer;
using app::DialogRequest;
using app::DialogUtils;
using app::OverlayPresenter;
using app::ToastUtil;

namespace {

// Records what it is asked to show; the test answers the dialogs, also after they closed (a late
// second click). Every step goes into `events`.
class FakePresenter : public OverlayPresenter {
public:
    // Registration is tied to the fixture's lifetime. A plain TEST without the fixture, such as
    // DialogsCountAsDismissed, therefore sees no presenter.
    FakePresenter() { install(this); }
    ~FakePresenter() override { uninstall(this); }

    void showToast(const app::ToastRequest& request) override { toasts.push_back(request); }
    // Requests and callbacks are kept by id and never removed. An answer given after the close
    // still reaches the helper, which is how double clicks and late clicks are tested.
    void openDialog(int id, const DialogRequest& request, std::function<void(DialogAnswer)> answer) override {
        events << QStringLiteral("open %1").arg(request.title);
        requests[id] = request;
        answers[id] = std::move(answer);
        open.insert(id);
        lastId = id;
    }
    void closeDialog(int id) override {
        // erase returns 1 only the first time, so closing an id twice logs a single "close".
        if (open.erase(id)) events << QStringLiteral("close");
    }
    // Uses the button that gives `answer`; a frame with a row of actions must offer it.
    void answer(DialogAnswer answer) {
        // Close is always allowed, and a request with no actions accepts any answer. Otherwise the
        // answer must match one of the offered buttons.
        const QList<app::DialogButton>& actions = last().actions;
        const bool offered =
            answer == DialogAnswer::Close || actions.isEmpty() ||
            std::any_of(actions.begin(), actions.end(), [&](const auto& a) { return a.answer == answer; });
        EXPECT_TRUE(offered) << "no button answers " << int(answer);
        // at() throws if no dialog was ever opened, so calling answer before any helper ran fails
        // loudly.
        answers.at(lastId)(answer);
    }
    const DialogRequest& last() const { return requests.at(lastId); }

    std::map<int, DialogRequest> requests;
    std::map<int, std::function<void(DialogAnswer)>> answers;
    std::set<int> open;
    std::vector<app::ToastRequest> toasts;
    QStringList events;
    int lastId = 0;
};

class DialogUtilsTest : public ::testing::Test {
public:
    // The expectations below show titles and button texts in Chinese while the clash message
    // follows the English localization set here.
    void SetUp() override {
        app::ThemeUtil::buildTheme();
        app::AppLocalizations::setCurrent("en");
    }
    // Records a future's completion among the events.
    void watch(QFuture<bool> future) {
        // Launch::Sync runs the continuation in the thread that resolves the future. "answer N"
        // therefore lands in events at the exact point the helper resolves it, between the close
        // and the action.
        future.then(QtFuture::Launch::Sync, [this](bool value) { p.events << QStringLiteral("answer %1").arg(value); });
    }
    std::function<void()> step(const QString& name) {
        return [this, name] { p.events << name; };
    }
    FakePresenter p;
};

// For a button, the expected order is: close, then resolve the future, then run the action. For
// the close icon, the order is: resolve and act first, then close. The icon acts as cancel for the
// name clash and as "home" for the lost recorder.
TEST_F(DialogUtilsTest, ButtonsCloseAnswerAndActInOrder) {
    struct Case {
        const char* name;
        std::function<void(DialogUtilsTest&)> show;
        DialogAnswer answer;
        QStringList expected;  // after "open"
    };
    const auto nameClash = [](DialogUtilsTest& t) {
        t.watch(DialogUtils::showCommonDialog("clash", t.step("cancel"), t.step("saveBoth"), t.step("replace")));
    };
    const auto exitDuringCopy = [](DialogUtilsTest& t) { t.watch(DialogUtils::showAppExitWhenTransFileDialog()); };
    const auto usbBreak = [](DialogUtilsTest& t) { DialogUtils::showUsbBreakDialog(t.step("home")); };
    const auto logout = [](DialogUtilsTest& t) { DialogUtils::showLogoutDialog(t.step("logout")); };
    const auto agreement = [](DialogUtilsTest& t) { DialogUtils::showAgreementDialog(t.step("agree")); };
    const Case cases[] = {
        {"name clash: cancel", nameClash, DialogAnswer::Cancel, {"close", "answer 0", "cancel"}},
        {"name clash: save both", nameClash, DialogAnswer::SaveBoth, {"close", "answer 1", "saveBoth"}},
        {"name clash: replace", nameClash, DialogAnswer::Replace, {"close", "answer 1", "replace"}},
        {"name clash: close icon", nameClash, DialogAnswer::Close, {"answer 0", "cancel", "close"}},
        {"exit during copy: cancel", exitDuringCopy, DialogAnswer::Cancel, {"close", "answer 0"}},
        {"exit during copy: exit", exitDuringCopy, DialogAnswer::Confirm, {"close", "answer 1"}},
        {"exit during copy: close icon", exitDuringCopy, DialogAnswer::Close, {"answer 0", "close"}},
        {"recorder lost: got it", usbBreak, DialogAnswer::Confirm, {"close", "home"}},
        {"recorder lost: close icon", usbBreak, DialogAnswer::Close, {"home", "close"}},
        {"logout: cancel", logout, DialogAnswer::Cancel, {"close"}},
        {"logout: log out", logout, DialogAnswer::Confirm, {"close", "logout"}},
        {"logout: close icon", logout, DialogAnswer::Close, {"close"}},
        {"agreement: cancel", agreement, DialogAnswer::Cancel, {"close"}},
        {"agreement: agree", agreement, DialogAnswer::Confirm, {"close", "agree"}},
        {"agreement: close icon", agreement, DialogAnswer::Close, {"close"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p.events.clear();
        c.show(*this);
        // Showing must log exactly one "open" and nothing else before any answer.
        ASSERT_EQ(p.events.size(), 1);
        p.events.clear();
        p.answer(c.answer);
        p.answer(c.answer);  // a double click acts once
        // Closing after the dialog is gone must add nothing. For the close icon cases this is the
        // third identical answer.
        p.answer(DialogAnswer::Close);
        EXPECT_EQ(p.events, c.expected);
        EXPECT_TRUE(p.open.empty());
    }
}

TEST_F(DialogUtilsTest, RequestsCarryTheTexts) {
    // Empty actions are passed because this test reads only the request.
    DialogUtils::showCommonDialog(app::AppLocalizations::current().recorderFileExists("a"), {}, {}, {});
    const DialogRequest& clash = p.last();
    EXPECT_EQ(clash.kind, app::DialogKind::Common);
    EXPECT_EQ(clash.iconType, app::DialogIconType::Info);
    EXPECT_EQ(clash.title, "提示");
    EXPECT_TRUE(clash.message.startsWith("The Orbelle device already has a file named 'a'"));
    ASSERT_EQ(clash.actions.size(), 3);
    EXPECT_EQ(clash.actions[0].text, "取消");
    EXPECT_EQ(clash.actions[1].text, "保存两者");
    EXPECT_EQ(clash.actions[2].text, "替换");
    // Only the last button, replace, is drawn as primary.
    EXPECT_FALSE(clash.actions[0].isPrimary || clash.actions[1].isPrimary);
    EXPECT_TRUE(clash.actions[2].isPrimary);
    EXPECT_EQ(clash.fadeInMs, 300);

    DialogUtils::showAppExitWhenTransFileDialog();
    EXPECT_EQ(p.last().iconType, app::DialogIconType::Warn);
    EXPECT_EQ(p.last().title, "退出");
    EXPECT_EQ(p.last().message, "文件传输中，关闭会导致文件传输中断，是否退出？");
    EXPECT_EQ(p.last().actions[1].text, "退出");

    DialogUtils::showUsbBreakDialog({});
    EXPECT_EQ(p.last().message, "设备连接异常，已自动保存录音");
    EXPECT_EQ(p.last().actions[0].text, "知道了");
}

TEST_F(DialogUtilsTest, LogoutCancelReportsItsEventOnly) {
    // The accepted-event count is shared by all tests, so the test compares against its value
    // before the dialogs.
    const int before = app::LogReportUtils::acceptedEvents();
    DialogUtils::showLogoutDialog({});
    // The close icon reports nothing, while Cancel reports exactly one event with this id.
    p.answer(DialogAnswer::Close);
    EXPECT_EQ(app::LogReportUtils::acceptedEvents(), before);
    DialogUtils::showLogoutDialog({});
    p.answer(DialogAnswer::Cancel);
    EXPECT_EQ(app::LogReportUtils::acceptedEvents(), before + 1);
    EXPECT_EQ(app::LogReportUtils::lastEventId(), "FD2508002002");
}

TEST_F(DialogUtilsTest, AnActionMayOpenTheNextDialog) {
    QFuture<bool> second;
    // The first dialog's action opens a second one. Since actions run after the close, the events
    // show the close before the next open.
    DialogUtils::showUsbBreakDialog([&] { second = DialogUtils::showAppExitWhenTransFileDialog(); });
    p.answer(DialogAnswer::Confirm);
    EXPECT_EQ(p.events, QStringList({"open 提示", "close", "open 退出"}));
    // answer goes to the last opened dialog, the exit one. Confirm resolves its future with true
    // at once.
    p.answer(DialogAnswer::Confirm);
    ASSERT_TRUE(second.isFinished());
    EXPECT_TRUE(second.result());
}

TEST_F(DialogUtilsTest, UpdateWindowReturnsAtOnceAndRunsActionsUntilClosed) {
    QStringList ran;
    // The returned future is already finished while the window stays open. Each answer runs its
    // own action; Cancel and StartDownload leave the window open, and only Close ends it.
    QFuture<void> opened = DialogUtils::openUpdateWindow(
        QVariantMap{{"versionName", "1.2.0"}},
        {[&] { ran << "start"; }, [&] { ran << "install"; }, [&] { ran << "cancel"; }, [&] { ran << "close"; }});
    EXPECT_TRUE(opened.isFinished());
    ASSERT_EQ(p.open.size(), 1u);
    EXPECT_EQ(p.last().updateEntry.toMap().value("versionName"), "1.2.0");
    p.answer(DialogAnswer::StartDownload);
    p.answer(DialogAnswer::Cancel);
    p.answer(DialogAnswer::StartDownload);
    p.answer(DialogAnswer::Close);
    // After the close, Install reaches no action, so "install" never appears in ran.
    p.answer(DialogAnswer::Install);  // gone
    EXPECT_EQ(ran, QStringList({"start", "cancel", "start", "close"}));
    EXPECT_TRUE(p.open.empty());
}

TEST_F(DialogUtilsTest, ToastsGoToThePresenter) {
    ToastUtil::showSuccess("保存成功");
    ToastUtil::showInfo("info");
    ToastUtil::showWarning("请先连接设备");
    ToastUtil::showWarning("结束设备端录制后，开启本次录音", 2000);
    ASSERT_EQ(p.toasts.size(), 4u);
    const char* icons[] = {"assets/icons/common/icon_success.png", "assets/icons/common/icon_info.png",
                           "assets/icons/common/icon_warn.png", "assets/icons/common/icon_warn.png"};
    // Toasts last 1000 ms unless a duration is passed, as in the fourth call.
    const int durations[] = {1000, 1000, 1000, 2000};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p.toasts[i].icon, icons[i]);
        EXPECT_EQ(p.toasts[i].durationMs, durations[i]);
        EXPECT_EQ(p.toasts[i].textColor.rgba(), 0xE600040Au);
    }
    EXPECT_EQ(p.toasts[0].text, "保存成功");
}

TEST(DialogUtilsWithoutWindowTest, DialogsCountAsDismissed) {
    // This suite creates no presenter, so the helpers run with none installed.
    ASSERT_EQ(OverlayPresenter::current(), nullptr);
    QStringList ran;
    QFuture<bool> clash = DialogUtils::showCommonDialog(
        "clash", [&] { ran << "cancel"; }, [&] { ran << "saveBoth"; }, [&] { ran << "replace"; });
    // Without a window the clash dialog resolves false at once and runs only its cancel action, as
    // a dismissal would.
    ASSERT_TRUE(clash.isFinished());
    EXPECT_FALSE(clash.result());
    EXPECT_EQ(ran, QStringList{"cancel"});
    QFuture<bool> exit = DialogUtils::showAppExitWhenTransFileDialog();
    ASSERT_TRUE(exit.isFinished());
    EXPECT_FALSE(exit.result());
    ToastUtil::showWarning("no window");  // dropped, no failure
}

}  // namespace
