/*
 * Restores, saves and clears the login session and finishes an interactive login. tryAutoLogin has
 * the account service check the saved user id and session under a timer. On a pass it fills
 * UserInfo and starts the session checker. saveSession and clearSession run a fixed list of
 * preference and secret-store writes through runWrites, one at a time. completeLogin parses the
 * login data, fills UserInfo, starts the save and moves the router home.
 */
#include "login_session_manager.h"

#include <QPromise>
#include <QTimer>
#include <memory>
#include <nlohmann/json.hpp>

#include "components/home_card/home_basic_card_logic.h"
#include "lib_account_api/account_sdk.h"
#include "preferences/pref.h"
#include "router/app_router.h"
#include "services/session_checker.h"
#include "store/secret_store.h"
#include "store/user_info.h"
#include "utils/log_util.h"

namespace app {
namespace {
constexpr const char* kLoginSessionManagerTag = "loginSessionManager";
// Milliseconds tryAutoLogin waits for the session check; setAutoLoginTimeoutMs replaces it for
// later calls.
int autoLoginTimeout = 15000;

// A throwing read becomes nullopt instead of escaping.
std::optional<QString> prefText(const QString& key) {
    try {
        return PrefUtil::getString(key);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QFuture<void> sessionDone() {
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

using WriteStep = std::function<QFuture<std::optional<QString>>()>;

// Runs the writes one after another; the first failure is logged and skips the rest.
QFuture<void> runWrites(std::vector<WriteStep> steps, QString failurePrefix) {
    // The promise and the step function are shared because the continuations outlive this call,
    // and next holds a copy of itself until the last step or a failure clears it. Failures reach
    // only the log: the returned future finishes normally either way. Example for saveSession: if
    // the session write fails, userId is already written while sign and phone are not.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    auto next = std::make_shared<std::function<void(size_t)>>();
    *next = [promise, steps = std::move(steps), failurePrefix, next](size_t index) {
        if (index >= steps.size()) {
            promise->finish();
            *next = nullptr;  // ends the self-reference
            return;
        }
        steps[index]().then(QtFuture::Launch::Sync,
                            [promise, failurePrefix, next, index](std::optional<QString> error) {
                                if (error) {
                                    LogUtil::error(kLoginSessionManagerTag, failurePrefix + *error);
                                    promise->finish();
                                    *next = nullptr;
                                    return;
                                }
                                (*next)(index + 1);
                            });
    };
    (*next)(0);
    return promise->future();
}

WriteStep prefWrite(const QString& key, const QString& value) {
    return [key, value] {
        // PrefUtil::setString is synchronous, so the step hands back a future that is already
        // finished; a throw counts as a failed write.
        QPromise<std::optional<QString>> p;
        p.start();
        bool ok = false;
        try {
            ok = PrefUtil::setString(key, value);
        } catch (const std::exception&) {}
        p.addResult(ok ? std::nullopt : std::optional<QString>("the preferences file could not be written"));
        p.finish();
        return p.future();
    };
}

WriteStep secretWrite(const QString& key, const QString& value) {
    return [key, value] { return SecretStore::instance()->write(key, value); };
}

void restoreLogin(const QString& userId, const QString& session) {
    LogUtil::info(kLoginSessionManagerTag, "begin handle loginSuccess");
    UserInfo& user = UserInfo::instance();
    user.userId = userId;
    user.session = session;
    // The phone comes from preferences, since only the user id and session are passed in.
    user.phone = prefText("phone");
    LogUtil::info(kLoginSessionManagerTag, "begin start sessionChecker");
    SessionChecker::instance().start();
    LogUtil::info(kLoginSessionManagerTag, "after start sessionChecker");
    LoginSessionManager::getUserInfo();
    LogUtil::info(kLoginSessionManagerTag, "after getUserInfo");
}
}  // namespace

void LoginSessionManager::setAutoLoginTimeoutMs(int ms) { autoLoginTimeout = ms; }

QFuture<bool> LoginSessionManager::tryAutoLogin() {
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    auto answered = std::make_shared<bool>(false);
    // Only the first answer, from the timer or from the check, is delivered; later calls do
    // nothing.
    auto answer = [promise, answered](bool value) {
        if (*answered) return;
        *answered = true;
        promise->addResult(value);
        promise->finish();
    };
    // Read before the asynchronous secret read; both values must be present.
    const std::optional<QString> userId = prefText("userId");
    LogUtil::info(kLoginSessionManagerTag, "tryAutoLogin: automatic login starts");
    SecretStore::instance()->read("session").then(
        QtFuture::Launch::Sync, [answer, answered, userId](std::optional<QString> session) {
            if (!userId || !session) {
                LogUtil::info(kLoginSessionManagerTag, "userId or session is null");
                answer(false);
                return;
            }
            LogUtil::info(kLoginSessionManagerTag, "begin handle verifySessionWithServer");
            const QString id = userId->trimmed(), token = session->trimmed();
            // The trimmed copies only test for blank values, so a user id of spaces answers false;
            // the check and restoreLogin get the texts as stored.
            if (id.isEmpty() || token.isEmpty()) {
                LogUtil::info(kLoginSessionManagerTag, "verifySessionWithServer, userId or session is null!");
                answer(false);
                return;
            }
            auto guard = std::make_shared<QObject>();  // a late answer after the time-out is dropped
            // The timer is tied to guard's lifetime, which the check's continuation shares.
            QTimer::singleShot(autoLoginTimeout, guard.get(), [answer] {
                LogUtil::info(kLoginSessionManagerTag, "checkSession result: no answer in time");
                answer(false);
            });
            account::AccountSdk::checkSession(*session, *userId)
                .then(QtFuture::Launch::Sync,
                      [answer, answered, guard, id = *userId, token = *session](const QVariantMap& result) {
                          if (*answered) return;  // the time-out answered already
                          const QString code = result.value("code").toString();
                          LogUtil::info(kLoginSessionManagerTag, "checkSession result: " + code);
                          // Any code but 000000 answers false without touching UserInfo.
                          if (code != "000000") {
                              answer(false);
                              return;
                          }
                          restoreLogin(id, token);
                          answer(true);
                      });
        });
    return promise->future();
}

QFuture<QString> LoginSessionManager::firstRoute() {
    return tryAutoLogin().then(QtFuture::Launch::Sync, [](bool loggedIn) {
        return loggedIn ? QStringLiteral("/home") : QStringLiteral("/auth");
    });
}

QFuture<void> LoginSessionManager::saveSession(const QString& phone, const QString& session, const QString& sign,
                                               const QString& userId) {
    return runWrites({prefWrite("userId", userId), secretWrite("session", session), secretWrite("sign", sign),
                      prefWrite("phone", phone)},
                     "saveSession error! ");
}

QFuture<void> LoginSessionManager::clearSession() {
    // Clearing writes empty strings rather than deleting the keys; the log line follows even when
    // a write failed, since runWrites finishes normally.
    return runWrites(
               {prefWrite("userId", ""), secretWrite("session", ""), secretWrite("sign", ""), prefWrite("phone", "")},
               "clearSession error! ")
        .then(QtFuture::Launch::Sync, [] { LogUtil::info(kLoginSessionManagerTag, "clearSession"); });
}

void LoginSessionManager::getUserInfo() {
    // The home cards keep their choices across a logout and a new login in one run.
    HomeBasicCardLogic::ensureRegistered();
}

bool LoginSessionManager::completeLogin(const QVariantMap& result, const QString& phone) {
    // With exceptions off, bad JSON parses to a discarded value that is not an object, so every
    // field is nullopt and the login returns false.
    auto data = nlohmann::json::parse(result.value("data").toString().toStdString(), nullptr, false);
    auto textOf = [&data](const char* key) -> std::optional<QString> {
        if (!data.is_object() || !data.contains(key) || !data[key].is_string()) return std::nullopt;
        return QString::fromStdString(data[key].get<std::string>());
    };
    auto userId = textOf("userid"), session = textOf("session"), nickname = textOf("nickname"), sign = textOf("sign");
    // nickname is required here but not stored.
    if (!userId || !session || !nickname || !sign) return false;
    UserInfo& user = UserInfo::instance();
    user.userId = *userId;
    user.session = *session;
    user.phone = phone;
    // The save's future is not awaited: routing, the checker and getUserInfo run while the writes
    // proceed.
    saveSession(phone, *session, *sign, *userId);
    AppRouter::instance()->replaceAll(QStringLiteral("/home"));
    SessionChecker::instance().start();
    getUserInfo();
    return true;
}

}  // namespace app
