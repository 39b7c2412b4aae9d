#pragma once
// What the /auth page shows. What the user types lives here only while the page is open.
#include "pages/auth/code_field_feedback.h"
#include "pages/page_state.h"

namespace app {

// The login method; its value is the index of the tab that shows it.
namespace LoginModeEnum {
Q_NAMESPACE
QML_NAMED_ELEMENT(LoginMode)
enum Value { PwdLogin = 1, VerifyCodeLogin = 0 };
Q_ENUM_NS(Value)
// Any number other than 1 is the code login.
inline Value fromType(int type) { return type == PwdLogin ? PwdLogin : VerifyCodeLogin; }
}  // namespace LoginModeEnum
using LoginMode = LoginModeEnum::Value;

class AuthState : public app::PageState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
    Q_PROPERTY(app::LoginModeEnum::Value loginMode READ loginMode NOTIFY changed)
    Q_PROPERTY(QString phoneNumber READ phoneNumber NOTIFY changed)
    Q_PROPERTY(QString account READ account NOTIFY changed)
    Q_PROPERTY(int countdown READ countdown NOTIFY changed)
    Q_PROPERTY(bool codeRequested READ codeRequested NOTIFY changed)
    Q_PROPERTY(bool agreed READ agreed NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool sendingCode READ sendingCode NOTIFY changed)
    // The buttons are live only while these hold.
    Q_PROPERTY(bool canSendCode READ canSendCode NOTIFY changed)
    Q_PROPERTY(bool canLogin READ canLogin NOTIFY changed)
    Q_PROPERTY(QString sendCodeLabel READ sendCodeLabel NOTIFY changed)
    Q_PROPERTY(app::CodeFieldFeedback* codeFeedback READ codeFeedback CONSTANT)
public:
    using PageState::PageState;
    LoginMode loginMode() const { return loginMode_; }
    QString phoneNumber() const { return phoneNumber_; }
    QString account() const { return account_; }
    int countdown() const { return countdown_; }
    bool codeRequested() const { return codeRequested_; }
    bool agreed() const { return agreed_; }
    bool busy() const { return busy_; }
    bool sendingCode() const { return sendingCode_; }
    bool canSendCode() const;
    bool canLogin() const;
    QString sendCodeLabel() const;
    CodeFieldFeedback* codeFeedback() { return &codeFeedback_; }

signals:
    void changed();

private:
    friend class AuthLogic;
    LoginMode loginMode_ = LoginMode::VerifyCodeLogin;
    QString phoneNumber_, verifyCode_, account_, password_;
    QString publicKey_, rcode_, msgId_;
    int countdown_ = 0;
    bool codeRequested_ = false;
    bool agreed_ = false;
    bool busy_ = false;
    bool sendingCode_ = false;  // a code request (or the network check before it) is under way
    CodeFieldFeedback codeFeedback_;
};

}  // namespace app
