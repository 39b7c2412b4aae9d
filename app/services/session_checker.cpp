/*
 * Checks the session periodically and ends it at most once per start. start resets the flags and
 * re-arms the timer. tick sends one check at a time. expire notifies the event bus, then after a
 * pause clears the stored session and user, aborts transfers and routes to "/auth". generation_,
 * bumped by start, lets every callback from an earlier run see that it is stale and return.
 */
#include "session_checker.h"

#include <QPointer>

#include "lib_account_api/account_sdk.h"
#include "router/app_router.h"
#include "services/session_event_bus.h"
#include "store/login_session_manager.h"
#include "store/registry.h"
#include "store/user_info.h"
#include "utils/log_util.h"

namespace app {

SessionChecker& SessionChecker::instance() {
    static SessionChecker* checker = new SessionChecker;  // lives for the process
    return *checker;
}

void SessionChecker::start() {
    // Disconnecting first keeps tick from being connected twice when start runs again. The
    // generation bump turns any outstanding check or expiry step into a no-op.
    timer_.stop();
    timer_.disconnect(this);
    ++generation_;
    expiring_ = false;
    inFlight_ = false;
    connect(&timer_, &QTimer::timeout, this, &SessionChecker::tick);
    timer_.start(intervalMs_);
}

void SessionChecker::tick() {
    if (inFlight_ || expiring_) return;
    const UserInfo& user = UserInfo::instance();
    // No check is sent without both a non-empty session and a non-empty user id.
    if (!user.session || !user.userId || user.session->isEmpty() || user.userId->isEmpty()) return;
    const QString session = *user.session;
    const quint64 generation = generation_;
    inFlight_ = true;
    QPointer<SessionChecker> self(this);
    account::AccountSdk::checkSession(session, *user.userId)
        .then(QtFuture::Launch::Sync, [self, session, generation](const QVariantMap& result) {
            // A stale answer leaves inFlight_ alone, because start has already reset it for the
            // new run.
            if (!self || generation != self->generation_) return;
            self->inFlight_ = false;
            if (result.value("code").toString() != kExpiredCode) return;
            // A late answer about a session that is no longer the current one changes nothing.
            if (UserInfo::instance().session != session) return;
            self->expire();
        });
}

void SessionChecker::expire() {
    // expiring_ makes expiry run once. tick also returns while it is set, so no further checks go
    // out until start clears it.
    if (expiring_) return;
    expiring_ = true;
    timer_.stop();
    LogUtil::info("SessionChecker", "session expired");
    if (auto bus = Registry::find<SessionEventBus>()) bus->notifySessionExpired();
    QPointer<SessionChecker> self(this);
    const quint64 generation = generation_;
    // The clearing runs pauseMs_ after the notice, 300 ms by default, and re-checks the generation
    // once the stored session is cleared.
    QTimer::singleShot(pauseMs_, this, [self, generation] {
        LoginSessionManager::clearSession().then(QtFuture::Launch::Sync, [self, generation] {
            if (!self || generation != self->generation_) return;  // a new login came first
            UserInfo::instance().clear();
            self->abortTransfers();
            AppRouter::instance()->replaceAll(QStringLiteral("/auth"));
            emit self->expired();
        });
    });
}

}  // namespace app
