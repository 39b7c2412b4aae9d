/*
 * Forwards each static AccountSdk call unchanged to the current AccountSdkPlatform. instance()
 * creates an AccountSdkBridge lazily when the slot is empty, and setInstance lets tests install a
 * fake. The slot is looked up again on every call, so a replacement takes effect from the next
 * call on. Each future comes straight from the platform.
 */
#include "account_sdk.h"

#include "account_sdk_bridge.h"

namespace account {
namespace {
// Holds a shared_ptr, so a caller that still holds the old platform keeps it alive after
// setInstance replaces it.
std::shared_ptr<AccountSdkPlatform>& slot() {
    static std::shared_ptr<AccountSdkPlatform> platform;
    return platform;
}
}  // namespace

std::shared_ptr<AccountSdkPlatform> AccountSdkPlatform::instance() {
    // An empty slot, including one emptied by setInstance(nullptr), gets a fresh bridge on the
    // next call.
    if (!slot()) slot() = std::make_shared<AccountSdkBridge>();
    return slot();
}

void AccountSdkPlatform::setInstance(std::shared_ptr<AccountSdkPlatform> platform) { slot() = std::move(platform); }

// Passes the options to whatever platform is installed at this moment, creating the bridge if none
// is.
void AccountSdk::init(const ConfigOptions& options) { AccountSdkPlatform::instance()->init(options); }

QFuture<QVariantMap> AccountSdk::sendLoginCode(const QString& phone) {
    return AccountSdkPlatform::instance()->sendLoginCode(phone);
}
QFuture<QVariantMap> AccountSdk::loginByCode(const QString& phone, const QString& mCode, const QString& msgId,
                                             int expire) {
    return AccountSdkPlatform::instance()->loginByCode(phone, mCode, msgId, expire);
}
QFuture<QVariantMap> AccountSdk::getPublicKey() { return AccountSdkPlatform::instance()->getPublicKey(); }
QFuture<QVariantMap> AccountSdk::loginByPassword(const QString& loginId, const QString& password,
                                                 const QString& publicKey, const QString& rCode, int expire) {
    return AccountSdkPlatform::instance()->loginByPassword(loginId, password, publicKey, rCode, expire);
}
QFuture<QVariantMap> AccountSdk::sendRegisterCode(const QString& phone) {
    return AccountSdkPlatform::instance()->sendRegisterCode(phone);
}
QFuture<QVariantMap> AccountSdk::verifyRegisterCode(const QString& phone, const QString& mCode, const QString& msgId) {
    return AccountSdkPlatform::instance()->verifyRegisterCode(phone, mCode, msgId);
}
QFuture<QVariantMap> AccountSdk::registerAccount(const QString& phone, const QString& rCode, const QString& publicKey,
                                                 const QString& password) {
    return AccountSdkPlatform::instance()->registerAccount(phone, rCode, publicKey, password);
}
QFuture<QVariantMap> AccountSdk::sendFindPwdCode(const QString& phone) {
    return AccountSdkPlatform::instance()->sendFindPwdCode(phone);
}
QFuture<QVariantMap> AccountSdk::checkFindPwdCode(const QString& phone, const QString& mCode, const QString& msgId) {
    return AccountSdkPlatform::instance()->checkFindPwdCode(phone, mCode, msgId);
}
QFuture<QVariantMap> AccountSdk::submitFindPwd(const QString& rCode, const QString& password,
                                               const QString& publicKey) {
    return AccountSdkPlatform::instance()->submitFindPwd(rCode, password, publicKey);
}
// Takes session before userId and passes both on in that same order.
QFuture<QVariantMap> AccountSdk::checkSession(const QString& session, const QString& userId) {
    return AccountSdkPlatform::instance()->checkSession(session, userId);
}
QFuture<QVariantMap> AccountSdk::exitForLogout(const QString& session, const QString& userId) {
    return AccountSdkPlatform::instance()->exitForLogout(session, userId);
}

}  // namespace account
