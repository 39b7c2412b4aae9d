#pragma once
#include <QFuture>

namespace app {

// The saved login session.
class LoginSessionManager {
public:
    // True when the saved session still passes the account service's check.
    static QFuture<bool> tryAutoLogin();
};

}  // namespace app
