/*
 * Derives the page's enabled flags and the send button's label from the fields the controller
 * sets.
 */
#include "register_state.h"

#include "pages/auth/sms_countdown.h"
#include "utils/check_utils.h"

namespace app {

bool RegisterState::canSendCode() const {
    return CheckUtils::isPhoneNumber(phoneNumber_) && countdown_ == 0 && !sendingCode_;
}

// Only the code's length of six is checked here, not its characters.
bool RegisterState::canSubmit() const {
    return !busy_ && CheckUtils::isPhoneNumber(phoneNumber_) && CheckUtils::isValidPassword(password_) &&
           CheckUtils::isValidPassword(confirmPassword_) && verifyCode_.size() == 6;
}

QString RegisterState::sendCodeLabel() const { return SmsCountdown::label(countdown_, codeRequested_); }

}  // namespace app
