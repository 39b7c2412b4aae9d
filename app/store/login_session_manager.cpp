#include "login_session_manager.h"

#include <QPromise>

namespace app {

QFuture<bool> LoginSessionManager::tryAutoLogin() {
    QPromise<bool> promise;
    promise.start();
    promise.addResult(false);
    promise.finish();
    return promise.future();
}

}  // namespace app
