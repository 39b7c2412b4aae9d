// The settings controller against the stand-in: logout in every case, feedback through its dialog
// form, the manual update check against a stand-in updater, the two switches, the guide and the
// agreements, each with the telemetry the stand-in receives.
#include "pages/settings/settings_logic.h"
#include "components/policy/policy_dialog.h"
#include "components/settings/feedback_dialog_logic.h"
#include "settings_fixture.h"
#include "store/device_state.h"

using app::AppRouter;
using app::DialogKind;
using app::SettingsLogic;
using app::VersionStatus;
using settings_test::FakeUpdater;
using settings_test::SettingsTest;

namespace {

// Fixture for the settings controller: a test reaches it either through the router, which creates
// the screen's instance, or by building a SettingsLogic itself and calling onInit.
class SettingsLogicTest : public SettingsTest {
protected:
    std::shared_ptr<SettingsLogic> openSettings() {
        // Replacing the whole route stack with "/settings" makes the screen register its
        // controller; find then returns it, or an empty pointer, which the tests check with
        // ASSERT_TRUE.
        EXPECT_TRUE(AppRouter::instance()->replaceAll("/settings"));
        return app::Registry::find<SettingsLogic>();
    }
    // Opens the feedback dialog from the screen; its form.
    app::FeedbackDialogLogic* openFeedback(SettingsLogic& logic) {
        logic.openFeedback();
        // The newest Feedback request the presenter recorded is taken, so a reopened dialog is
        // found over older ones; with no dialog, or a viewer of another type, the cast leaves
        // null.
        const auto* dialog = lastDialog(DialogKind::Feedback);
        return dialog ? qobject_cast<app::FeedbackDialogLogic*>(dialog->request.viewer) : nullptr;
    }
};

// Each case ends on "/auth" with the session, the stored secrets, the phone and the list
// preferences cleared, whether the service ends the session, drops the connection or is never
// asked.
TEST_F(SettingsLogicTest, LogoutEndsOnAuthWithNothingLeftOfTheSession) {
    struct Case {
        const char* name;
        bool signedIn;
        fake_cloud::Fault fault;
        // Whether the logout endpoint must see at least one request more than before the case; a
        // dropped connection may bring more than one.
        bool asksService;  // a client may ask again after a dropped connection
    };
    const Case cases[] = {
        {"the service ends the session", true, fake_cloud::Fault::None, true},
        {"the service is down", true, fake_cloud::Fault::Close, true},
        {"no token", false, fake_cloud::Fault::None, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Faults are cleared each round so only this case's fault applies, and the request count
        // is taken first so the comparison below counts only this case's requests.
        cloud.clearFaults();
        cloud.setFault("/logout/exit", c.fault);
        const int before = cloud.requestsTo("/logout/exit").size();
        aborts = 0;
        // Non-default values, so the checks after logout show them reset to updateTime, all and
        // descending.
        app::PrefUtil::setString("timeSort", "createTime");
        app::PrefUtil::setBool("isDesc", false);
        app::PrefUtil::setString("fileTypeFilter", "transcribe");
        if (c.signedIn) signInAndSave();
        const QString session = app::UserInfo::instance().session.value_or(QString());
        auto logic = openSettings();
        ASSERT_TRUE(logic);
        logic->logoutPressed();
        const auto* dialog = lastDialog(DialogKind::Logout);
        ASSERT_TRUE(dialog && dialog->open);
        dialog->answer(app::DialogAnswer::Confirm);
        // The route change and the cleared phone both come later than the confirm, so each is
        // waited for rather than checked at once.
        ASSERT_TRUE(QTest::qWaitFor([] { return AppRouter::instance()->current() == "/auth"; }, kWait));
        ASSERT_TRUE(QTest::qWaitFor([] { return app::PrefUtil::getString("phone") == QString(); }, kWait));
        // The abort hook set in SetUp fires once per confirmed logout, including the case with no
        // token.
        EXPECT_EQ(aborts, 1);
        EXPECT_EQ(cloud.requestsTo("/logout/exit").size() > before, c.asksService);
        // Only a working service given a real token can end it; under Fault::Close the token's
        // state is not checked.
        if (c.signedIn && c.fault == fake_cloud::Fault::None) EXPECT_FALSE(cloud.isSessionValid(session));
        const app::UserInfo& user = app::UserInfo::instance();
        EXPECT_TRUE(user.session.value_or(QString()).isEmpty());
        EXPECT_TRUE(user.userId.value_or(QString()).isEmpty());
        EXPECT_TRUE(await(app::SecretStore::instance()->read("session")).value_or(QString()).isEmpty());
        EXPECT_TRUE(await(app::SecretStore::instance()->read("sign")).value_or(QString()).isEmpty());
        EXPECT_EQ(app::PrefUtil::getString("phone").value_or("x"), "");
        EXPECT_EQ(app::PrefUtil::getString("timeSort"), "updateTime");
        EXPECT_EQ(app::PrefUtil::getString("fileTypeFilter"), "all");
        EXPECT_EQ(app::PrefUtil::getBool("isDesc"), true);
        // The login screen opens on its first tab.
        EXPECT_FALSE(AppRouter::instance()->currentArguments().isValid());
    }
    // Each of the three confirmed logouts sends both events, so three of each are awaited.
    EXPECT_TRUE(telemetryArrives("FD2508002001", {}, 3));
    EXPECT_TRUE(telemetryArrives("FD2508002003", {}, 3));
}

TEST_F(SettingsLogicTest, CancellingTheLogoutKeepsTheSession) {
    signInAndSave();
    auto logic = openSettings();
    logic->logoutPressed();
    // Answered without a null check: logoutPressed is expected to have opened the dialog.
    lastDialog(DialogKind::Logout)->answer(app::DialogAnswer::Cancel);
    EXPECT_TRUE(telemetryArrives("FD2508002002"));
    EXPECT_EQ(AppRouter::instance()->current(), "/settings");
    EXPECT_FALSE(app::UserInfo::instance().session.value_or(QString()).isEmpty());
    EXPECT_EQ(aborts, 0);
    // Cancelling sends nothing to the service at all, not even in the background.
    EXPECT_TRUE(cloud.requestsTo("/logout/exit").isEmpty());
}

TEST_F(SettingsLogicTest, FeedbackAnswersEachOutcomeAndSendsTheContactUnderItsKind) {
    readLogs();  // the log is on from here
    signIn();
    auto logic = openSettings();
    struct Case {
        const char* name;
        QString content, contact;
        // Fields after toast keep their defaults in the cases that stop early; sent means one
        // request reached the feedback endpoint, closed that the dialog shut, field the key the
        // contact is filed under.
        bool network = true;
        QString code = "000000";
        fake_cloud::Fault fault = fake_cloud::Fault::None;
        QString toast;
        bool sent = false, closed = false;
        const char* field = "";
    };
    // The first four are refused before any request; "refused" and "service fault" reach the
    // service but keep the dialog open; the last three are accepted and the contact is sorted into
    // qq, phone or email.
    const QList<Case> cases = {
        {"empty text", "", "12345", true, "000000", {}, "请输入反馈内容"},
        {"empty contact", "Crashes on start", "", true, "000000", {}, "请输入联系方式"},
        {"three letters", "Crashes on start", "abc", true, "000000", {}, "请输入正确的联系方式"},
        {"no network", "Crashes on start", "12345", false, "000000", {}, "无网络，请检查网络后重试"},
        {"refused", "Crashes on start", "12345", true, "100100", {}, "提交失败", true},
        {"service fault", "Crashes on start", "12345", true, "000000", fake_cloud::Fault::Status500, "提交失败", true},
        {"blanks pass; a QQ number with blanks", "   ", " 12345 ", true, "000000", {}, "提交成功", true, true, "qq"},
        {"a mobile number", "Slow export", "13812345678", true, "000000", {}, "提交成功", true, true, "phone"},
        {"an e-mail address", "Slow export", "me.too@example.com", true, "000000", {}, "提交成功", true, true, "email"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setNetwork(c.network);
        cloud.setFeedbackCode(c.code);
        cloud.clearFaults();
        cloud.setFault("/Korvane/v1/feedback", c.fault);
        // Baselines, so each case counts only its own requests and waits for one more toast than
        // before.
        const int sentBefore = cloud.requestsTo("/Korvane/v1/feedback").size();
        const int toastsBefore = presenter.toasts.size();
        app::FeedbackDialogLogic* form = openFeedback(*logic);
        ASSERT_TRUE(form);
        // The id follows this dialog, since a later Feedback dialog would otherwise be found by
        // lastDialog.
        const int dialogId = lastDialog(DialogKind::Feedback)->id;
        form->submit(c.content, c.contact);
        // With the request check below allowing at most one request, the second submit must send
        // nothing while the first is busy.
        form->submit(c.content, c.contact);  // a double click while the first runs
        ASSERT_TRUE(waitToast(toastsBefore + 1));
        EXPECT_EQ(presenter.toasts.last(), c.toast);
        auto isOpen = [&] {
            for (const auto& d : presenter.dialogs)
                if (d.id == dialogId) return d.open;
            return false;
        };
        // Closed after an accepted submit, else open and ready for another.
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.closed ? !isOpen() : !form->busy(); }, kWait));
        EXPECT_EQ(isOpen(), !c.closed);
        EXPECT_EQ(cloud.requestsTo("/Korvane/v1/feedback").size() - sentBefore, c.sent ? 1 : 0);
        // An open dialog is closed so the next case's openFeedback finds a fresh form.
        if (!c.closed) lastDialog(DialogKind::Feedback)->answer(app::DialogAnswer::Close);
        if (c.closed) {
            const fake_cloud::json& sent = cloud.feedbacks().last();
            // Only the key the case names carries the contact, exactly as typed with its blanks;
            // the other two are empty strings.
            for (const char* key : {"qq", "phone", "email"})
                EXPECT_EQ(sent[key], key == std::string(c.field) ? c.contact.toStdString() : "") << key;
            EXPECT_EQ(sent["content"], c.content.toStdString());
            EXPECT_EQ(sent["suggestType"], "功能问题");
            EXPECT_EQ(sent["hardwareType"], "ZX8");
            EXPECT_EQ(sent["sn"], "");
            EXPECT_EQ(sent["userId"], 0);
            EXPECT_EQ(sent["version"], logic->state()->currentVersion().toStdString());
        }
    }
    // One submit event per case is awaited, and at least three of the second kind, as many as the
    // cases that close the dialog.
    EXPECT_TRUE(telemetryArrives("FD2508005001", {}, cases.size()));
    EXPECT_TRUE(telemetryArrives("FD2508005003", {}, 3));
    // Neither the text nor the contact reaches the log.
    const QString logs = readLogs();
    for (const QString& typed : {"Crashes on start", "Slow export", "13812345678", "me.too@example.com"})
        EXPECT_FALSE(logs.contains(typed)) << typed.toStdString();
}

TEST_F(SettingsLogicTest, FeedbackTypeChangesAreReportedOnce) {
    signIn();
    auto logic = openSettings();
    app::FeedbackDialogLogic* form = openFeedback(*logic);
    ASSERT_TRUE(form);
    // A fresh form starts on index 0 of its four labels.
    EXPECT_EQ(form->selectedType(), 0);
    EXPECT_EQ(form->typeLabels(), QStringList({"功能问题", "使用效果", "产品建议", "其他反馈"}));
    // Choosing index 2 twice, then 0: one report each for the two types named below, none for the
    // repeat.
    form->selectType(2);
    form->selectType(2);
    form->selectType(0);
    EXPECT_EQ(form->selectedType(), 0);
    // The reports go out on several senders at once: they may arrive in any order.
    ASSERT_TRUE(telemetryArrives("FD2508005002", {{"questionType:", "功能问题"}}));
    ASSERT_TRUE(telemetryArrives("FD2508005002", {{"questionType:", "产品建议"}}));
    // The report names the selected recorder.
    auto recorder = std::make_shared<app::DeviceInfo>();
    // A recorder in the device list gives the submission its sn; the list is emptied again once
    // the toast is shown.
    recorder->path = "/dev/ttyRecorder";
    recorder->sn = "ZX8123456789012345A";
    app::DeviceState::shared().updateDeviceList({recorder});
    cloud.setFeedbackCode("000000");
    form->selectType(3);
    form->submit("Please add dark mode", "12345");
    ASSERT_TRUE(waitToast(1));
    app::DeviceState::shared().updateDeviceList({});
    EXPECT_EQ(presenter.toasts.last(), "提交成功");
    EXPECT_EQ(cloud.feedbacks().last()["suggestType"], "其他反馈");
    EXPECT_EQ(cloud.feedbacks().last()["sn"], "ZX8123456789012345A");
    // The second choice of the same type was not reported: by now, after the submission's
    // exchange, its report would have arrived.
    ASSERT_TRUE(telemetryArrives("FD2508005002", {{"questionType:", "其他反馈"}}));
    // Exactly one report each: the awaited report of the later choice proves earlier ones had time
    // to arrive.
    EXPECT_EQ(telemetryCount("FD2508005002", {{"questionType:", "产品建议"}}), 1);
    EXPECT_EQ(telemetryCount("FD2508005002", {{"questionType:", "功能问题"}}), 1);
}

TEST_F(SettingsLogicTest, ManualCheckEndsInTheStatusItsAnswerGives) {
    using app::AppUpdateCheck;
    using app::AppUpdateEntry;
    // The check compares newAppVer with the updater's build number as numbers: "130" against "100"
    // is newer, "100" is the same, and "1.3.0" or a build of "1.0" fails the check.
    auto entry = [](const QString& version, bool force = false) {
        AppUpdateEntry e;
        e.newAppVer = version;
        e.newAppVerName = "2.0.0";
        e.url = "https://example.invalid/p.pkg";
        e.force = force;
        return e;
    };
    struct Case {
        const char* name;
        bool network;
        AppUpdateCheck reply;
        QString build;
        bool downloaded;
        VersionStatus status;
        QString toast;
        int downloads;
    };
    const QList<Case> cases = {
        {"no network", false, {}, "100", false, VersionStatus::Normal, "无网络，请检查网络后重试", 0},
        {"no update", true, {"300012", "none", std::nullopt}, "100", false, VersionStatus::NoUpdate, {}, 0},
        {"service failure",
         true,
         {"-1", "升级服务不可用", std::nullopt},
         "100",
         false,
         VersionStatus::CheckFail,
         "升级服务不可用",
         0},
        {"no installable entry", true, {"000000", "ok", std::nullopt}, "100", false, VersionStatus::NoUpdate, {}, 0},
        {"the same version", true, {"000000", "ok", entry("100")}, "100", false, VersionStatus::NoUpdate, {}, 0},
        {"a newer version", true, {"000000", "ok", entry("130")}, "100", false, VersionStatus::HasUpdate, {}, 0},
        {"a newer version on disk",
         true,
         {"000000", "ok", entry("130")},
         "100",
         true,
         VersionStatus::Downloaded,
         {},
         0},
        {"a forced newer version",
         true,
         {"000000", "ok", entry("130", true)},
         "100",
         false,
         VersionStatus::HasUpdate,
         {},
         1},
        {"a version code that is no number",
         true,
         {"000000", "ok", entry("1.3.0")},
         "100",
         false,
         VersionStatus::CheckFail,
         "检查更新失败",
         0},
        {"a build number that is no number",
         true,
         {"000000", "ok", entry("130")},
         "1.0",
         false,
         VersionStatus::CheckFail,
         "检查更新失败",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new updater per case installs itself as the instance in its constructor and removes
        // itself when destroyed, so every counter starts at zero.
        FakeUpdater updater;
        updater.reply = c.reply;
        updater.build = c.build;
        updater.downloaded = c.downloaded;
        setNetwork(c.network);
        presenter.toasts.clear();
        SettingsLogic logic;
        logic.onInit();
        awaitVoid(logic.checkUpdate());
        // Lets queued work started by the check run before the state is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(logic.state()->versionStatus(), c.status);
        // value(0) gives an empty string when nothing was shown, matching the cases whose toast is
        // left empty.
        EXPECT_EQ(presenter.toasts.value(0), c.toast);
        EXPECT_EQ(updater.checks, c.network ? 1 : 0);
        EXPECT_EQ(updater.downloads, c.downloads);
        const bool newer = c.status == VersionStatus::HasUpdate || c.status == VersionStatus::Downloaded;
        // Only a newer version is handed to the updater, once, with its force flag; the forced
        // case also starts a download.
        EXPECT_EQ(updater.initialized, newer ? QStringList{"130"} : QStringList{});
        if (newer) {
            EXPECT_EQ(logic.state()->latestVersion(), "130");
            EXPECT_EQ(updater.lastForce, c.reply.latest->force);
        }
    }
    // Every case but "no network", where the updater is never asked, sends the event: 10 − 1 = 9.
    EXPECT_TRUE(telemetryArrives("FD2508006003", {}, cases.size() - 1));
}

TEST_F(SettingsLogicTest, AnAnswerThatIsNoNewsKeepsTheLastUpdate) {
    FakeUpdater updater;
    SettingsLogic logic;
    logic.onInit();
    app::AppUpdateEntry newer;
    newer.newAppVer = "130";
    updater.reply = {"000000", "ok", newer};
    awaitVoid(logic.checkUpdate());
    QCoreApplication::processEvents();
    ASSERT_EQ(logic.state()->versionStatus(), VersionStatus::HasUpdate);
    app::AppUpdateEntry same;
    same.newAppVer = "100";
    updater.reply = {"000000", "ok", same};
    awaitVoid(logic.checkUpdate());
    // An answer with the current version turns the status to NoUpdate while the entry of the
    // earlier newer answer is kept.
    EXPECT_EQ(logic.state()->versionStatus(), VersionStatus::NoUpdate);
    ASSERT_TRUE(logic.getLatestVersionData());
    EXPECT_EQ(logic.getLatestVersionData()->newAppVer, "130");
}

TEST_F(SettingsLogicTest, UpdateWindowActionsReachTheUpdater) {
    FakeUpdater updater;
    SettingsLogic logic;
    logic.onInit();
    app::AppUpdateEntry newer;
    newer.newAppVer = "130";
    updater.reply = {"000000", "ok", newer};
    awaitVoid(logic.checkUpdate());
    QCoreApplication::processEvents();
    ASSERT_EQ(logic.state()->versionStatus(), VersionStatus::HasUpdate);
    // In HasUpdate the link opens the update window carrying the entry.
    logic.versionLinkPressed();  // "立即更新"
    const auto* window = lastDialog(DialogKind::Update);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->request.updateEntry.toMap().value("newAppVer"), "130");
    window->answer(app::DialogAnswer::StartDownload);
    ASSERT_TRUE(QTest::qWaitFor([&] { return updater.downloads == 1; }, kWait));
    // Two initializations: one from the check, one when the download starts, neither forced nor
    // automatic.
    EXPECT_EQ(updater.initialized.size(), 2);
    EXPECT_FALSE(updater.lastForce);
    EXPECT_FALSE(updater.lastAutoUpdate);
    window->answer(app::DialogAnswer::Cancel);
    EXPECT_EQ(updater.cancels, 1);
    window->answer(app::DialogAnswer::Close);  // "下次再说"
    // After the window is closed the status reads Downloaded, and the same link then installs
    // instead of opening the window.
    EXPECT_EQ(logic.state()->versionStatus(), VersionStatus::Downloaded);
    logic.versionLinkPressed();  // "重启更新"
    EXPECT_EQ(updater.installs, 1);
}

TEST_F(SettingsLogicTest, SwitchesPersistAndReport) {
    FakeUpdater updater;
    {
        // Scoped, so this controller is gone before the next one reads the saved preferences.
        SettingsLogic logic;
        logic.onInit();
        EXPECT_FALSE(logic.state()->recorderIsRealSendToZX8());
        EXPECT_FALSE(logic.state()->autoUpdate());
        logic.toggleRealSend();
        logic.toggleAutoUpdate();
        EXPECT_EQ(updater.autoCheckers, 1);
    }
    EXPECT_EQ(app::PrefUtil::getBool("recorderIsRealSendToZX8"), true);
    EXPECT_EQ(app::PrefUtil::getBool("autoUpdate"), true);
    SettingsLogic again;
    again.onInit();
    EXPECT_TRUE(again.state()->recorderIsRealSendToZX8());
    EXPECT_TRUE(again.state()->autoUpdate());
    again.toggleRealSend();
    again.toggleAutoUpdate();
    // Turning automatic updates off does not start the checker again, so the count stays at 1.
    EXPECT_EQ(updater.autoCheckers, 1);
    EXPECT_EQ(app::PrefUtil::getBool("recorderIsRealSendToZX8"), false);
    EXPECT_EQ(app::PrefUtil::getBool("autoUpdate"), false);
    // Each switch sends its events; only their arrival is checked, not how many.
    for (const char* id : {"FD2508008001", "FD2508008002", "FD2508006001", "FD2508006002"})
        EXPECT_TRUE(telemetryArrives(id)) << id;
}

TEST_F(SettingsLogicTest, GuideAndAgreementsOpenWithTheirKeys) {
    signIn();
    auto logic = openSettings();
    logic->openUserGuide();
    ASSERT_TRUE(lastDialog(DialogKind::UserGuide));
    EXPECT_TRUE(telemetryArrives("FD2508004001"));
    struct Case {
        app::AgreementKind kind;
        QString key, title, event;
    };
    const Case cases[] = {
        {app::AgreementKind::Service, "pc-service-agreement", "服务协议", "FD2508007001"},
        {app::AgreementKind::Privacy, "pc-privacy-agreement", "隐私协议", "FD2508007002"},
        {app::AgreementKind::OpenSource, "pc-opensource-agreement", "开源软件申明", "FD2508007003"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        // Each kind fetches its text from a path ending in its key and shows its own title,
        // outside the login flow.
        logic->openAgreement(c.kind);
        const auto* dialog = lastDialog(DialogKind::Policy);
        ASSERT_TRUE(dialog);
        auto* viewer = qobject_cast<app::PolicyDialogLogic*>(dialog->request.viewer);
        ASSERT_TRUE(viewer);
        EXPECT_EQ(viewer->title(), c.title);
        EXPECT_FALSE(viewer->isAuthPage());
        const QString path = "/Korvane/v1/introduction/info/" + c.key;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !cloud.requestsTo(path).isEmpty(); }, kWait));
        // Opened from the settings, the text is asked for with the session.
        EXPECT_FALSE(cloud.requestsTo(path).first().headers.value("x-session").isEmpty());
        EXPECT_TRUE(telemetryArrives(c.event));
        dialog->answer(app::DialogAnswer::Close);
    }
}

}  // namespace
