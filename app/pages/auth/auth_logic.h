#pragma once
// The controller of the /auth page: code login and password login. The typed texts are copied in
// by the page and forgotten when the route leaves; none of them is ever logged.
#include "pages/auth/auth_state.h"
#include "pages/auth/sms_countdown.h"
#include "pages/page_logic.h"

namespace app {

class AuthLogic : public app::PageLogic {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
public:
    static constexpr int kSessionLifetimeSeconds = 604800;

    AuthLogic();
    AuthState* state() { return &state_; }

    Q_INVOKABLE void setPhoneNumber(const QString& text);
    Q_INVOKABLE void setVerifyCode(const QString& text);
    Q_INVOKABLE void setAccount(const QString& text);
    Q_INVOKABLE void setPassword(const QString& text);
    Q_INVOKABLE void setAgreed(bool agreed);
    // The tab changed: the number moves across, the code and the password are emptied.
    Q_INVOKABLE void changeLoginMode(int tabIndex);
    Q_INVOKABLE void getCode();
    // The button "登录": nothing while the inputs are invalid or a request is in flight; the
    // agreement dialog while the box is not ticked; the login otherwise.
    Q_INVOKABLE void loginPressed();
    Q_INVOKABLE void login();
    Q_INVOKABLE void openRegister(bool fromPasswordTab);
    Q_INVOKABLE void openForgetPassword();
    // The links of the agreement row: the service agreement, or the privacy agreement.
    Q_INVOKABLE void openAgreement(bool privacy);

    bool isPhoneValid() const;
    bool isAccountValid() const;
    bool isVerifyCodeValid() const;
    // A code request of this page has been answered with a msgid.
    bool hasMessageId() const { return !state_.msgId_.isEmpty(); }
    SmsCountdown& countdown() { return countdown_; }

    void onClose() override;

protected:
    void onRouteArguments(const QVariant& arguments) override;

private:
    void verifyCodeLogin();
    void pwdLogin();
    void finishLogin(const QVariantMap& result, const QString& phone);
    void failLogin(const QVariantMap& result, const QString& phone);
    void setBusy(bool busy);
    void setSendingCode(bool sending);
    void changed() { emit state_.changed(); }

    AuthState state_;
    SmsCountdown countdown_;
};

}  // namespace app
