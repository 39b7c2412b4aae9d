#pragma once
// The controller of the /register page: a new account (argument 2) or a new password (argument 1).
// The typed texts are copied in by the page and forgotten when the route leaves.
#include "pages/auth/sms_countdown.h"
#include "pages/page_logic.h"
#include "pages/register/register_state.h"

namespace app {

class RegisterLogic : public app::PageLogic {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
public:
    RegisterLogic();
    RegisterState* state() { return &state_; }

    Q_INVOKABLE void setMode(int type);
    Q_INVOKABLE void setPhoneNumber(const QString& text);
    Q_INVOKABLE void setPassword(const QString& text);
    Q_INVOKABLE void setConfirmPassword(const QString& text);
    Q_INVOKABLE void setVerifyCode(const QString& text);
    Q_INVOKABLE void sendVerifyCode();
    // The submit button: nothing while the inputs are invalid or a request is in flight.
    Q_INVOKABLE void submit();
    Q_INVOKABLE void back();

    bool isPhoneValid() const;
    bool isPwdValid() const;
    bool isConfirmPwdValid() const;
    SmsCountdown& countdown() { return countdown_; }

    void onClose() override;

protected:
    void onRouteArguments(const QVariant& arguments) override;

private:
    void registerAccount();
    void forgetPwd();
    void done(const QString& message);
    void setBusy(bool busy);
    void setSendingCode(bool sending);
    void changed() { emit state_.changed(); }

    RegisterState state_;
    SmsCountdown countdown_;
};

}  // namespace app
