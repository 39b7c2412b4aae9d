/*
 * Sends the account service's requests and turns each reply into exactly one callback. Each public
 * operation first checks that its arguments are not empty and, where a password is sent,
 * RSA-encrypts it. doRequest then wraps the parameters under "param" beside the base object.
 * request() AES-encrypts that body, adds the signed headers and posts it through ExchangeThread.
 * The outcome is sorted three ways: no reply, a status other than 200, or a 200 reply to decrypt
 * and parse. A body over 64 KiB is read on a pool thread and its result is queued back to the
 * singleton. initWithConfigOptions must run before any request, or doRequest ends it with
 * kClientFailure.
 */
#include "account_api.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThreadPool>

#include "account_log.h"
#include "account_util.h"
#include "aes_util.h"
#include "depth_limited_json.h"
#include "device_util.h"
#include "exchange_thread.h"
#include "logged_body.h"

namespace account {
namespace {
constexpr const char* kTag = "AccountAPI";
using json = nlohmann::ordered_json;

void log(const QString& message) { AccountLog::d(kTag, message); }

// Only called after the value was checked to be a string, since get<std::string> throws on any
// other JSON kind.
QString q(const json& value) { return QString::fromStdString(value.get<std::string>()); }
json text(const QString& value) { return value.toStdString(); }

// Replies up to this size are read where they arrive: that costs less than a hand-off.
constexpr qsizetype kAccountInlineReplyBytes = 64 * 1024;

// A reply of the status 200, read from its encrypted bytes: the response and the log's text of
// it, or the reason it cannot be read.
struct ReadReply {
    // Set only when the reply is well formed; when it is absent, finish reports kParseFailure with
    // the error.
    std::optional<Response> response;
    QString error;
    QString logText;
};

// A decryption error is kept ahead of a parse error, and plain text that is empty is never parsed.
// For example, a reply {"code":"100001","desc":"x","data":{"a":1}} yields code "100001", desc "x"
// and empty data, because only "000000" carries data.
ReadReply readReply(const QByteArray& raw, const QString& key) {
    ReadReply read;
    const QByteArray plain = AesUtil::decrypt(raw, key, key, &read.error);
    QString parseError;
    const json reply = plain.isEmpty() ? json() : DepthLimitedJson::parse(plain, &parseError);
    // The first error found wins: the parse error is kept only when decryption reported none.
    if (read.error.isEmpty()) read.error = parseError;
    // Every check must pass before q() runs on "code" and "desc", or get<std::string> would throw.
    if (plain.isEmpty() || !reply.is_object() || !reply.contains("code") || !reply["code"].is_string() ||
        !reply.contains("desc") || !reply["desc"].is_string()) {
        if (read.error.isEmpty()) read.error = QStringLiteral("the reply is no JSON object with a text code and desc");
        return read;
    }
    read.logText = LoggedBody::text(plain, reply);
    const QString code = q(reply["code"]);
    // A refusal passes on no data, so its data is never printed.
    const bool data = code == "000000" && reply.contains("data") && !reply["data"].is_null();
    // The data is the compact JSON text of the value; for example {"a":1} becomes the text
    // {"a":1}. It stays empty when data is absent or null.
    read.response = Response{code, q(reply["desc"]), data ? QString::fromStdString(reply["data"].dump()) : QString()};
    return read;
}

// The body of a failure status: its text, handed to the caller, and the log's part of it.
struct FailureBody {
    QString text;
    QString logText;
};

// The caller gets the raw body decoded as UTF-8, while the log gets LoggedBody's text of the same
// bytes.
FailureBody readFailureBody(const QByteArray& raw) {
    FailureBody read;
    read.text = QString::fromUtf8(raw);
    read.logText = LoggedBody::text(raw);
    return read;
}
}  // namespace

QString Response::toString() const { return "Response{code: " + code + ", desc: " + desc + ", data: " + data + "}"; }

AccountAPI& AccountAPI::getInstance() {
    // Never destroyed, so the pool-thread answers that are queued to this object as their context
    // always find it alive.
    static AccountAPI* api = new AccountAPI;  // lives for the process
    return *api;
}

// Works on a copy, so the caller's options stay untouched, and fills only the fields left empty. A
// version name that is null becomes "unknown", while an empty but non-null name stays empty.
// Calling this again replaces the earlier options.
void AccountAPI::initWithConfigOptions(const ConfigOptions& options) {
    ConfigOptions o = options;
    RequestBase& base = o.requestBase;
    if (base.versionName.isEmpty()) {
        QString name = DeviceUtil::getVersionName();
        base.versionName = name.isNull() ? QStringLiteral("unknown") : name;
    }
    // The device id is the empty text when the platform gives none: that is what is sent then.
    if (base.devId.isEmpty()) base.devId = DeviceUtil::getDeviceId();
    if (base.ua.isEmpty()) base.ua = DeviceUtil::getUserAgent();
    mConfigOptions = o;
    log("initialize SDK with " + o.toString());
}

void AccountAPI::resetForTest() { mConfigOptions.reset(); }

// Dereferences mConfigOptions, so it needs initWithConfigOptions first; doRequest checks that
// before calling it.
json AccountAPI::baseObject() const {
    const RequestBase& b = mConfigOptions->requestBase;
    return json{{"appid", text(b.appId)}, {"modelid", text(b.osId)}, {"version", text(b.versionName)},
                {"devid", text(b.devId)}, {"ua", text(b.ua)},        {"traceid", text(b.traceId())}};
}

// A client-side failure: the line goes both to the log and to the callback as the description,
// with no error text.
void AccountAPI::fail(const RequestCallback& callback, const QString& line) {
    log(line);
    callback.onFailure(kClientFailure, line, std::nullopt);
}

// Arguments are checked in list order; for example, loginByPwd8 with an empty password and an
// empty rCode reports only "password is empty."
bool AccountAPI::checkArguments(std::initializer_list<std::pair<const char*, QString>> arguments,
                                const RequestCallback& callback) {
    for (const auto& [name, value] : arguments) {
        if (value.isEmpty()) {
            fail(callback, QString::fromLatin1(name) + " is empty.");
            return false;
        }
    }
    return true;
}

// Failure is detected by a non-empty error text, not by an empty result. The callback then gets
// kParseFailure as the description and the error as its error text.
std::optional<QString> AccountAPI::encryptPassword(const QString& password, const QString& publicKey,
                                                   const RequestCallback& callback) {
    QString error;
    QString encrypted = AccountUtil::encryptByPublicKey(password, publicKey, &error);
    if (!error.isEmpty()) {
        AccountLog::printStackTrace(error);
        callback.onFailure(kClientFailure, QString::fromLatin1(kParseFailure), error);
        return std::nullopt;
    }
    return encrypted;
}

void AccountAPI::getPublicKey(RequestCallback callback) {
    doRequest("/login/account/getPuKey", json::object(), std::move(callback));
}

void AccountAPI::loginByPwd8(const QString& loginId, const QString& password, const QString& publicKey,
                             const QString& rCode, int expire, RequestCallback callback) {
    if (!checkArguments({{"loginId", loginId}, {"password", password}, {"publicKey", publicKey}, {"rCode", rCode}},
                        callback))
        return;
    auto encrypted = encryptPassword(password, publicKey, callback);
    if (!encrypted) return;
    // The type 1 and the country code "86" are fixed; only the expire comes from the caller.
    doRequest("/login/account/byPwd",
              json{{"loginid", text(loginId)},
                   {"password", text(*encrypted)},
                   {"rcode", text(rCode)},
                   {"type", 1},
                   {"expire", expire},
                   {"ccode", "86"}},
              std::move(callback));
}

void AccountAPI::sendMsgCodeForLogin(const QString& phone, RequestCallback callback) {
    if (!checkArguments({{"phone", phone}}, callback)) return;
    doRequest("/login/phone/sendMsgCode", json{{"phone", text(phone)}, {"expire", 300}, {"ccode", "86"}},
              std::move(callback));
}

void AccountAPI::checkCodeForLogin(const QString& phone, const QString& mCode, const QString& msgId, int expire,
                                   RequestCallback callback) {
    if (!checkArguments({{"phone", phone}, {"mCode", mCode}, {"msgId", msgId}}, callback)) return;
    doRequest("/login/phone/checkCode",
              json{{"phone", text(phone)}, {"mcode", text(mCode)}, {"msgid", text(msgId)}, {"expire", expire}},
              std::move(callback));
}

void AccountAPI::sendMsgCodeForRegister(const QString& phone, RequestCallback callback) {
    if (!checkArguments({{"phone", phone}}, callback)) return;
    doRequest("/register/phone/sendMsgCode", json{{"phone", text(phone)}, {"expire", 300}, {"ccode", "86"}},
              std::move(callback));
}

void AccountAPI::checkCodeForRegister(const QString& phone, const QString& mCode, const QString& msgId,
                                      RequestCallback callback) {
    if (!checkArguments({{"phone", phone}, {"mCode", mCode}, {"msgId", msgId}}, callback)) return;
    doRequest("/register/phone/checkCode", json{{"phone", text(phone)}, {"mcode", text(mCode)}, {"msgid", text(msgId)}},
              std::move(callback));
}

void AccountAPI::submitForRegister(const QString& phone, const QString& rCode, const QString& publicKey,
                                   const QString& password, RequestCallback callback) {
    if (!checkArguments({{"phone", phone}, {"rCode", rCode}, {"publicKey", publicKey}, {"password", password}},
                        callback))
        return;
    auto encrypted = encryptPassword(password, publicKey, callback);
    if (!encrypted) return;
    // An encryption that reported no error but returned empty text still ends the operation here,
    // as "encryptPwd is empty."
    if (!checkArguments({{"encryptPwd", *encrypted}}, callback)) return;
    doRequest("/register/phone/submit",
              json{{"phone", text(phone)}, {"password", text(*encrypted)}, {"rcode", text(rCode)}},
              std::move(callback));
}

void AccountAPI::sendMsgCodeForFindPwd(const QString& phone, RequestCallback callback) {
    if (!checkArguments({{"phone", phone}}, callback)) return;
    doRequest("/userinfo/findPwdV2/sendMsgCode", json{{"phone", text(phone)}, {"expire", 300}, {"ccode", "86"}},
              std::move(callback));
}

void AccountAPI::checkCodeForFindPwd(const QString& phone, const QString& mCode, const QString& msgId,
                                     RequestCallback callback) {
    if (!checkArguments({{"phone", phone}, {"mCode", mCode}, {"msgId", msgId}}, callback)) return;
    doRequest("/userinfo/findPwdV2/checkCode",
              json{{"phone", text(phone)}, {"mcode", text(mCode)}, {"msgid", text(msgId)}}, std::move(callback));
}

void AccountAPI::submitForFindPwd(const QString& rCode, const QString& password, const QString& publicKey,
                                  RequestCallback callback) {
    if (!checkArguments({{"rCode", rCode}, {"password", password}, {"publicKey", publicKey}}, callback)) return;
    auto encrypted = encryptPassword(password, publicKey, callback);
    if (!encrypted) return;
    if (!checkArguments({{"encryptNewPwd", *encrypted}}, callback)) return;
    doRequest("/userinfo/findPwdV2/submitPwd", json{{"rcode", text(rCode)}, {"password", text(*encrypted)}},
              std::move(callback));
}

void AccountAPI::checkSession(const QString& userId, const QString& session, RequestCallback callback) {
    if (!checkArguments({{"session", session}, {"userId", userId}}, callback)) return;
    doRequest("/session/check", json{{"session", text(session)}, {"userid", text(userId)}, {"expire", 604800}},
              std::move(callback));
}

void AccountAPI::exitForLogout(const QString& session, const QString& userId, RequestCallback callback) {
    if (!checkArguments({{"session", session}, {"userId", userId}}, callback)) return;
    doRequest("/logout/exit", json{{"session", text(session)}, {"userid", text(userId)}}, std::move(callback));
}

// The init check comes before the path check. A null param becomes an empty object, so the body is
// then {"base":{...},"param":{}}.
void AccountAPI::doRequest(const QString& path, const json& param, RequestCallback callback) {
    if (!mConfigOptions) {
        fail(callback, "mConfigOptions is null, have you called initWithConfigOptions() method?");
        return;
    }
    if (path.isEmpty()) {
        fail(callback, "requestPath is empty.");
        return;
    }
    request(path, json{{"base", baseObject()}, {"param", param.is_null() ? json::object() : param}},
            std::move(callback));
}

// Reached only through doRequest, which has already checked that mConfigOptions is set.
void AccountAPI::request(const QString& path, const json& body, RequestCallback callback) {
    const ConfigOptions& options = *mConfigOptions;
    const QString address = options.url + path;
    log("********************REQUEST START********************");
    log("request address: " + address);
    log("request body: " + JSONUtil::formatJson(QString::fromStdString(body.dump())));

    QString error;
    // The same key text is used to encrypt here and is captured below to decrypt the reply.
    const QString key = options.encryptKeySecret();
    const QByteArray encrypted = AesUtil::encrypt(QByteArray::fromStdString(body.dump()), key, key, &error);
    // An empty ciphertext means encryption failed; the callback then runs synchronously, before
    // request returns, unlike the exchange paths.
    if (encrypted.isEmpty()) {
        AccountLog::printStackTrace(error);
        callback.onFailure(kClientFailure, QString::fromLatin1(kParseFailure), error);
        log("********************REQUEST END********************");
        return;
    }
    QNetworkRequest request{QUrl(address)};
    request.setRawHeader("Accept", "application/json");
    log("request header:");
    request.setRawHeader("X-Ca-Version", "1.0");
    log("X-Ca-Version = 1.0");
    // The headers are computed from the options, the path and the encrypted bytes, so they must
    // come after encryption.
    for (const auto& [name, value] : AccountUtil::getHeaderMap(options, path, encrypted)) {
        request.setRawHeader(name, value);
        log(QString::fromLatin1(name) + " = " + QString::fromLatin1(value));
    }
    request.setHeader(QNetworkRequest::ContentLengthHeader, encrypted.size());
    // The reply is received on the exchange thread; the outcome comes back here whole.
    auto send = [request, encrypted](QNetworkAccessManager& network) { return network.post(request, encrypted); };
    // bounds_ is read at this call, so a later setBounds affects only later requests. key and
    // callback are captured by value for the outcome.
    ExchangeThread::start(send, bounds_, this, [key, callback](const ExchangeOutcome& outcome) {
        auto end = [] { log("********************REQUEST END********************"); };
        // Anything but a reply, such as a time-out: the code is the status when one exists, else
        // "-1", and no description is given.
        if (outcome.kind != ExchangeOutcome::Kind::Reply) {
            log("onFailure, code = " + QString::number(outcome.hasStatus() ? outcome.status : -1) +
                ", responseMsg = , throwable = " + outcome.error);
            callback.onFailure(outcome.hasStatus() ? QString::number(outcome.status) : QStringLiteral("-1"),
                               std::nullopt, outcome.error);
            end();
            return;
        }
        const QByteArray raw = outcome.body;
        if (outcome.status != 200) {
            auto fail = [callback, end, status = outcome.status](const FailureBody& read) {
                log("onFailure, code = " + QString::number(status) + ", responseMsg = " + read.logText +
                    ", throwable = null");
                callback.onFailure(QString::number(status), read.text, std::nullopt);
                end();
            };
            // A body up to 65,536 bytes is read right here; a 70,000-byte body goes to the pool.
            if (raw.size() <= kAccountInlineReplyBytes) return fail(readFailureBody(raw));
            // A large body is decoded and masked on a pool thread, as a large reply of the status 200 is.
            QThreadPool::globalInstance()->start([raw, fail] {
                FailureBody read = readFailureBody(raw);
                // The queued call brings the result back to the singleton's thread, so fail runs
                // there and not on the pool thread.
                QMetaObject::invokeMethod(
                    &AccountAPI::getInstance(), [read = std::move(read), fail] { fail(read); }, Qt::QueuedConnection);
            });
            return;
        }
        // Ends in one of three ways: kParseFailure for an unreadable reply, onSuccess for the code
        // "000000", and onFailure with the server's code and desc for any other code.
        auto finish = [callback, end](const ReadReply& read) {
            if (!read.response) {
                AccountLog::printStackTrace(read.error);
                callback.onFailure(kClientFailure, QString::fromLatin1(kParseFailure), read.error);
            } else {
                log("responseMsg = " + read.logText);
                if (read.response->code == "000000")
                    callback.onSuccess(*read.response);
                else
                    callback.onFailure(read.response->code, read.response->desc, std::nullopt);
            }
            end();
        };
        // The same 64 KiB split as for failure bodies; key travels with raw because decryption
        // needs it.
        if (raw.size() <= kAccountInlineReplyBytes) return finish(readReply(raw, key));
        // A large reply is decrypted, parsed and masked on a pool thread; the answer comes back
        // through the event loop (the client lives for the process).
        QThreadPool::globalInstance()->start([raw, key, finish] {
            ReadReply read = readReply(raw, key);
            QMetaObject::invokeMethod(
                &AccountAPI::getInstance(), [read = std::move(read), finish] { finish(read); }, Qt::QueuedConnection);
        });
    });
}

}  // namespace account
