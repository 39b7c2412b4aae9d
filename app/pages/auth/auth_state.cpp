/*
 * Derives the button states and the send-code label from AuthState's fields; canLogin checks only
 * the current tab's fields and is false while busy_.
 */
#include "auth_state.h"

#include "pages/auth/sms_countdown.h"
#include "utils/check_utils.h"

namespace app {

bool AuthState::canSendCode() const {
    return CheckUtils::isPhoneNumber(phoneNumber_) && countdown_ == 0 && !sendingCode_;
}

bool AuthState::canLogin() const {
    if (busy_) return false;
    if (loginMode_ == LoginMode::VerifyCodeLogin)
        return CheckUtils::isPhoneNumber(phoneNumber_) && verifyCode_.size() == 6;
    return CheckUtils::isPhoneNumber(account_) && !password_.isEmpty();
}

QString AuthState::sendCodeLabel() const { return SmsCountdown::label(countdown_, codeRequested_); }

}  // namespace app
