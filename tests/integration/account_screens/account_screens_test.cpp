// The login and registration controllers against the stand-in: typed texts in, toasts, routes and
// the stand-in's records out.
#include "../cloud/cloud_fixture.h"
#include "pages/auth/auth_logic.h"
#include "pages/register/register_logic.h"
#include "router/app_router.h"
#include "utils/log_report_utils.h"
#include "utils/network_util.h"
#include "utils/overlay_presenter.h"

using app::AppRouter;
using app::AuthLogic;
using app::RegisterLogic;
using app::Registry;

namespace {
// Records each toast text and dialog kind instead of showing them, and installs itself as the
// presenter for its own lifetime. openDialog keeps only the latest dialog's answer callback, which
// confirms it, so a test chooses when the dialog is answered.
class Presenter : public app::OverlayPresenter {
public:
    Presenter() { install(this); }
    ~Presenter() override { uninstall(this); }
    void showToast(const app::ToastRequest& request) override { toasts << request.text; }
    void openDialog(int id, const app::DialogRequest& request, std::function<void(app::DialogAnswer)> a) override {
        dialogs << request.kind;
        answer = [id, a] { a(app::DialogAnswer::Confirm); };
        Q_UNUSED(id);
    }
    void closeDialog(int) override {}
    QStringList toasts;
    QList<app::DialogKind> dialogs;
    std::function<void()> answer;
};
}  // namespace

class AccountScreensTest : public CloudTest {
protected:
    // The registry is emptied here and in TearDown so Registry::find returns a controller made for
    // this test's routes, not one left from an earlier test.
    void SetUp() override {
        CloudTest::SetUp();
        setNetwork(true);
        app::SmsCountdown::setTickMs(1000);
        Registry::clear();
    }
    void TearDown() override {
        AppRouter::instance()->replaceAll("/auth");
        Registry::clear();
        app::NetworkUtil::resetEnvironment();
        CloudTest::TearDown();
    }
    // Replaces the whole route stack with /auth on tab `tab` (0 code login, 1 password login, as
    // the tests use them) and ticks the agreement, so login goes ahead without the agreement
    // dialog that the agreement test shows.
    std::shared_ptr<AuthLogic> openAuth(int tab) {
        EXPECT_TRUE(AppRouter::instance()->replaceAll("/auth", tab));
        auto logic = Registry::find<AuthLogic>();
        logic->setAgreed(true);
        return logic;
    }
    // Toasts accumulate until a test clears them, so `count` is a running total: the registration
    // test waits for 1, then 2, then 3.
    bool waitToast(int count) {
        return QTest::qWaitFor([&] { return presenter.toasts.size() >= count; }, 10000);
    }
    Presenter presenter;
};

TEST_F(AccountScreensTest, CodeLoginSendsOnceWaitsForTheCountdownAndOpensHome) {
    auto logic = openAuth(0);
    logic->setPhoneNumber(kPhone);
    EXPECT_TRUE(logic->state()->canSendCode());
    EXPECT_EQ(logic->state()->sendCodeLabel(), "发送验证码");
    logic->getCode();
    logic->getCode();  // a double tap
    ASSERT_TRUE(QTest::qWaitFor([&] { return logic->hasMessageId(); }, 10000));
    EXPECT_EQ(cloud.requestsTo("/login/phone/sendMsgCode").size(), 1);
    EXPECT_EQ(logic->state()->sendCodeLabel(), "60s");
    EXPECT_FALSE(logic->state()->canSendCode());
    // Sixty manual ticks run the countdown from "60s" down to zero without waiting on a timer.
    for (int i = 0; i < 60; ++i) logic->countdown().tick();
    EXPECT_EQ(logic->state()->sendCodeLabel(), "重新获取");
    EXPECT_TRUE(logic->state()->canSendCode());

    // A five-digit code keeps login disabled; six digits enable it even when they are wrong.
    logic->setVerifyCode("12345");
    EXPECT_FALSE(logic->state()->canLogin());
    logic->setVerifyCode("000000");
    logic->loginPressed();
    // The wrong code's double click still makes one checkCode request and ends in a single toast.
    logic->loginPressed();  // a double click while the first is in flight
    ASSERT_TRUE(waitToast(1));
    EXPECT_EQ(presenter.toasts.last(), "验证码错误");
    EXPECT_EQ(cloud.requestsTo("/login/phone/checkCode").size(), 1);
    logic->setVerifyCode(fake_cloud::kSmsCode);
    logic->loginPressed();
    ASSERT_TRUE(QTest::qWaitFor([] { return AppRouter::instance()->current() == "/home"; }, 10000));
    EXPECT_FALSE(app::UserInfo::instance().session.value_or(QString()).isEmpty());
    // A successful code login records this event id.
    EXPECT_EQ(app::LogReportUtils::lastEventId(), "FD2502001001");
}

TEST_F(AccountScreensTest, LoginFailuresShowTheirText) {
    struct Case {
        const char* name;
        int tab;
        QString phone, secret;
        bool network;
        QString fault;
        QString toast;
    };
    // Tab 1 cases fill account and password; the tab 0 case logs in with a code before any was
    // requested.
    const QList<Case> cases = {
        {"wrong password", 1, kPhone, "Wrong#Pass1", true, {}, "账号或密码错误"},
        {"unknown phone", 1, "13911112222", kPassword, true, {}, "账号或密码错误"},
        {"no network", 1, kPhone, kPassword, false, {}, "网络连接失败，请检查网络"},
        {"code before a request", 0, kPhone, "975310", true, {}, "请先获取验证码"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        presenter.toasts.clear();
        setNetwork(c.network);
        auto logic = openAuth(c.tab);
        if (c.tab == 1) {
            logic->setAccount(c.phone);
            logic->setPassword(c.secret);
        } else {
            logic->setPhoneNumber(c.phone);
            logic->setVerifyCode(c.secret);
        }
        logic->loginPressed();
        ASSERT_TRUE(waitToast(1));
        EXPECT_EQ(presenter.toasts.first(), c.toast);
        EXPECT_EQ(AppRouter::instance()->current(), "/auth");
        // Each case waits for the busy state to clear so the next case does not start while this
        // one's call is in flight.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !logic->state()->busy(); }, 10000));
    }
}

// A service that is down, hangs or answers nonsense never yields an empty toast, and the buttons are
// not live while the call is under way.
TEST_F(AccountScreensTest, FailedCallsWithoutAServiceTextShowAClearMessageAndABusyState) {
    // Every action is run against every fault, twelve runs; each run sets the fault on the
    // endpoint its action calls, the public key request for password login.
    enum class Action { SendLoginCode, PasswordLogin, SendRegisterCode };
    struct Fault {
        const char* name;
        fake_cloud::Fault fault;
        QString toast;
    };
    const QList<Fault> faults = {
        {"status 500", fake_cloud::Fault::Status500, "网络连接失败，请检查网络"},
        {"connection closed", fake_cloud::Fault::Close, "网络连接失败，请检查网络"},
        {"no answer", fake_cloud::Fault::Hang, "网络连接失败，请检查网络"},
        {"unreadable reply", fake_cloud::Fault::NonJson, "服务异常，请稍后重试"},
    };
    for (Action action : {Action::SendLoginCode, Action::PasswordLogin, Action::SendRegisterCode}) {
        for (const Fault& f : faults) {
            SCOPED_TRACE(std::string(f.name) + " in action " + std::to_string(int(action)));
            presenter.toasts.clear();
            cloud.clearFaults();
            // Each action supplies its own test of "busy and buttons off", checked once the call
            // has started.
            std::function<bool()> busy;
            if (action == Action::SendRegisterCode) {
                cloud.setFault("/register/phone/sendMsgCode", f.fault);
                ASSERT_TRUE(AppRouter::instance()->replaceAll("/auth"));
                AppRouter::instance()->push("/register", 2);
                auto logic = Registry::find<RegisterLogic>();
                logic->setPhoneNumber(kPhone);
                logic->sendVerifyCode();
                busy = [logic] { return logic->state()->sendingCode() && !logic->state()->canSendCode(); };
            } else if (action == Action::SendLoginCode) {
                cloud.setFault("/login/phone/sendMsgCode", f.fault);
                auto logic = openAuth(0);
                for (int i = 0; i < 60; ++i) logic->countdown().tick();  // no countdown left from before
                logic->setPhoneNumber(kPhone);
                logic->getCode();
                busy = [logic] { return !logic->state()->canSendCode(); };
            } else {
                cloud.setFault("/login/account/getPuKey", f.fault);
                auto logic = openAuth(1);
                logic->setAccount(kPhone);
                logic->setPassword(kPassword);
                logic->loginPressed();
                busy = [logic] { return logic->state()->busy() && !logic->state()->canLogin(); };
            }
            // Checked before the event loop runs, while the call is still under way.
            EXPECT_TRUE(busy());
            ASSERT_TRUE(waitToast(1));
            // A closed, failed or unanswered call shows the network text; only an unreadable reply
            // shows the service text.
            EXPECT_EQ(presenter.toasts.first(), f.toast);
            EXPECT_EQ(AppRouter::instance()->current() == "/home", false);
        }
    }
    // Leaves no fault set for the rest of this test.
    cloud.clearFaults();
}

// Without setAgreed the login press opens exactly one agreement dialog; confirming it ticks the
// box but sends nothing.
TEST_F(AccountScreensTest, WithoutTheAgreementTheDialogTicksTheBoxAndNothingIsSent) {
    ASSERT_TRUE(AppRouter::instance()->replaceAll("/auth", 1));
    auto logic = Registry::find<AuthLogic>();
    logic->setAccount(kPhone);
    logic->setPassword(kPassword);
    logic->loginPressed();
    ASSERT_EQ(presenter.dialogs.size(), 1);
    EXPECT_EQ(presenter.dialogs.first(), app::DialogKind::Agreement);
    presenter.answer();
    EXPECT_TRUE(logic->state()->agreed());
    // Runs queued events so any send the confirmation had queued would show up before the check
    // that none did.
    QCoreApplication::processEvents();
    EXPECT_TRUE(cloud.requestsTo("/login/account/getPuKey").isEmpty());
}

TEST_F(AccountScreensTest, RegistrationAndResetEndOnThePasswordTab) {
    const QString phone = "13911113333";
    // Mode 2 registers the number and mode 1 then resets its password, so "Second#2" is the
    // password that must log in afterwards.
    for (int mode : {2, 1}) {
        SCOPED_TRACE(mode);
        presenter.toasts.clear();
        ASSERT_TRUE(AppRouter::instance()->replaceAll("/auth"));
        AppRouter::instance()->push("/register", mode);
        auto logic = Registry::find<RegisterLogic>();
        ASSERT_TRUE(logic);
        logic->setPhoneNumber(phone);
        const QString password = mode == 2 ? "First#1" : "Second#2";
        logic->setPassword(password);
        // The failures come in order: mismatched confirmation, then no code requested, then a
        // wrong code, each adding one toast.
        logic->setConfirmPassword(password + "x");
        logic->setVerifyCode("000000");
        logic->submit();
        ASSERT_TRUE(waitToast(1));
        EXPECT_EQ(presenter.toasts.last(), "两次输入的密码不一致");
        logic->setConfirmPassword(password);
        logic->submit();
        ASSERT_TRUE(waitToast(2));
        EXPECT_EQ(presenter.toasts.last(), "请先获取验证码");
        logic->sendVerifyCode();
        // The countdown standing at 60 shows the code request was accepted.
        ASSERT_TRUE(QTest::qWaitFor([&] { return logic->state()->countdown() == 60; }, 10000));
        logic->submit();
        ASSERT_TRUE(waitToast(3));
        EXPECT_EQ(presenter.toasts.last(), "验证码错误，请重新输入");
        logic->setVerifyCode(fake_cloud::kSmsCode);
        logic->submit();
        ASSERT_TRUE(QTest::qWaitFor([] { return AppRouter::instance()->current() == "/auth"; }, 10000));
        // Success returns to /auth with argument 1, which opens the password tab.
        EXPECT_EQ(AppRouter::instance()->currentArguments(), QVariant(1));
        EXPECT_EQ(presenter.toasts.last(), mode == 2 ? "注册成功" : "修改成功");
        EXPECT_EQ(Registry::find<AuthLogic>()->state()->loginMode(), app::LoginMode::PwdLogin);
    }
    // The new password logs in.
    auto logic = Registry::find<AuthLogic>();
    logic->setAgreed(true);
    logic->setAccount(phone);
    logic->setPassword("Second#2");
    logic->loginPressed();
    ASSERT_TRUE(QTest::qWaitFor([] { return AppRouter::instance()->current() == "/home"; }, 10000));
    // Nothing typed or issued reaches the logs.
    const QString logs = readLogs() + accountLines.join('\n');
    const QStringList secrets = {"First#1", "Second#2", fake_cloud::kSmsCode,
                                 app::UserInfo::instance().session.value_or("no session")};
    for (const QString& secret : secrets) EXPECT_FALSE(logs.contains(secret)) << secret.toStdString();
}

// fromType maps 0 to code login and 1 to password login, and only 2 to registration; 7 and -1 fall
// back to code login and password reset.
TEST(AccountModes, RouteArgumentsPickTheTask) {
    struct Case {
        int type;
        app::LoginMode login;
        app::RegisterMode task;
    };
    const Case cases[] = {
        {0, app::LoginMode::VerifyCodeLogin, app::RegisterMode::ForgetPwd},
        {1, app::LoginMode::PwdLogin, app::RegisterMode::ForgetPwd},
        {2, app::LoginMode::VerifyCodeLogin, app::RegisterMode::RegisterAccount},
        {7, app::LoginMode::VerifyCodeLogin, app::RegisterMode::ForgetPwd},
        {-1, app::LoginMode::VerifyCodeLogin, app::RegisterMode::ForgetPwd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(app::LoginModeEnum::fromType(c.type), c.login);
        EXPECT_EQ(app::RegisterModeEnum::fromType(c.type), c.task);
    }
}

TEST_F(AccountScreensTest, ACodeIsGoodOnlyForItsNumberAndUntilItExpires) {
    struct Case {
        const char* name;
        QString requestedFor, loginAs;
        int lifetimeSeconds;
    };
    const Case cases[] = {
        {"another number", "13911114444", kPhone, 300},
        {"expired", kPhone, kPhone, 0},
    };
    // The second number is registered so the code request for it succeeds.
    cloud.addUser("13911114444", kPassword);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        presenter.toasts.clear();
        // A lifetime of 0 seconds makes the code expire at once; 300 keeps it good while the wrong
        // number is tried.
        cloud.setCodeLifetimeSeconds(c.lifetimeSeconds);
        auto logic = openAuth(0);
        logic->setPhoneNumber(c.requestedFor);
        logic->getCode();
        ASSERT_TRUE(QTest::qWaitFor([&] { return logic->hasMessageId(); }, 10000));
        // The number is switched after the code was sent, so the code is tried for a number it was
        // not issued for.
        logic->setPhoneNumber(c.loginAs);
        logic->setVerifyCode(fake_cloud::kSmsCode);
        logic->loginPressed();
        ASSERT_TRUE(waitToast(1));
        EXPECT_EQ(presenter.toasts.first(), "验证码错误");
        EXPECT_EQ(AppRouter::instance()->current(), "/auth");
    }
}
