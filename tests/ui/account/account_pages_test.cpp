// The login, registration and reset screens in the real root view against the service stand-in:
// real clicks and keys, toasts as the overlay shows them, routes as the router takes them.
#include <QGuiApplication>
#include <QTimer>

#include "../../integration/cloud/cloud_fixture.h"
#include "../kit/quick_fixture.h"
#include "components/policy/policy_preparation.h"
#include "loaded_machine.h"
#include "ordinary_agreements.h"
#include "pages/auth/auth_logic.h"
#include "pages/auth/sms_countdown.h"
#include "router/app_router.h"
#include "thread_names.h"
#include "utils/native_application_util.h"
#include "utils/network_util.h"
#include "utils/overlay_presenter.h"

using app::AppRouter;
using kit_testing::QuickWindow;

namespace {

// Records every toast and passes it on to the window's own overlay.
class ToastRecorder : public app::OverlayPresenter {
public:
    ToastRecorder() : inner_(current()) { install(this); }
    ~ToastRecorder() override { uninstall(this); }
    void showToast(const app::ToastRequest& request) override {
        toasts << request.text;
        if (inner_) inner_->showToast(request);
    }
    void openDialog(int id, const app::DialogRequest& r, std::function<void(app::DialogAnswer)> a) override {
        ++dialogs;
        if (inner_) inner_->openDialog(id, r, std::move(a));
    }
    void closeDialog(int id) override {
        if (inner_) inner_->closeDialog(id);
    }
    QStringList toasts;
    int dialogs = 0;

private:
    OverlayPresenter* inner_;
};

}  // namespace

class AccountPagesTest : public CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        setNetwork(true);
        app::Registry::clear();
        AppRouter::instance()->replaceAll("/auth");
        ASSERT_TRUE(w.load("import Tallivox\nMain {}"));
        recorder = std::make_unique<ToastRecorder>();
        ASSERT_TRUE(settle());
    }
    void TearDown() override {
        recorder.reset();
        app::NetworkUtil::resetEnvironment();
        CloudTest::TearDown();
    }
    bool settle() {
        QQuickItem* stack = w.find("routeStack");
        return QTest::qWaitFor([&] { return !stack->property("busy").toBool(); }, 5000);
    }
    bool onRoute(const QString& route) {
        return QTest::qWaitFor([&] { return AppRouter::instance()->current() == route; }, 10000) && settle();
    }
    QQuickItem* page() { return w.find("routeStack")->property("currentItem").value<QQuickItem*>(); }
    QQuickItem* item(const QString& name) {
        QQuickItem* found = kit_testing::findItem(page(), name);
        EXPECT_TRUE(found) << name.toStdString();
        return found;
    }
    void click(const QString& name) { w.clickItem(item(name)); }
    // Clicks into a field and types; an input inside `field` when it has one.
    void type(const QString& field, const QString& text) {
        QQuickItem* target = item(field);
        if (QQuickItem* inner = kit_testing::findItem(target, "input")) target = inner;
        w.clickItem(target);
        EXPECT_TRUE(QTest::qWaitFor([&] { return target->hasActiveFocus(); }, 5000));
        QTest::keyClick(&w.view(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&w.view(), Qt::Key_Backspace);
        for (QChar c : text) QTest::keyClick(&w.view(), c.toLatin1());
    }
    QString text(const QString& name) { return item(name)->property("text").toString(); }
    // Waits for a toast that no earlier call has matched: a match uses up that toast and the ones
    // before it, so a text shown again (a second registration's "wrong code") is only seen once
    // the screen has shown it again, and the test never acts while a request is still in flight.
    bool toast(const QString& expected) {
        const bool seen =
            QTest::qWaitFor([&] { return recorder->toasts.contains(expected); }, testing_support::kLoadedMachineWaitMs);
        EXPECT_TRUE(seen) << expected.toStdString() << " not in " << recorder->toasts.join(" | ").toStdString();
        if (seen) recorder->toasts.remove(0, recorder->toasts.indexOf(expected) + 1);
        return seen;
    }
    void agree() { click("agreementBox"); }
    void requestCode() {
        click("sendCode");
        ASSERT_TRUE(QTest::qWaitFor([&] { return text("sendCode") == "60s"; }, 10000));
    }

    QuickWindow w{1100, 700};
    std::unique_ptr<ToastRecorder> recorder;
};

TEST_F(AccountPagesTest, CodeLoginWithTheAgreementDialogAWrongCodeAndTheRightOne) {
    EXPECT_EQ(text("sendCode"), "发送验证码");
    type("phoneField", "1380000");
    click("sendCode");  // an incomplete number: the button is inert
    EXPECT_EQ(text("sendCode"), "发送验证码");
    type("phoneField", kPhone);
    requestCode();
    click("sendCode");  // while the countdown runs: nothing is sent
    auto logic = app::Registry::find<app::AuthLogic>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return logic->hasMessageId(); }, 10000));
    EXPECT_EQ(cloud.requestsTo("/login/phone/sendMsgCode").size(), 1);

    // The code's own feedback as the user types and leaves the field.
    type("codeInput", "123");
    type("phoneField", kPhone);
    EXPECT_EQ(text("codeError"), "验证码错误");
    EXPECT_EQ(item("codeFrame")->property("borderKey").toString(), "auth_page_input_error");
    type("codeInput", "000000");

    // Not agreed: the dialog; "同意" ticks the box and logs nothing in.
    click("codeLogin");
    QQuickItem* agreeButton = nullptr;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (agreeButton = w.find("agreementAgree")) && agreeButton->isVisible(); }, 5000));
    w.clickItem(agreeButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("agreementBox")->property("checked").toBool(); }, 5000));
    EXPECT_TRUE(cloud.requestsTo("/login/phone/checkCode").isEmpty());

    click("codeLogin");
    ASSERT_TRUE(toast("验证码错误"));
    w.screenshot("login_code_tab_error");
    type("codeInput", fake_cloud::kSmsCode);
    click("codeLogin");
    ASSERT_TRUE(onRoute("/home"));
    EXPECT_EQ(cloud.requestsTo("/login/phone/checkCode").size(), 2);
}

TEST_F(AccountPagesTest, PasswordLoginFailuresShowTheirTextAndStay) {
    struct Case {
        const char* name;
        QString account, password;
        bool network;
        const char* faultPath;
        QString toast;
    };
    const Case cases[] = {
        {"wrong password", kPhone, "Wrong#Pass1", true, nullptr, "账号或密码错误"},
        {"unknown phone", "13911112222", kPassword, true, nullptr, "账号或密码错误"},
        {"simple password still sent", kPhone, "abc", true, nullptr, "账号或密码错误"},
        {"long password kept whole", kPhone, "Wrong#Pass1-longer-than-16", true, nullptr, "账号或密码错误"},
        {"no network", kPhone, kPassword, false, nullptr, "网络连接失败，请检查网络"},
        {"service fault", kPhone, kPassword, true, "/login/account/getPuKey", ""},
    };
    click("tab1");
    agree();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->toasts.clear();
        setNetwork(c.network);
        cloud.clearFaults();
        if (c.faultPath) cloud.setFault(c.faultPath, fake_cloud::Fault::Status500);
        type("accountField", c.account);
        type("passwordField", c.password);
        EXPECT_EQ(item("passwordField")->property("text").toString(), c.password);
        click("pwdLogin");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder->toasts.isEmpty(); }, 10000));
        if (!c.toast.isEmpty()) EXPECT_EQ(recorder->toasts.first(), c.toast);
        EXPECT_FALSE(recorder->toasts.first().isEmpty());
        EXPECT_FALSE(recorder->toasts.first().contains(c.password));
        EXPECT_EQ(AppRouter::instance()->current(), "/auth");
    }
    w.screenshot("login_password_tab_error");
    // An empty password keeps the button inert.
    cloud.clearFaults();
    setNetwork(true);
    const auto keyRequests = cloud.requestsTo("/login/account/getPuKey").size();
    type("passwordField", "");
    click("pwdLogin");
    QCoreApplication::processEvents();
    EXPECT_EQ(cloud.requestsTo("/login/account/getPuKey").size(), keyRequests);
}

TEST_F(AccountPagesTest, TabsCarryTheNumberAndEmptyTheSecrets) {
    type("phoneField", kPhone);
    QTest::keyClick(&w.view(), Qt::Key_Tab);  // the focus order: number, then code
    EXPECT_TRUE(item("codeInput")->hasActiveFocus());
    type("codeInput", "12");
    click("tab1");
    EXPECT_EQ(item("accountField")->property("text").toString(), kPhone);
    type("passwordField", "Secret1");
    type("accountField", "13912345678");
    click("tab0");
    EXPECT_EQ(item("phoneField")->property("text").toString(), "13912345678");
    EXPECT_EQ(text("codeInput"), "");
    EXPECT_EQ(text("codeError"), "");
    click("tab1");
    EXPECT_EQ(item("passwordField")->property("text").toString(), "");
}

TEST_F(AccountPagesTest, RegistrationAndResetEndOnThePasswordTabAndTheNewPasswordLogsIn) {
    const QString phone = "13911113333";
    struct Step {
        const char* link;
        const char* title;
        QString password;
        const char* done;
    };
    const Step steps[] = {
        {"codeRegister", "注册账号", "First#1", "注册成功"},
        {"forgetPwd", "忘记密码", "Second#2", "修改成功"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.title);
        if (QString(s.link) == "forgetPwd") click("tab1");
        click(s.link);
        ASSERT_TRUE(onRoute("/register"));
        EXPECT_EQ(text("title"), s.title);
        type("phoneField", phone);
        type("passwordField", s.password);
        type("confirmField", s.password + "x");
        type("codeInput", "000000");
        click("submit");
        ASSERT_TRUE(toast("两次输入的密码不一致"));
        type("confirmField", s.password);
        click("submit");
        ASSERT_TRUE(toast("请先获取验证码"));
        requestCode();
        click("submit");
        ASSERT_TRUE(toast("验证码错误，请重新输入"));
        if (QString(s.link) == "codeRegister") w.screenshot("register_error");
        type("codeInput", fake_cloud::kSmsCode);
        click("submit");
        ASSERT_TRUE(toast(s.done));
        ASSERT_TRUE(onRoute("/auth"));
        EXPECT_TRUE(item("pwdTab")->isVisible());
    }
    agree();
    type("accountField", phone);
    type("passwordField", "Second#2");
    click("pwdLogin");
    ASSERT_TRUE(onRoute("/home"));
    // Nothing typed or issued reaches a log.
    const QString logs = readLogs() + accountLines.join('\n');
    const QStringList secrets = {"First#1", "Second#2", fake_cloud::kSmsCode,
                                 app::UserInfo::instance().session.value_or("no session")};
    for (const QString& secret : secrets) EXPECT_FALSE(logs.contains(secret)) << secret.toStdString();
}

TEST_F(AccountPagesTest, RegistrationBackRowKeepsTheLoginFields) {
    type("phoneField", kPhone);
    click("codeRegister");
    ASSERT_TRUE(onRoute("/register"));
    // The arrow and its title share a centre line.
    const auto centreY = [&](const char* name) {
        QQuickItem* i = item(name);
        return i->mapToScene(QPointF(0, i->height() / 2)).y();
    };
    EXPECT_NEAR(centreY("backArrow"), centreY("title"), 1.0);
    w.screenshot("register_back_row");
    click("backRow");
    ASSERT_TRUE(onRoute("/auth"));
    EXPECT_EQ(item("phoneField")->property("text").toString(), kPhone);
}

namespace {
const QString kAgreementPath = "/Korvane/v1/introduction/info/";

// Where each link of a rich text sits: the first point over it, scanning the item.
QMap<QString, QPointF> linkPoints(QQuickItem* text) {
    QMap<QString, QPointF> points;
    for (qreal y = 2; y < text->height(); y += 4)
        for (qreal x = 2; x < text->width(); x += 6) {
            QString link;
            QMetaObject::invokeMethod(text, "linkAt", Q_RETURN_ARG(QString, link), Q_ARG(qreal, x), Q_ARG(qreal, y));
            if (!link.isEmpty() && !points.contains(link)) points[link] = text->mapToScene({x, y});
        }
    return points;
}
}  // namespace

TEST_F(AccountPagesTest, AgreementViewerLoadsFailsAndReloadsWithoutASession) {
    const auto shown = [&](const char* name) {
        return QTest::qWaitFor(
            [&] {
                QQuickItem* i = w.find(name);
                return i && i->isVisible();
            },
            testing_support::kLoadedMachineWaitMs);
    };
    click("serviceAgreement");
    ASSERT_TRUE(shown("policyContent"));
    EXPECT_EQ(w.find("policyTitle")->property("text").toString(), "服务协议");
    EXPECT_TRUE(w.find("policyContent")->property("text").toString().contains("pc-service-agreement"));
    const auto requests = cloud.requestsTo(kAgreementPath + "pc-service-agreement");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(requests.first().headers.value("x-session").isEmpty());  // the session-less request
    w.screenshot("agreement_viewer");
    w.clickItem(w.find("policyClose"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.find("policyTitle"); }, testing_support::kLoadedMachineWaitMs));

    cloud.setFault(kAgreementPath + "pc-privacy-agreement", fake_cloud::Fault::Status500);
    click("privacyAgreement");
    ASSERT_TRUE(shown("policyFailure"));
    EXPECT_EQ(w.find("policyTitle")->property("text").toString(), "隐私协议");
    EXPECT_FALSE(w.find("policyContent")->isVisible());
    w.screenshot("agreement_viewer_failed");
    cloud.clearFaults();
    w.clickItem(w.find("policyReload"));
    ASSERT_TRUE(shown("policyContent"));
    EXPECT_TRUE(w.find("policyContent")->property("text").toString().contains("pc-privacy-agreement"));
    w.clickItem(w.find("policyClose"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.find("policyTitle"); }, testing_support::kLoadedMachineWaitMs));

    // No network: the warning, the indicator keeps turning, the close icon still works.
    setNetwork(false);
    click("serviceAgreement");
    ASSERT_TRUE(toast("无网络，请检查网络后重试"));
    ASSERT_TRUE(shown("policyLoading"));
    EXPECT_FALSE(w.find("policyFailure")->isVisible());
    w.clickItem(w.find("policyClose"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.find("policyTitle"); }, testing_support::kLoadedMachineWaitMs));
    EXPECT_EQ(cloud.requestsTo(kAgreementPath + "pc-service-agreement").size(), 1);
}

TEST_F(AccountPagesTest, EnterInThePasswordTabLogsInOnlyWhenTheButtonIsLive) {
    click("tab1");
    agree();
    type("accountField", kPhone);
    type("passwordField", "");
    QTest::keyClick(&w.view(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_TRUE(cloud.requestsTo("/login/account/getPuKey").isEmpty());  // the button is inert
    type("passwordField", "Wrong#Pass1");
    QTest::keyClick(&w.view(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder->toasts.isEmpty(); }, 10000));
    EXPECT_EQ(recorder->toasts.first(), "账号或密码错误");
    EXPECT_EQ(cloud.requestsTo("/login/account/getPuKey").size(), 1);
    recorder->toasts.clear();
    type("passwordField", kPassword);
    type("accountField", kPhone);  // Enter in the number field as well
    QTest::keyClick(&w.view(), Qt::Key_Enter);
    ASSERT_TRUE(QTest::qWaitFor([] { return AppRouter::instance()->current() == "/home"; }, 10000));
}

TEST_F(AccountPagesTest, AgreementLinksOpenOnlyWebAddressesAndNothingRemoteLoads) {
    QTemporaryDir folder;
    const QString opened = folder.filePath("opened.txt");
    const QString opener = folder.filePath("opener.sh");
    QFile script(opener);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QString("#!/bin/sh\necho \"$1\" >> '%1'\n").arg(opened).toUtf8());
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    app::NativeUrlLauncher::setOpenerForTest(opener);

    const QString remote = cloud.baseUrl() + "/remote/";
    cloud.setAgreementText(
        "pc-service-agreement",
        QString(
            "<h1>Terms</h1><img src=\"%1pixel.png\"><link rel=stylesheet href=\"%1sheet.css\">"
            "<p style=\"background-image:url(%1bg.png)\"><a href=\"https://example.org/terms\">web</a></p>"
            "<p><a href=\"http://example.org/plain\">plain</a></p><p><a href=\"mailto:help@example.org\">mail</a></p>"
            "<p><a href=\"javascript:alert(1)\">script</a></p><p><a href=\"file:///etc/passwd\">file</a></p>")
            .arg(remote));
    click("serviceAgreement");
    QQuickItem* content = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (content = w.find("policyContent")) && content->isVisible(); }, 10000));
    const auto points = linkPoints(content);
    // Only web addresses stay links; mailto, javascript and file addresses are plain text.
    ASSERT_EQ(points.size(), 2) << QStringList(points.keys()).join(' ').toStdString();
    for (const QString& link : points.keys()) w.click(points[link]);

    QFile result(opened);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return result.exists() && result.size() > 0 && QFile(opened).size() >= 50; }, 10000));
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(result.readAll()).split('\n', Qt::SkipEmptyParts);
    lines.sort();
    EXPECT_EQ(lines, QStringList({"http://example.org/plain", "https://example.org/terms"}));
    // The page's own fetch went out; nothing the text points at did.
    EXPECT_EQ(cloud.requestsTo(kAgreementPath + "pc-service-agreement").size(), 1);
    for (const char* name : {"pixel.png", "sheet.css", "bg.png"})
        EXPECT_TRUE(cloud.requestsTo("/remote/" + QString(name)).isEmpty()) << name;
    app::NativeUrlLauncher::setOpenerForTest({});
}

namespace {
// Every item up to the window is opaque: the dialog has faded in.
bool opaque(const QQuickItem* item) {
    for (; item; item = item->parentItem())
        if (item->opacity() < 1) return false;
    return true;
}

// Opens the service agreement from the login screen and waits for its text or its failure notice,
// faded in.
QQuickItem* openServiceAgreement(QuickWindow& w, const char* shownPart,
                                 int timeoutMs = testing_support::kLoadedMachineWaitMs) {
    QQuickItem* link =
        kit_testing::findItem(w.find("routeStack")->property("currentItem").value<QQuickItem*>(), "serviceAgreement");
    if (!link) return nullptr;
    w.clickItem(link);
    QQuickItem* part = nullptr;
    const bool shown =
        QTest::qWaitFor([&] { return (part = w.find(shownPart)) && part->isVisible() && opaque(part); }, timeoutMs);
    return shown ? part : nullptr;
}

// How many pixels of a window region are dark enough to be text on the white dialog.
int darkPixels(const QImage& image, const QRect& region) {
    int dark = 0;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128) ++dark;
    return dark;
}
}  // namespace

// An agreement with twenty nested tables and a run of 3000 letters without a space opens at once
// with every word, and what scrolls into view is drawn.
TEST_F(AccountPagesTest, AgreementViewerShowsDeepTablesAndALongRunAndDrawsWhatScrollsIn) {
    QString html = "<h2>平台协议</h2>";
    for (int i = 0; i < 20; ++i) html += QString("<table border=\"1\"><tr><td>第%1层</td><td>").arg(i + 1);
    html += "最内层";
    for (int i = 0; i < 20; ++i) html += "</td></tr></table>";
    html += "<p>" + QString(3000, 'x') + "</p>";
    for (int i = 0; i < 200; ++i) html += QString("<p>第%1条 用户应当遵守本协议的全部条款。</p>").arg(i + 1);
    cloud.setAgreementText("pc-service-agreement", html);
    QQuickItem* content = openServiceAgreement(w, "policyContent");
    ASSERT_TRUE(content);
    const QString text = content->property("text").toString();
    for (const char* word : {"第1层", "第20层", "最内层", "第200条"}) EXPECT_TRUE(text.contains(word)) << word;
    w.screenshot("agreement_viewer_deep_tables");

    QQuickItem* scroll = w.find("policyScroll");
    ASSERT_GT(content->height(), 3 * scroll->height());
    ASSERT_EQ(content->childItems().size(), 1);
    const QQuickItem* drawn = content->childItems().first();
    EXPECT_LE(drawn->height(), scroll->height()) << "only the shown part is drawn";
    const QRect body = QuickWindow::box(scroll).toRect().adjusted(2, 2, -12, -2);
    EXPECT_GT(darkPixels(w.view().grabWindow(), body), 50);

    scroll->setProperty("contentY", content->height() - scroll->height());
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawn->y() > 0; }, 5000));
    EXPECT_EQ(drawn->y(), content->height() - drawn->height());
    EXPECT_GT(darkPixels(w.view().grabWindow(), body), 50) << "the end of the text is drawn when it scrolls in";
    w.screenshot("agreement_viewer_scrolled_to_the_end");
}

// A tap on an anchor without an address (a named one) says the address is invalid.
TEST_F(AccountPagesTest, AgreementAnchorWithoutAnAddressSaysTheAddressIsInvalid) {
    cloud.setAgreementText("pc-service-agreement", "<p><a name=\"clause-1\">第一条</a> 定义</p><p>正文</p>");
    QQuickItem* content = openServiceAgreement(w, "policyContent");
    ASSERT_TRUE(content);
    w.click(content->mapToScene({6, 6}));
    ASSERT_TRUE(toast("无效的URL"));
}

// An agreement that would lay out taller than Qt can (it used to hang the window for good) fails
// like a reply that cannot be read, and the dialog still closes.
TEST_F(AccountPagesTest, AgreementTooTallToLayOutFailsWithTheReloadButton) {
    cloud.setAgreementText("pc-service-agreement",
                           QString("<p style=\"margin-bottom: 1000em\">条款</p>").repeated(700));
    ASSERT_TRUE(openServiceAgreement(w, "policyFailure"));
    EXPECT_FALSE(w.find("policyContent")->isVisible());
    EXPECT_TRUE(w.find("policyReload")->isVisible());
    w.screenshot("agreement_viewer_too_tall");
    w.clickItem(w.find("policyClose"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.find("policyTitle"); }, 5000));
}

// Twenty nested lists (276 bytes) put the text past the dialog's right edge, and the dialog
// showed an empty page: now every level's text is drawn inside the dialog.
TEST_F(AccountPagesTest, AgreementWithDeeplyNestedListsIsDrawnInsideTheDialog) {
    QString html;
    for (int i = 0; i < 20; ++i) html += QString("<ul><li>第%1层条款").arg(i + 1);
    cloud.setAgreementText("pc-service-agreement", html);
    QQuickItem* content = openServiceAgreement(w, "policyContent");
    ASSERT_TRUE(content);
    EXPECT_TRUE(content->property("text").toString().contains("第20层条款"));
    QQuickItem* scroll = w.find("policyScroll");
    const QRect body = QuickWindow::box(scroll).toRect().adjusted(2, 2, -12, -2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return darkPixels(w.view().grabWindow(), body) > 50; }, 5000));
    // The text of the deeper levels, drawn in the lower half of the body, stays left of its edge.
    const QRect lower(body.left(), body.top() + 200, body.width(), body.height() - 200);
    EXPECT_GT(darkPixels(w.view().grabWindow(), lower), 50) << "the deeper levels are drawn";
    EXPECT_LE(content->implicitWidth(), scroll->width());
    w.screenshot("agreement_viewer_nested_lists");
}

// A text that comes out with nothing to read (2,000,000 '<') showed an empty page without the
// failure notice; now it is refused with the notice and its reload button.
TEST_F(AccountPagesTest, AgreementWithNothingToReadShowsTheFailureNotice) {
    for (const QString& html : {QString(2000000, '<'), QString(5000, '<')}) {
        SCOPED_TRACE(html.size());
        cloud.setAgreementText("pc-service-agreement", html);
        ASSERT_TRUE(openServiceAgreement(w, "policyFailure"));
        EXPECT_FALSE(w.find("policyContent")->isVisible());
        EXPECT_TRUE(w.find("policyReload")->isVisible());
        w.screenshot(QString("agreement_viewer_nothing_to_read_%1").arg(html.size()));
        w.clickItem(w.find("policyClose"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.find("policyTitle"); }, 5000));
    }
}

// Long agreements as services deliver them were refused with the failure notice; an empty one too,
// and one paragraph with a wide margin refused all the rest. Each is shown now, to its last word and
// inside the dialog's width, and the empty text as an empty page.
TEST_F(AccountPagesTest, AgreementViewerShowsLongWideAndEmptyAgreements) {
    using namespace agreement_testing;
    const QString wide = "<p style=\"margin-left: 530px\">宽边距条款：" + chineseClause(300, 7) + "</p>";
    struct Case {
        const char* name;
        QString html;
        QString lastWords;  // in the shown text, or nothing for an empty page
    };
    // Replies as large as the program takes, in as long (the fixture's cap is 1 MiB in 2 s).
    app::HttpUtil::instance().setBounds({5000, 60000, 16 * 1024 * 1024});
    const QList<Case> cases = {
        {"chinese_300k", chineseAgreement(300000) + "<p>最后一条</p>", "最后一条"},
        {"export_1mb", wordProcessorExport(1000 * 1000) + "<p>最后一条</p>", "最后一条"},
        {"linked_1000", linkedParagraphs(1000), "第1000条说明"},
        {"wide_margin", chineseAgreement(3000) + wide + "<p>最后一条</p>", "最后一条"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cloud.setAgreementText("pc-service-agreement", c.html);
        QQuickItem* content = openServiceAgreement(w, "policyContent", 60000);
        ASSERT_TRUE(content);
        EXPECT_FALSE(w.find("policyFailure")->isVisible());
        QQuickItem* scroll = w.find("policyScroll");
        const QRect body = QuickWindow::box(scroll).toRect().adjusted(2, 2, -12, -2);
        if (c.lastWords.isEmpty()) {
            EXPECT_EQ(content->property("text").toString(), "");
            EXPECT_EQ(darkPixels(w.view().grabWindow(), body), 0) << "an empty page";
        } else {
            EXPECT_TRUE(content->property("text").toString().contains(c.lastWords));
            EXPECT_LE(content->implicitWidth(), scroll->width()) << "inside the dialog's width";
        }
        if (QString(c.name) == "wide_margin") {
            scroll->setProperty("contentY", content->height() - scroll->height());
            EXPECT_TRUE(QTest::qWaitFor([&] { return darkPixels(w.view().grabWindow(), body) > 50; }, 5000));
        }
        w.screenshot(QString("agreement_viewer_%1").arg(c.name));
        w.clickItem(w.find("policyClose"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.find("policyTitle"); }, 5000));
    }
}

namespace {
// A list of 50,000 items (900 KB): it kept the viewer's worker busy for minutes before the
// failure notice, and each closed viewer's worker went on at a full core.
QString hugeAgreementList() { return "<ul>" + QString("<li>条款一</li>").repeated(50000) + "</ul>"; }

int agreementWorkers() { return threadsNamed(app::PolicyPreparation::kThreadName); }
}  // namespace

// Refused at once, with the failure notice an unreadable reply shows; closing leaves no worker.
TEST_F(AccountPagesTest, AgreementWithAHugeListFailsAtOnce) {
    cloud.setAgreementText("pc-service-agreement", hugeAgreementList());
    ASSERT_TRUE(openServiceAgreement(w, "policyFailure"));
    EXPECT_FALSE(w.find("policyContent")->isVisible());
    EXPECT_TRUE(w.find("policyReload")->isVisible());
    w.screenshot("agreement_viewer_refused");
    w.clickItem(w.find("policyClose"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.find("policyTitle"); }, testing_support::kLoadedMachineWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([] { return agreementWorkers() == 0; }, testing_support::kLoadedMachineWaitMs));
}

// Closed as soon as its text is being prepared (or answered), three times over: never two workers
// at once, and none left running once the last viewer is closed.
TEST_F(AccountPagesTest, ReopeningTheAgreementViewerRunsOneWorkerAtATime) {
    cloud.setAgreementText("pc-service-agreement", hugeAgreementList());
    int most = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { most = std::max(most, agreementWorkers()); });
    sampler.start(5);
    for (int opening = 1; opening <= 3; ++opening) {
        SCOPED_TRACE(opening);
        const int before = agreementWorkers();
        click("serviceAgreement");
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                QQuickItem* failure = w.find("policyFailure");
                return agreementWorkers() > before || (failure && failure->isVisible());
            },
            testing_support::kLoadedMachineWaitMs));
        w.clickItem(w.find("policyClose"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.find("policyTitle"); }, testing_support::kLoadedMachineWaitMs));
    }
    EXPECT_TRUE(QTest::qWaitFor([] { return agreementWorkers() == 0; }, testing_support::kLoadedMachineWaitMs))
        << agreementWorkers() << " workers still running";
    EXPECT_LE(most, 1) << most << " workers ran at once";
}

// Tab walks each login tab's fields, its live login button and its links; every control that is
// not a text field shows its focus ring, and Return or Space on a link follows it.
TEST_F(AccountPagesTest, TabReachesTheLoginButtonAndTheLinksWithTheirRings) {
    struct Case {
        const char* tab;
        const char* first;  // the field the walk starts in
        QStringList stops;  // the focus after each Tab ("input": a text field, no ring)
    };
    const Case cases[] = {
        {"tab0",
         "phoneField",
         {"codeInput", "sendCode", "codeLogin", "codeRegister", "agreementBox", "serviceAgreement",
          "privacyAgreement"}},
        {"tab1",
         "accountField",
         {"input", "pwdLogin", "forgetPwd", "pwdRegister", "agreementBox", "serviceAgreement", "privacyAgreement"}},
    };
    agree();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        click(c.tab);
        type(c.first, kPhone);
        if (QString(c.tab) == "tab0")
            type("codeInput", "000000");
        else
            type("passwordField", kPassword);
        type(c.first, kPhone);
        for (const QString& stop : c.stops) {
            QQuickItem* focused = w.tab();
            ASSERT_TRUE(focused);
            EXPECT_EQ(focused->objectName().toStdString(), stop.toStdString());
            const bool field = stop == "input" || stop == "codeInput";
            EXPECT_EQ(w.focusRingAroundFocus(), !field) << stop.toStdString();
            if (stop == "codeLogin" || stop == "forgetPwd") w.screenshot("login_focus_" + stop);
        }
    }
    // Return on the focused link follows it.
    QTest::keyClick(&w.view(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(&w.view(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(&w.view(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(w.view().activeFocusItem()->objectName(), "pwdRegister");
    QTest::keyClick(&w.view(), Qt::Key_Return);
    ASSERT_TRUE(onRoute("/register"));
    EXPECT_EQ(text("title"), "注册账号");

    // From the code field Tab reaches its send button, and Return there sends the code.
    type("phoneField", "13911114444");  // not registered yet
    type("codeInput", "");
    ASSERT_EQ(w.tab()->objectName(), "sendCode");
    EXPECT_TRUE(w.focusRingAroundFocus());
    w.screenshot("register_focus_sendCode");
    QTest::keyClick(&w.view(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return text("sendCode") == "60s"; }, 10000))
        << recorder->toasts.join(" | ").toStdString();
    EXPECT_EQ(w.view().activeFocusItem(), item("codeInput"));  // where the code goes
}

// Enter in a field of a form does what its main button does, and only while that is live; in the
// login's code field Enter does nothing.
TEST_F(AccountPagesTest, EnterSubmitsTheFormsButNotFromTheLoginsCodeField) {
    agree();
    type("phoneField", kPhone);
    requestCode();
    auto logic = app::Registry::find<app::AuthLogic>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return logic->hasMessageId(); }, 10000));
    // The code field: Enter starts no login, whether the code is incomplete (the button inert) or
    // complete (the button live). A login would show the button busy at once.
    for (const char* code : {"12", "000000"}) {
        SCOPED_TRACE(code);
        type("codeInput", code);
        QTest::keyClick(&w.view(), Qt::Key_Return);
        QTest::keyClick(&w.view(), Qt::Key_Enter);
        EXPECT_FALSE(item("codeLogin")->property("busy").toBool());
    }
    // Enter in the number field logs in, as the live button does; only that login went out.
    type("phoneField", kPhone);
    QTest::keyClick(&w.view(), Qt::Key_Return);
    EXPECT_TRUE(item("codeLogin")->property("busy").toBool());
    ASSERT_TRUE(toast("验证码错误"));
    EXPECT_EQ(cloud.requestsTo("/login/phone/checkCode").size(), 1);

    // Registration and reset: Enter in the last field submits what the button would.
    struct Step {
        const char* link;
        const char* field;  // where Enter is pressed
        const char* done;
    };
    const Step steps[] = {{"codeRegister", "confirmField", "两次输入的密码不一致"},
                          {"codeRegister", "codeInput", "两次输入的密码不一致"}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.field);
        click(s.link);
        ASSERT_TRUE(onRoute("/register"));
        type("phoneField", "13911114444");
        type("passwordField", "First#1");
        type("confirmField", "First#1x");
        type("codeInput", "000000");
        type(s.field, QString(s.field) == "codeInput" ? "000000" : "First#1x");
        QTest::keyClick(&w.view(), Qt::Key_Enter);
        ASSERT_TRUE(toast(s.done));
        click("backRow");
        ASSERT_TRUE(onRoute("/auth"));
    }
    // The reset screen, and with an empty field the button is inert and Enter does nothing.
    click("tab1");
    click("forgetPwd");
    ASSERT_TRUE(onRoute("/register"));
    EXPECT_EQ(text("title"), "忘记密码");
    type("phoneField", "13911114444");
    type("passwordField", "Second#2");
    type("confirmField", "Second#2");
    QTest::keyClick(&w.view(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder->toasts.isEmpty()) << recorder->toasts.join(' ').toStdString();
    type("codeInput", "000000");
    QTest::keyClick(&w.view(), Qt::Key_Return);
    ASSERT_TRUE(toast("请先获取验证码"));
}
