/*
 * Keeps the code field's error flag and message, and set() emits changed only when either differs.
 * For example, losing the focus with three digits gives the flag and "验证码错误", and with no digits
 * gives "请填写验证码".
 */
#include "code_field_feedback.h"

namespace app {

void CodeFieldFeedback::set(bool hasError, const QString& text) {
    if (hasError == hasError_ && text == errorText_) return;
    hasError_ = hasError;
    errorText_ = text;
    emit changed();
}

void CodeFieldFeedback::edited(const QString& code) { set(code.size() != kCodeLength, QString()); }

void CodeFieldFeedback::focusChanged(bool focused, const QString& code) {
    if (focused)
        set(hasError_, QString());
    else if (code.size() == kCodeLength)
        set(false, QString());
    else if (code.isEmpty())
        set(true, QStringLiteral("请填写验证码"));
    else
        set(true, QStringLiteral("验证码错误"));
}

void CodeFieldFeedback::clearText() { set(hasError_, QString()); }

}  // namespace app
