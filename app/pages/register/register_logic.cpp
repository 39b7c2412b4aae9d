/*
 * Drives the register and password-reset page. The page copies each typed text in through the
 * setters, and each setter emits the state's single changed signal. sendVerifyCode checks the
 * network, asks the account service for a code according to the mode, keeps the returned message
 * id and starts the countdown. submit checks the network and that a code was requested. Then
 * registerAccount or forgetPwd verifies the code, reads a public key and an rcode from the answer,
 * and sends the second request with them. Callbacks are chained through thenWhileAlive with this
 * controller as the guard, and success goes to /auth.
 */
#include "register_logic.h"

#include "lib_account_api/account_sdk.h"
#include "pages/auth/account_result.h"
#include "router/app_router.h"
#include "utils/check_utils.h"
#include "utils/guarded_future.h"
#include "utils/log_report_utils.h"
#include "utils/network_util.h"
#include "utils/toast_util.h"

namespace app {

using namespace account_result;
using account::AccountSdk;

namespace {
const QString kWrongCode = QStringLiteral("验证码错误，请重新输入");
}  // namespace

RegisterLogic::RegisterLogic() : PageLogic(state_) {
    // The countdown's ticks are mirrored into the state, so canSendCode and the send button's
    // label follow it.
    connect(&countdown_, &SmsCountdown::valueChanged, this, [this] {
        state_.countdown_ = countdown_.value();
        changed();
    });
}

// Argument 2 registers. Any other value, including a missing argument (which reads as 0), selects
// the password reset.
void RegisterLogic::onRouteArguments(const QVariant& arguments) { setMode(arguments.toInt()); }

// The passwords, the typed code and the server's one-time values are dropped when the route
// leaves. The phone number and the mode stay.
void RegisterLogic::onClose() {
    state_.password_.clear();
    state_.confirmPassword_.clear();
    state_.verifyCode_.clear();
    state_.publicKey_.clear();
    state_.rcode_.clear();
    state_.msgId_.clear();
}

bool RegisterLogic::isPhoneValid() const { return CheckUtils::isPhoneNumber(state_.phoneNumber_); }
bool RegisterLogic::isPwdValid() const { return CheckUtils::isValidPassword(state_.password_); }
bool RegisterLogic::isConfirmPwdValid() const { return CheckUtils::isValidPassword(state_.confirmPassword_); }

void RegisterLogic::setMode(int type) {
    state_.mode_ = RegisterModeEnum::fromType(type);
    changed();
}
void RegisterLogic::setPhoneNumber(const QString& text) {
    state_.phoneNumber_ = text;
    changed();
}
void RegisterLogic::setPassword(const QString& text) {
    state_.password_ = text;
    changed();
}
void RegisterLogic::setConfirmPassword(const QString& text) {
    state_.confirmPassword_ = text;
    changed();
}
void RegisterLogic::setVerifyCode(const QString& text) {
    state_.verifyCode_ = text;
    changed();
}
void RegisterLogic::setBusy(bool busy) {
    state_.busy_ = busy;
    changed();
}
void RegisterLogic::setSendingCode(bool sending) {
    state_.sendingCode_ = sending;
    changed();
}

void RegisterLogic::sendVerifyCode() {
    // A repeated click during a running countdown or an open request sends nothing.
    if (!isPhoneValid() || countdown_.running() || state_.sendingCode_) return;
    // The flag is set before the network check, so a second click while that check runs is already
    // refused.
    setSendingCode(true);
    // The number is captured now, so the request uses the phone as it was at the click even if the
    // field changes meanwhile.
    const QString phone = state_.phoneNumber_;
    thenWhileAlive(NetworkUtil::isNetworkAvailable(), this, [this, phone](bool up) {
        if (!up) {
            setSendingCode(false);
            ToastUtil::showWarning(kNoNetwork);
            return;
        }
        const bool registering = state_.mode_ == RegisterMode::RegisterAccount;
        thenWhileAlive((registering ? AccountSdk::sendRegisterCode(phone) : AccountSdk::sendFindPwdCode(phone)), this,
                       [this](const QVariantMap& result) {
                           setSendingCode(false);
                           // On failure the countdown never starts, so the user can ask again at
                           // once.
                           if (!isSuccess(result)) {
                               ToastUtil::showWarning(failureText(result));
                               return;
                           }
                           // The message id ties the later verification to this code; submit
                           // refuses to continue without it.
                           state_.msgId_ = dataText(result, "msgid");
                           state_.codeRequested_ = true;
                           countdown_.start();
                       });
    });
}

void RegisterLogic::submit() {
    // canSubmit also blocks while busy, so a double click sends one submission.
    if (!state_.canSubmit()) return;
    // Both passwords must first be valid on their own (canSubmit) and then equal.
    if (state_.password_ != state_.confirmPassword_) {
        ToastUtil::showWarning(QStringLiteral("两次输入的密码不一致"));
        return;
    }
    setBusy(true);
    thenWhileAlive(NetworkUtil::isNetworkAvailable(), this, [this](bool up) {
        if (!up) {
            setBusy(false);
            ToastUtil::showWarning(kNoNetwork);
            return;
        }
        // A code that was typed but never requested has no message id to verify against.
        if (state_.msgId_.isEmpty()) {
            setBusy(false);
            ToastUtil::showWarning(QStringLiteral("请先获取验证码"));
            return;
        }
        if (state_.mode_ == RegisterMode::RegisterAccount)
            registerAccount();
        else
            forgetPwd();
    });
}

void RegisterLogic::registerAccount() {
    const QString phone = state_.phoneNumber_;
    // fail clears busy, shows the reason and reports it with the phone number; failures of either
    // step go through it.
    auto fail = [this, phone](const QString& reason) {
        setBusy(false);
        ToastUtil::showWarning(reason);
        LogReportUtils::authReportLog(QStringLiteral("FD2502003003"), phone, {{QStringLiteral("reason"), reason}});
    };
    thenWhileAlive(AccountSdk::verifyRegisterCode(phone, state_.verifyCode_, state_.msgId_), this,
                   [this, phone, fail](const QVariantMap& checked) {
                       if (!isSuccess(checked)) {
                           // That answer code is shown with the fixed wrong-code text instead of
                           // the service's own message.
                           fail(code(checked) == "110201" ? kWrongCode : failureText(checked));
                           return;
                       }
                       // The key and rcode from the verification feed the account creation call.
                       // They are kept in the state so that onClose clears them.
                       state_.publicKey_ = dataText(checked, "pukey");
                       state_.rcode_ = dataText(checked, "rcode");
                       thenWhileAlive(
                           AccountSdk::registerAccount(phone, state_.rcode_, state_.publicKey_, state_.password_), this,
                           [this, phone, fail](const QVariantMap& created) {
                               if (!isSuccess(created)) return fail(failureText(created));
                               LogReportUtils::authReportLog(QStringLiteral("FD2502003002"), phone);
                               done(QStringLiteral("注册成功"));
                           });
                   });
}

void RegisterLogic::forgetPwd() {
    const QString phone = state_.phoneNumber_;
    // Unlike registration, a failed reset is not reported, which is why this fail does not capture
    // the phone.
    auto fail = [this](const QString& reason) {
        setBusy(false);
        ToastUtil::showWarning(reason);
    };
    thenWhileAlive(AccountSdk::checkFindPwdCode(phone, state_.verifyCode_, state_.msgId_), this,
                   [this, phone, fail](const QVariantMap& checked) {
                       if (!isSuccess(checked)) {
                           fail(code(checked) == "390202" ? kWrongCode : failureText(checked));
                           return;
                       }
                       state_.publicKey_ = dataText(checked, "pukey");
                       state_.rcode_ = dataText(checked, "rcode");
                       // The reset call takes the rcode, the password and the key, but not the
                       // phone number.
                       thenWhileAlive(AccountSdk::submitFindPwd(state_.rcode_, state_.password_, state_.publicKey_),
                                      this, [this, phone, fail](const QVariantMap& changedPwd) {
                                          if (!isSuccess(changedPwd)) return fail(failureText(changedPwd));
                                          LogReportUtils::authReportLog(QStringLiteral("FD2502002002"), phone);
                                          done(QStringLiteral("修改成功"));
                                      });
                   });
}

// Busy is cleared before the route changes. /auth replaces every page with argument 1.
void RegisterLogic::done(const QString& message) {
    setBusy(false);
    ToastUtil::showSuccess(message);
    AppRouter::instance()->replaceAll(QStringLiteral("/auth"), 1);
}

void RegisterLogic::back() { AppRouter::instance()->pop(); }

}  // namespace app
