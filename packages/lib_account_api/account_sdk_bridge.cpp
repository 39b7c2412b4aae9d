/*
 * Adapts the callback-based AccountAPI singleton to futures. Each public method wraps one client
 * call in exchange, which gives the client a RequestCallback and returns a QFuture<QVariantMap>
 * that finishes with a single map. A success map carries "code" and "data". A failure map carries
 * "code", "desc" and "error", with "error" null when the client gives none. An exception thrown
 * while starting the call becomes a map with the client-failure code and the exception text under
 * "data". Nothing here checks arguments: they pass straight to AccountAPI.
 */
#include "account_sdk_bridge.h"

#include <QPromise>
#include <exception>
#include <memory>

#include "account_api.h"

namespace account {
namespace {

// Runs one client operation and completes with what its callback delivers (exactly once).
template <typename Start> QFuture<QVariantMap> exchange(Start start) {
    // The promise is shared so that the callbacks, which the client may call after exchange has
    // returned, keep it alive.
    auto promise = std::make_shared<QPromise<QVariantMap>>();
    // Started before the future is handed out, so callers always receive a running future.
    promise->start();
    auto complete = [promise](const QVariantMap& result) {
        // Keeps the once-only rule: a second callback, or the catch block after a callback already
        // fired, is ignored instead of adding a second result.
        if (promise->future().isFinished()) return;
        promise->addResult(result);
        promise->finish();
    };
    RequestCallback callback{
        [complete](const Response& r) {
            complete({{"code", r.code}, {"data", r.data}});
        },
        [complete](const QString& code, const std::optional<QString>& desc, const std::optional<QString>& error) {
            // An absent desc becomes an empty string, but an absent error becomes a null QVariant,
            // so callers can tell no error text from an empty one.
            complete(
                {{"code", code}, {"desc", desc.value_or(QString())}, {"error", error ? QVariant(*error) : QVariant()}});
        }};
    try {
        // start runs before exchange returns, so the [&] captures in the public methods only touch
        // their arguments while those arguments are alive.
        start(std::move(callback));
    } catch (const std::exception& e) {
        complete({{"code", AccountAPI::kClientFailure},
                  {"desc", AccountAPI::kParseFailure},
                  {"data", QString::fromUtf8(e.what())}});
    }
    return promise->future();
}

// Every bridge shares the one process-wide AccountAPI instance.
AccountAPI& api() { return AccountAPI::getInstance(); }

}  // namespace

void AccountSdkBridge::init(const ConfigOptions& options) { api().initWithConfigOptions(options); }

QFuture<QVariantMap> AccountSdkBridge::sendLoginCode(const QString& phone) {
    return exchange([&](RequestCallback cb) { api().sendMsgCodeForLogin(phone, std::move(cb)); });
}
QFuture<QVariantMap> AccountSdkBridge::loginByCode(const QString& phone, const QString& mCode, const QString& msgId,
                                                   int expire) {
    return exchange([&](RequestCallback cb) { api().checkCodeForLogin(phone, mCode, msgId, expire, std::move(cb)); });
}
QFuture<QVariantMap> AccountSdkBridge::getPublicKey() {
    return exchange([&](RequestCallback cb) { api().getPublicKey(std::move(cb)); });
}
QFuture<QVariantMap> AccountSdkBridge::loginByPassword(const QString& loginId, const QString& password,
                                                       const QString& publicKey, const QString& rCode, int expire) {
    return exchange(
        [&](RequestCallback cb) { api().loginByPwd8(loginId, password, publicKey, rCode, expire, std::move(cb)); });
}
QFuture<QVariantMap> AccountSdkBridge::sendRegisterCode(const QString& phone) {
    return exchange([&](RequestCallback cb) { api().sendMsgCodeForRegister(phone, std::move(cb)); });
}
QFuture<QVariantMap> AccountSdkBridge::verifyRegisterCode(const QString& phone, const QString& mCode,
                                                          const QString& msgId) {
    return exchange([&](RequestCallback cb) { api().checkCodeForRegister(phone, mCode, msgId, std::move(cb)); });
}
QFuture<QVariantMap> AccountSdkBridge::registerAccount(const QString& phone, const QString& rCode,
                                                       const QString& publicKey, const QString& password) {
    return exchange(
        [&](RequestCallback cb) { api().submitForRegister(phone, rCode, publicKey, password, std::move(cb)); });
}
QFuture<QVariantMap> AccountSdkBridge::sendFindPwdCode(const QString& phone) {
    return exchange([&](RequestCallback cb) { api().sendMsgCodeForFindPwd(phone, std::move(cb)); });
}
QFuture<QVariantMap> AccountSdkBridge::checkFindPwdCode(const QString& phone, const QString& mCode,
                                                        const QString& msgId) {
    return exchange([&](RequestCallback cb) { api().checkCodeForFindPwd(phone, mCode, msgId, std::move(cb)); });
}
QFuture<QVariantMap> AccountSdkBridge::submitFindPwd(const QString& rCode, const QString& password,
                                                     const QString& publicKey) {
    return exchange([&](RequestCallback cb) { api().submitForFindPwd(rCode, password, publicKey, std::move(cb)); });
}
QFuture<QVariantMap> AccountSdkBridge::checkSession(const QString& session, const QString& userId) {
    return exchange([&](RequestCallback cb) { api().checkSession(userId, session, std::move(cb)); });
}
QFuture<QVariantMap> AccountSdkBridge::exitForLogout(const QString& session, const QString& userId) {
    return exchange([&](RequestCallback cb) { api().exitForLogout(session, userId, std::move(cb)); });
}

}  // namespace account
