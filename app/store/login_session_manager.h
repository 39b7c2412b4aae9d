#pragma once
// The saved login session: automatic login at start-up, saving and clearing, and what follows a
// login. "userId" and "phone" are preferences; "session" and "sign" go to the secret store.
// No log line of the session holds a token, a user id, a sign or a phone number.
#include <QFuture>
#include <QString>
#include <QVariantMap>
#include <functional>

namespace app {

class LoginSessionManager {
public:
    // True when the saved session still passes the account service's check ("/home"), false
    // otherwise ("/auth"); false also when the check has not answered within `autoLoginTimeoutMs`.
    static QFuture<bool> tryAutoLogin();
    // The first route: "/home" after a successful automatic login, "/auth" otherwise.
    static QFuture<QString> firstRoute();
    static QFuture<void> saveSession(const QString& phone, const QString& session, const QString& sign,
                                     const QString& userId);
    static QFuture<void> clearSession();
    // The step after every login.
    static void getUserInfo();
    // Completes an interactive login from a "000000" result: false (nothing stored) when its data
    // lacks a text userid, session, nickname or sign.
    static bool completeLogin(const QVariantMap& result, const QString& phone);

    static void setAutoLoginTimeoutMs(int ms);
};

}  // namespace app
