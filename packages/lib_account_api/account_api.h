#pragma once
// The account service client: every exchange is one POST with an AES-encrypted JSON body, signed
// in the Authorization header, answered with an encrypted JSON reply. Each exchange ends in
// exactly one of its callbacks, on the event loop, also on a time-out. The reply is received on the
// exchange thread; a body over 64 KiB, of a failure status too, is decoded on a pool thread.
#include <QObject>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "bounded_reply.h"
#include "config_options.h"

namespace account {

struct Response {
    QString code;
    QString desc;
    QString data;  // JSON text of the reply's "data", empty when it has none
    QString toString() const;
};

struct RequestCallback {
    std::function<void(const Response&)> onSuccess;
    // code, description (absent when none), error text (absent when none)
    std::function<void(const QString&, const std::optional<QString>&, const std::optional<QString>&)> onFailure;
};

class AccountAPI : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kClientFailure = "9999";
    static constexpr const char* kParseFailure = "Error parsing result from native sdk";
    // Bounds of one exchange; a time-out or an oversized reply ends it with the code "-1".
    using Bounds = ExchangeBounds;

    static AccountAPI& getInstance();
    void initWithConfigOptions(const ConfigOptions& options);
    const std::optional<ConfigOptions>& configOptions() const { return mConfigOptions; }
    void setBounds(const Bounds& bounds) { bounds_ = bounds; }
    const Bounds& bounds() const { return bounds_; }

    void getPublicKey(RequestCallback callback);
    void loginByPwd8(const QString& loginId, const QString& password, const QString& publicKey, const QString& rCode,
                     int expire, RequestCallback callback);
    void sendMsgCodeForLogin(const QString& phone, RequestCallback callback);
    void checkCodeForLogin(const QString& phone, const QString& mCode, const QString& msgId, int expire,
                           RequestCallback callback);
    void sendMsgCodeForRegister(const QString& phone, RequestCallback callback);
    void checkCodeForRegister(const QString& phone, const QString& mCode, const QString& msgId,
                              RequestCallback callback);
    void submitForRegister(const QString& phone, const QString& rCode, const QString& publicKey,
                           const QString& password, RequestCallback callback);
    void sendMsgCodeForFindPwd(const QString& phone, RequestCallback callback);
    void checkCodeForFindPwd(const QString& phone, const QString& mCode, const QString& msgId,
                             RequestCallback callback);
    void submitForFindPwd(const QString& rCode, const QString& password, const QString& publicKey,
                          RequestCallback callback);
    void checkSession(const QString& userId, const QString& session, RequestCallback callback);
    void exitForLogout(const QString& session, const QString& userId, RequestCallback callback);

    void doRequest(const QString& path, const nlohmann::ordered_json& param, RequestCallback callback);

    // The request body's "base" object with a fresh trace id.
    nlohmann::ordered_json baseObject() const;
    // Tests: back to the state before initWithConfigOptions.
    void resetForTest();

private:
    AccountAPI() = default;
    void request(const QString& path, const nlohmann::ordered_json& body, RequestCallback callback);
    // The first empty argument ends the operation with its line; true when all are present.
    bool checkArguments(std::initializer_list<std::pair<const char*, QString>> arguments,
                        const RequestCallback& callback);
    void fail(const RequestCallback& callback, const QString& line);
    // RSA-encrypts a password; on failure ends the operation and returns nothing.
    std::optional<QString> encryptPassword(const QString& password, const QString& publicKey,
                                           const RequestCallback& callback);

    std::optional<ConfigOptions> mConfigOptions;
    Bounds bounds_;
};

}  // namespace account
