#pragma once
// The account facade: the only way to the account service. Each operation completes later, exactly
// once, with a result map: {"code": "000000", "data": JSON text} on success, {"code", "desc",
// "error"} on a failure ("9999" for the client's own failures). Callers attach with a context
// object (`future.then(this, ...)`), so a caller that is gone is not called back.
#include <QFuture>
#include <QString>
#include <QVariantMap>
#include <memory>

#include "config_options.h"

namespace account {

// The replaceable implementation slot (tests put a fake here).
class AccountSdkPlatform {
public:
    virtual ~AccountSdkPlatform() = default;
    static std::shared_ptr<AccountSdkPlatform> instance();
    static void setInstance(std::shared_ptr<AccountSdkPlatform> platform);

    virtual void init(const ConfigOptions& options) = 0;
    virtual QFuture<QVariantMap> sendLoginCode(const QString& phone) = 0;
    virtual QFuture<QVariantMap> loginByCode(const QString& phone, const QString& mCode, const QString& msgId,
                                             int expire) = 0;
    virtual QFuture<QVariantMap> getPublicKey() = 0;
    virtual QFuture<QVariantMap> loginByPassword(const QString& loginId, const QString& password,
                                                 const QString& publicKey, const QString& rCode, int expire) = 0;
    virtual QFuture<QVariantMap> sendRegisterCode(const QString& phone) = 0;
    virtual QFuture<QVariantMap> verifyRegisterCode(const QString& phone, const QString& mCode,
                                                    const QString& msgId) = 0;
    virtual QFuture<QVariantMap> registerAccount(const QString& phone, const QString& rCode, const QString& publicKey,
                                                 const QString& password) = 0;
    virtual QFuture<QVariantMap> sendFindPwdCode(const QString& phone) = 0;
    virtual QFuture<QVariantMap> checkFindPwdCode(const QString& phone, const QString& mCode, const QString& msgId) = 0;
    virtual QFuture<QVariantMap> submitFindPwd(const QString& rCode, const QString& password,
                                               const QString& publicKey) = 0;
    virtual QFuture<QVariantMap> checkSession(const QString& session, const QString& userId) = 0;
    virtual QFuture<QVariantMap> exitForLogout(const QString& session, const QString& userId) = 0;
};

class AccountSdk {
public:
    static void init(const ConfigOptions& options);
    static QFuture<QVariantMap> sendLoginCode(const QString& phone);
    static QFuture<QVariantMap> loginByCode(const QString& phone, const QString& mCode, const QString& msgId,
                                            int expire);
    static QFuture<QVariantMap> getPublicKey();
    static QFuture<QVariantMap> loginByPassword(const QString& loginId, const QString& password,
                                                const QString& publicKey, const QString& rCode, int expire);
    static QFuture<QVariantMap> sendRegisterCode(const QString& phone);
    static QFuture<QVariantMap> verifyRegisterCode(const QString& phone, const QString& mCode, const QString& msgId);
    // `register` is a C++ keyword.
    static QFuture<QVariantMap> registerAccount(const QString& phone, const QString& rCode, const QString& publicKey,
                                                const QString& password);
    static QFuture<QVariantMap> sendFindPwdCode(const QString& phone);
    static QFuture<QVariantMap> checkFindPwdCode(const QString& phone, const QString& mCode, const QString& msgId);
    static QFuture<QVariantMap> submitFindPwd(const QString& rCode, const QString& password, const QString& publicKey);
    static QFuture<QVariantMap> checkSession(const QString& session, const QString& userId);
    static QFuture<QVariantMap> exitForLogout(const QString& session, const QString& userId);
};

}  // namespace account
