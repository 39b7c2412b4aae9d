/*
 * Declares the AccountSdkPlatform implementation whose request methods each forward to one
 * AccountAPI call. Each returns a future that finishes once with the result map built by exchange.
 */
#pragma once
// The default implementation: turns each exchange's callbacks into one result map.
#include "account_sdk.h"

namespace account {

// Holds no state of its own; every call reaches the shared AccountAPI instance, so several bridges
// behave as one.
class AccountSdkBridge : public AccountSdkPlatform {
public:
    // The only method without a future: it passes the options straight to the client.
    void init(const ConfigOptions& options) override;
    QFuture<QVariantMap> sendLoginCode(const QString& phone) override;
    QFuture<QVariantMap> loginByCode(const QString& phone, const QString& mCode, const QString& msgId,
                                     int expire) override;
    QFuture<QVariantMap> getPublicKey() override;
    QFuture<QVariantMap> loginByPassword(const QString& loginId, const QString& password, const QString& publicKey,
                                         const QString& rCode, int expire) override;
    QFuture<QVariantMap> sendRegisterCode(const QString& phone) override;
    QFuture<QVariantMap> verifyRegisterCode(const QString& phone, const QString& mCode, const QString& msgId) override;
    QFuture<QVariantMap> registerAccount(const QString& phone, const QString& rCode, const QString& publicKey,
                                         const QString& password) override;
    QFuture<QVariantMap> sendFindPwdCode(const QString& phone) override;
    QFuture<QVariantMap> checkFindPwdCode(const QString& phone, const QString& mCode, const QString& msgId) override;
    QFuture<QVariantMap> submitFindPwd(const QString& rCode, const QString& password,
                                       const QString& publicKey) override;
    // Parameters come session first; the bridge hands them to the client in the client's own
    // order.
    QFuture<QVariantMap> checkSession(const QString& session, const QString& userId) override;
    QFuture<QVariantMap> exitForLogout(const QString& session, const QString& userId) override;
};

}  // namespace account
