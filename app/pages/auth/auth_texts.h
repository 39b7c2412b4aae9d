/*
 * Gives QML fixed Chinese strings through a singleton. Each AUTH_TEXT line declares a constant
 * property and a static getter that returns the literal. The macro ends in private:, so the next
 * property declaration falls in the private section.
 */
#pragma once
// The account screens' texts: the same in both interface languages.
#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace app {

class AuthTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
#define AUTH_TEXT(name, value)                              \
    Q_PROPERTY(QString name READ name CONSTANT)             \
public:                                                     \
    static QString name() { return QStringLiteral(value); } \
                                                            \
private:
    AUTH_TEXT(codeLoginTab, "验证码登录")
    AUTH_TEXT(pwdLoginTab, "密码登录")
    AUTH_TEXT(phoneHint, "请输入手机号")
    AUTH_TEXT(accountHint, "请输入账号")
    AUTH_TEXT(passwordHint, "请输入密码")
    AUTH_TEXT(confirmHint, "请确认密码")
    AUTH_TEXT(codeHint, "请输入验证码")
    AUTH_TEXT(login, "登录")
    AUTH_TEXT(registerLink, "注册账号")
    AUTH_TEXT(forgetPwdLink, "忘记密码")
    AUTH_TEXT(agreementLead, "我已阅读并同意 ")
    AUTH_TEXT(platformAgreement, "平台协议")
    AUTH_TEXT(agreementAnd, " 和 ")
    AUTH_TEXT(privacyAgreement, "隐私协议")
    AUTH_TEXT(registerTitle, "注册账号")
    AUTH_TEXT(resetTitle, "忘记密码")
    AUTH_TEXT(registerSubmit, "注册")
    AUTH_TEXT(resetSubmit, "确定")
#undef AUTH_TEXT
public:
    static AuthTexts* create(QQmlEngine*, QJSEngine*);

private:
    // The private constructor leaves create() as the only way to get an instance.
    AuthTexts() = default;
};

}  // namespace app
