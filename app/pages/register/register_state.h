#pragma once
// What the /register page shows. What the user types lives here only while the page is open.
#include "pages/auth/code_field_feedback.h"
#include "pages/page_state.h"

namespace app {

// What the page does; its value is the route's argument.
namespace RegisterModeEnum {
Q_NAMESPACE
QML_NAMED_ELEMENT(RegisterMode)
enum Value { ForgetPwd = 1, RegisterAccount = 2 };
Q_ENUM_NS(Value)
// Any number other than 2 is the password reset.
inline Value fromType(int type) { return type == RegisterAccount ? RegisterAccount : ForgetPwd; }
}  // namespace RegisterModeEnum
using RegisterMode = RegisterModeEnum::Value;

class RegisterState : public app::PageState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
    Q_PROPERTY(app::RegisterModeEnum::Value mode READ mode NOTIFY changed)
    Q_PROPERTY(QString phoneNumber READ phoneNumber NOTIFY changed)
    Q_PROPERTY(int countdown READ countdown NOTIFY changed)
    Q_PROPERTY(bool codeRequested READ codeRequested NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool sendingCode READ sendingCode NOTIFY changed)
    Q_PROPERTY(bool canSendCode READ canSendCode NOTIFY changed)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY changed)
    Q_PROPERTY(QString sendCodeLabel READ sendCodeLabel NOTIFY changed)
    Q_PROPERTY(app::CodeFieldFeedback* codeFeedback READ codeFeedback CONSTANT)
public:
    using PageState::PageState;
    RegisterMode mode() const { return mode_; }
    QString phoneNumber() const { return phoneNumber_; }
    int countdown() const { return countdown_; }
    bool codeRequested() const { return codeRequested_; }
    bool busy() const { return busy_; }
    bool sendingCode() const { return sendingCode_; }
    bool canSendCode() const;
    bool canSubmit() const;
    QString sendCodeLabel() const;
    CodeFieldFeedback* codeFeedback() { return &codeFeedback_; }

signals:
    void changed();

private:
    friend class RegisterLogic;
    RegisterMode mode_ = RegisterMode::RegisterAccount;
    QString phoneNumber_, password_, confirmPassword_, verifyCode_;
    QString publicKey_, rcode_, msgId_;
    int countdown_ = 0;
    bool codeRequested_ = false;
    bool busy_ = false;
    bool sendingCode_ = false;  // a code request (or the network check before it) is under way
    CodeFieldFeedback codeFeedback_;
};

}  // namespace app
