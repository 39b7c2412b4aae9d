/*
 * Drives the /auth page: setters copy what the page types into AuthState and emit its changed
 * signal, and the two login paths each check the network, call the account SDK and end in
 * finishLogin. Each asynchronous step goes through thenWhileAlive with this as the guard, and the
 * steps nest in order: the network check, then for the password login the public key, then the
 * login call. The busy flag is set before the first step and cleared on each early exit and in
 * finishLogin, which keeps login() from starting a second request.
 */
#include "auth_logic.h"

#include "components/policy/policy_dialog.h"
#include "lib_account_api/account_sdk.h"
#include "pages/auth/account_result.h"
#include "router/app_router.h"
#include "store/login_session_manager.h"
#include "utils/check_utils.h"
#include "utils/dialog_utils.h"
#include "utils/guarded_future.h"
#include "utils/log_report_utils.h"
#include "utils/network_util.h"
#include "utils/toast_util.h"

namespace app {

using namespace account_result;

// Mirrors each countdown step into state_, so the countdown, canSendCode and sendCodeLabel
// properties refresh through one changed signal.
AuthLogic::AuthLogic() : PageLogic(state_) {
    connect(&countdown_, &SmsCountdown::valueChanged, this, [this] {
        state_.countdown_ = countdown_.value();
        changed();
    });
}

void AuthLogic::onRouteArguments(const QVariant& arguments) {
    bool ok = false;
    const int tab = arguments.toInt(&ok);
    // A non-integer argument falls back to 0, the code login; fromType also maps any number but 1
    // to the code login.
    state_.loginMode_ = LoginModeEnum::fromType(ok ? tab : 0);
    changed();
}

void AuthLogic::onClose() {
    countdown_.stop();
    state_.verifyCode_.clear();
    state_.password_.clear();
    state_.publicKey_.clear();
    state_.rcode_.clear();
    state_.msgId_.clear();
}

bool AuthLogic::isPhoneValid() const { return CheckUtils::isPhoneNumber(state_.phoneNumber_); }
bool AuthLogic::isAccountValid() const { return CheckUtils::isPhoneNumber(state_.account_); }
// Only the length is checked, so any six characters pass, the same rule as AuthState::canLogin.
bool AuthLogic::isVerifyCodeValid() const { return state_.verifyCode_.size() == 6; }

void AuthLogic::setPhoneNumber(const QString& text) {
    state_.phoneNumber_ = text;
    changed();
}
void AuthLogic::setVerifyCode(const QString& text) {
    state_.verifyCode_ = text;
    changed();
}
void AuthLogic::setAccount(const QString& text) {
    state_.account_ = text;
    changed();
}
void AuthLogic::setPassword(const QString& text) {
    state_.password_ = text;
    changed();
}
void AuthLogic::setAgreed(bool agreed) {
    state_.agreed_ = agreed;
    changed();
}
void AuthLogic::setBusy(bool busy) {
    state_.busy_ = busy;
    changed();
}
void AuthLogic::setSendingCode(bool sending) {
    state_.sendingCode_ = sending;
    changed();
}

void AuthLogic::changeLoginMode(int tabIndex) {
    const LoginMode mode = LoginModeEnum::fromType(tabIndex);
    // The number typed on the tab being left is carried to the tab being opened.
    if (mode == LoginMode::PwdLogin)
        state_.account_ = state_.phoneNumber_;
    else
        state_.phoneNumber_ = state_.account_;
    state_.verifyCode_.clear();
    state_.password_.clear();
    state_.loginMode_ = mode;
    changed();
}

void AuthLogic::getCode() {
    // Refuses an invalid number, a countdown still above zero, or a request already under way,
    // including its network check.
    if (!isPhoneValid() || countdown_.running() || state_.sendingCode_) return;
    setSendingCode(true);
    // Copied now, so an edit of the field during the network check does not change the number the
    // code is sent to.
    const QString phone = state_.phoneNumber_;
    thenWhileAlive(NetworkUtil::isNetworkAvailable(), this, [this, phone](bool up) {
        setSendingCode(false);
        if (!up) {
            ToastUtil::showWarning(kNoNetwork);
            return;
        }
        // The countdown starts before the request: a failed request still waits for its end.
        state_.codeRequested_ = true;
        countdown_.start();
        thenWhileAlive(account::AccountSdk::sendLoginCode(phone), this, [this](const QVariantMap& result) {
            // The msgid is kept for verifyCodeLogin, which refuses to log in while it is empty.
            if (isSuccess(result))
                state_.msgId_ = dataText(result, "msgid");
            else
                ToastUtil::showWarning(failureText(result));
        });
    });
}

void AuthLogic::loginPressed() {
    if (!state_.canLogin()) return;
    if (state_.agreed_) {
        login();
        return;
    }
    // The dialog may answer after the page is gone, hence the QPointer; agreeing only ticks the
    // box, so the user presses the button again to log in.
    DialogUtils::showAgreementDialog([self = QPointer<AuthLogic>(this)] {
        if (self) self->setAgreed(true);
    });
}

void AuthLogic::login() {
    if (state_.busy_) return;
    if (state_.loginMode_ == LoginMode::VerifyCodeLogin)
        verifyCodeLogin();
    else
        pwdLogin();
}

void AuthLogic::verifyCodeLogin() {
    if (!isPhoneValid() || !isVerifyCodeValid()) return;
    // A code must have been answered with a msgid during this page's life, since onClose clears
    // it.
    if (state_.msgId_.isEmpty()) {
        ToastUtil::showWarning(QStringLiteral("请先获取验证码"));
        return;
    }
    setBusy(true);
    thenWhileAlive(NetworkUtil::isNetworkAvailable(), this, [this](bool up) {
        if (!up) {
            ToastUtil::showWarning(kNoNetwork);
            setBusy(false);
            return;
        }
        // Captured so finishLogin reports the same number the request used.
        const QString phone = state_.phoneNumber_;
        LogReportUtils::authReportLog(QStringLiteral("FD2502001001"), phone);
        thenWhileAlive(
            account::AccountSdk::loginByCode(phone, state_.verifyCode_, state_.msgId_, kSessionLifetimeSeconds), this,
            [this, phone](const QVariantMap& result) { finishLogin(result, phone); });
    });
}

void AuthLogic::pwdLogin() {
    if (!isAccountValid() || state_.password_.isEmpty()) return;
    setBusy(true);
    thenWhileAlive(NetworkUtil::isNetworkAvailable(), this, [this](bool up) {
        if (!up) {
            ToastUtil::showWarning(kNoNetwork);
            setBusy(false);
            return;
        }
        // A new key and rcode are fetched for every attempt and passed along with the password to
        // loginByPassword.
        thenWhileAlive(account::AccountSdk::getPublicKey(), this, [this](const QVariantMap& key) {
            if (!isSuccess(key)) {
                ToastUtil::showWarning(failureText(key));
                setBusy(false);
                return;
            }
            state_.publicKey_ = dataText(key, "pukey");
            state_.rcode_ = dataText(key, "rcode");
            const QString account = state_.account_;
            LogReportUtils::authReportLog(QStringLiteral("FD2502001002"), account);
            thenWhileAlive(account::AccountSdk::loginByPassword(account, state_.password_, state_.publicKey_,
                                                                state_.rcode_, kSessionLifetimeSeconds),
                           this, [this, account](const QVariantMap& result) { finishLogin(result, account); });
        });
    });
}

void AuthLogic::finishLogin(const QVariantMap& result, const QString& phone) {
    // Cleared first so the button is live again whatever the outcome.
    setBusy(false);
    if (!isSuccess(result)) {
        failLogin(result, phone);
        return;
    }
    // A success whose data lacks the session is a failure, not a silent stay on the page.
    if (!LoginSessionManager::completeLogin(result, phone)) ToastUtil::showWarning(QStringLiteral("登录失败，请重试"));
}

void AuthLogic::failLogin(const QVariantMap& result, const QString& phone) {
    const QString reason = failureText(result);
    ToastUtil::showWarning(reason);
    // The reported reason is the same text the toast shows.
    LogReportUtils::authReportLog(QStringLiteral("FD2502001003"), phone, {{QStringLiteral("reason"), reason}});
}

void AuthLogic::openRegister(bool fromPasswordTab) {
    // Register and forget password push the same route and differ only in its argument: 2 here, 1
    // in openForgetPassword.
    AppRouter::instance()->push(QStringLiteral("/register"), 2);
    if (fromPasswordTab)
        LogReportUtils::settingReportLog(QStringLiteral("FD2502003001"));
    else
        LogReportUtils::authReportLog(QStringLiteral("FD2502003001"));
}

void AuthLogic::openForgetPassword() {
    AppRouter::instance()->push(QStringLiteral("/register"), 1);
    LogReportUtils::settingReportLog(QStringLiteral("FD2502002001"));
}

}  // namespace app

namespace app {

void AuthLogic::openAgreement(bool privacy) {
    // The viewer opens before any login, so it fetches without a session.
    if (privacy)
        PolicyDialog::show(QStringLiteral("pc-privacy-agreement"), QStringLiteral("隐私协议"), true);
    else
        PolicyDialog::show(QStringLiteral("pc-service-agreement"), QStringLiteral("服务协议"), true);
}

}  // namespace app
