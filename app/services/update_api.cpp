/*
 * Builds, signs and sends one update-check POST to the upgrade service, then turns the reply into
 * an AppUpdateResponse and picks the entry to install. checkUpdate calls buildRequestBody, logs a
 * copy without the two ids, signs the serialized bytes with signedHeaders and hands the post to
 * ExchangeThread. The reply body is read asynchronously, parsed by fromParsed and narrowed by
 * getLatestAppData. The JSON member helpers share one rule: an absent or null member gives a
 * default, and a wrong type throws TypeError, which fromParsed turns into a "-1" / "exception ..."
 * response.
 */
#include "update_api.h"

#include <QCoreApplication>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QUtf8StringView>
#include <memory>

#include "build_settings.h"
#include "lib_account_api/bounded_reply.h"
#include "lib_account_api/crypto_primitives.h"
#include "lib_account_api/depth_limited_json.h"
#include "lib_account_api/device_util.h"
#include "lib_account_api/exchange_thread.h"
#include "lib_account_api/log_mask.h"
#include "lib_account_api/service_urls.h"
#include "utils/clock.h"
#include "utils/http_reply_body.h"
#include "utils/log_util.h"
#include "utils/package_util.h"

namespace app {
namespace {

constexpr auto kUpdateApiTag = "UpdateApi";
using json = nlohmann::ordered_json;

// A member that is absent or null takes the default; another JSON type than the expected one
// makes the whole reply unreadable.
struct TypeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Returns an empty QString for a missing or null member. A number, bool, array or object throws,
// so {"url": 5} fails the whole reply instead of yielding "".
QString stringMember(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return {};
    if (!it->is_string()) throw TypeError(std::string("\"") + key + "\" is not a string");
    return QString::fromStdString(it->get<std::string>());
}

// Gives 0 for an absent or null member. A float such as 12.5 or a numeric string such as "12"
// throws, because is_number_integer accepts only integer JSON numbers.
qint64 integerMember(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return 0;
    if (!it->is_number_integer()) throw TypeError(std::string("\"") + key + "\" is not an integer");
    return it->get<qint64>();
}

// The pointer points into `object` and is valid only while that json lives.
const json* objectMember(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    if (!it->is_object()) throw TypeError(std::string("\"") + key + "\" is not an object");
    return &*it;
}

// Accepts only 1 to 18 ASCII digits, so toLongLong cannot overflow qint64 (eighteen nines is below
// 2^63). A sign, a space or a 19th digit gives nullopt, and "0012" gives 12.
std::optional<qint64> decimalField(const QString& text) {
    if (text.isEmpty() || text.size() > 18) return std::nullopt;
    for (QChar c : text)
        if (c < '0' || c > '9') return std::nullopt;
    return text.toLongLong();
}

// Members that are read only to be dropped still go through the type checks. For example,
// "notify": 1 makes the whole reply unreadable.
AppUpdateEntry entryFromJson(const json& object) {
    if (!object.is_object()) throw TypeError("an entry is not an object");
    AppUpdateEntry e;
    e.pkgName = stringMember(object, "pkgName");
    // The return value is ignored; the call serves only as a string type check.
    for (const char* dropped : {"action", "appMainClassType", "strategyCode", "versionTime", "notify"})
        stringMember(object, dropped);
    e.newAppVer = stringMember(object, "newAppVer");
    e.newAppVerName = stringMember(object, "newAppVerName");
    e.changeLog = stringMember(object, "changeLog");
    e.url = stringMember(object, "url");
    e.size = integerMember(object, "size");
    e.sign = stringMember(object, "sign");
    // Only the "force" member inside these two objects is checked, and only for its type.
    for (const char* strategy : {"downloadStrategy", "runStrategy"})
        if (const json* s = objectMember(object, strategy)) stringMember(*s, "force");
    // Only installStrategy.force sets e.force: the string "2" gives true and any other string
    // gives false. An absent object or member leaves AppUpdateEntry's default, and a number 2
    // throws.
    if (const json* install = objectMember(object, "installStrategy")) {
        const QString force = stringMember(*install, "force");
        e.force = force == QLatin1String("2");
    }
    return e;
}

}  // namespace

// ordered_json keeps insertion order, so dump() writes the keys in this order. Those exact bytes
// are what Content-MD5 and the signature cover. An empty device id is sent as "unknown".
json UpdateApi::buildRequestBody(const QString& appId, const QString& productId, const QString& deviceId,
                                 const QString& clientVer) {
    json base = json::object();
    base["appid"] = appId.toStdString();
    base["deviceId"] = (deviceId.isEmpty() ? QStringLiteral("unknown") : deviceId).toStdString();
    base["lang"] = "zh-TW";
    base["modelId"] = "recorder_desktop";
    base["pVer"] = "1.1";
    base["productId"] = productId.toStdString();
    base["romVer"] = "0";
    base["clientVer"] = clientVer.toStdString();
    json body = json::object();
    body["base"] = base;
    body["param"] = json::object();
    return body;
}

// The English/US locale fixes the day and month names whatever the system locale is. Converting to
// UTC first makes the literal 'GMT' true, and "d" gives the day without a leading zero.
QString UpdateApi::dateText(const QDateTime& now) {
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(now.toUTC(), QStringLiteral("ddd, d MMM yyyy HH:mm:ss 'GMT'"));
}

// The signed text is nine lines joined by '\n': method, path, an empty line, the base64 MD5 of the
// body, the content type, the date, the nonce in lowercase hex (255 becomes "ff") and two empty
// lines. The base64 HMAC-SHA1 of that text under keySecret follows "hardware keyId:" in
// Authorization. The posted bytes must equal `body`, or the MD5 and signature no longer match.
HeaderPairs UpdateApi::signedHeaders(const QByteArray& body, const QDateTime& now, qint64 nonceMs,
                                     const QByteArray& keyId, const QByteArray& keySecret) {
    const QString contentMd5 = QString::fromLatin1(account::crypto::md5(body).toBase64());
    const QString date = dateText(now);
    const QString nonce = QString::number(nonceMs, 16);
    const QStringList lines{"POST", kPath, "", contentMd5, "application/json", date, nonce, "", ""};
    const QByteArray signature = account::crypto::hmacSha1(keySecret, lines.join('\n').toUtf8()).toBase64();
    return {{"Authorization", "hardware " + QString::fromUtf8(keyId) + ":" + QString::fromLatin1(signature)},
            {"Content-MD5", contentMd5},
            {"Date", date},
            {"Nonce", nonce},
            {"Content-Type", "application/json"},
            {"Content-Length", QString::number(body.size())}};
}

// DepthLimitedJson::parse marks a failure with a discarded value and fills `error`. The entries
// are cleared on that path too, so a caller never sees a previous call's list.
AppUpdateResponse UpdateApi::fromJson(const QByteArray& body, QList<AppUpdateEntry>* entries) {
    QString error;
    const json reply = account::DepthLimitedJson::parse(body, &error);
    if (reply.is_discarded()) {
        entries->clear();
        return {QStringLiteral("-1"), QStringLiteral("exception ") + error, std::nullopt};
    }
    return fromParsed(reply, entries);
}

// Entries are cleared at the start and again on any exception. A TypeError on the third item
// therefore leaves an empty list, not two entries. `latest` is not set here; checkUpdate fills it.
AppUpdateResponse UpdateApi::fromParsed(const json& reply, QList<AppUpdateEntry>* entries) {
    entries->clear();
    try {
        if (reply.is_discarded() || !reply.is_object()) throw TypeError("the reply is not a JSON object");
        AppUpdateResponse r;
        r.code = stringMember(reply, "code");
        r.message = stringMember(reply, "message");
        for (const char* dropped : {"tip", "traceId", "curTime"}) stringMember(reply, dropped);
        // "ts" must be an integer when present; its value is not kept.
        integerMember(reply, "ts");
        auto data = reply.find("data");
        if (data != reply.end() && !data->is_null()) {
            if (!data->is_array()) throw TypeError("\"data\" is not an array");
            // Entries are appended in reply order, and an item that is not an object throws.
            for (const json& item : *data) entries->append(entryFromJson(item));
        }
        return r;
    } catch (const std::exception& e) {
        entries->clear();
        return {QStringLiteral("-1"), QStringLiteral("exception ") + QString::fromUtf8(e.what()), std::nullopt};
    }
}

// Uses a linear scan with `<`, so a later entry of equal version replaces the earlier one. With
// versions "5", "7", "7", the third entry is kept. The `kept &&` guard lets the first valid entry
// in even at version 0. An empty suffix matches every package name.
std::optional<AppUpdateEntry> UpdateApi::getLatestAppData(const QList<AppUpdateEntry>& entries, const QString& suffix) {
    std::optional<AppUpdateEntry> kept;
    qint64 keptVersion = 0;
    for (const AppUpdateEntry& e : entries) {
        if (!e.pkgName.contains(suffix)) continue;
        if (!AppUpdater::isSafePackageName(e.pkgName)) {
            // Such a package is never downloaded, so offering it would lead nowhere.
            LogUtil::warning(kUpdateApiTag, "entry skipped: its package name is not a safe file name");
            continue;
        }
        const auto version = decimalField(e.newAppVer);
        if (!version) {
            LogUtil::info(kUpdateApiTag, "entry skipped: its version code is not a decimal number");
            continue;
        }
        if (kept && *version < keptVersion) continue;
        kept = e;
        keptVersion = *version;
    }
    return kept;
}

QFuture<AppUpdateResponse> UpdateApi::checkUpdate() {
    // QPromise is move-only and must outlive this call, so it is shared by the copyable lambdas
    // handed to ExchangeThread. The future is returned before any network work happens.
    auto promise = std::make_shared<QPromise<AppUpdateResponse>>();
    promise->start();
    QFuture<AppUpdateResponse> future = promise->future();
    auto finish = [promise](AppUpdateResponse r) {
        promise->addResult(std::move(r));
        promise->finish();
    };

    // A missing build number is sent as clientVer "0".
    QString build = PackageUtil::getPackageInfo().buildNumber;
    if (build.isEmpty()) build = QStringLiteral("0");
    const json body = buildRequestBody(QString::fromLatin1(build_settings::kUpgradeAppId),
                                       QString::fromLatin1(build_settings::kUpgradeProductId),
                                       account::DeviceUtil::getDeviceId(), build);
    // Only the logged copy loses appid and productId; the sent bytes keep them.
    json shown = body;
    shown["base"].erase("appid");
    shown["base"].erase("productId");
    LogUtil::info(kUpdateApiTag, QStringLiteral("请求：") + QString::fromStdString(shown.dump()));
    // The body is serialized once, so the signed bytes and the posted bytes are the same.
    const QByteArray bytes = QByteArray::fromStdString(body.dump());

    const QUrl url(account::ServiceUrls::upgrade() + kPath);
    QNetworkRequest request(url);
    // The Date header comes from Clock::now(), while the nonce is a separate read of QDateTime's
    // current milliseconds.
    const QDateTime now = Clock::now();
    const qint64 nonce = QDateTime::currentMSecsSinceEpoch();
    for (const auto& [name, value] :
         signedHeaders(bytes, now, nonce, build_settings::kAccessKeyId, build_settings::kAccessKeySecret))
        request.setRawHeader(name.toLatin1(), value.toUtf8());
    // QNetworkAccessManager does not follow redirects automatically here.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    // The lambda captures the request and the bytes by value because it runs later, with a
    // QNetworkAccessManager supplied by the exchange.
    account::ExchangeThread::start(
        [request, bytes](QNetworkAccessManager& network) { return network.post(request, bytes); },
        account::ExchangeBounds{5000, 30000, 1024 * 1024}, QCoreApplication::instance(),
        [finish](const account::ExchangeOutcome& outcome) {
            // The log gets the masked error, but the returned message carries the error unmasked.
            auto failure = [finish](const QString& error) {
                LogUtil::info(kUpdateApiTag, QStringLiteral("请求异常：") + account::LogMask::maskText(error));
                finish({QStringLiteral("-1"), QStringLiteral("exception ") + error, std::nullopt});
            };
            // An outcome with no reply or no HTTP status fails with its error text, or with its
            // type name when that text is empty.
            if (outcome.kind != account::ExchangeOutcome::Kind::Reply || !outcome.hasStatus())
                return failure(outcome.error.isEmpty() ? outcome.typeName() : outcome.error);
            if (!QUtf8StringView(outcome.body).isValidUtf8()) return failure(QStringLiteral("the reply is not UTF-8"));
            // The log shows the body masked and bounded; a large one is parsed and masked on a worker.
            HttpReplyBodyReader::readAsync(outcome.body)
                .then(QCoreApplication::instance(), [finish, failure, status = outcome.status](HttpReplyBody read) {
                    // A non-200 status becomes the code as text, for example 404 gives "404". The
                    // body then only reaches the log.
                    if (status != 200) {
                        LogUtil::info(kUpdateApiTag, QStringLiteral("请求失败，状态码：") + QString::number(status) +
                                                         QStringLiteral(", 响应：") + read.logText);
                        return finish({QString::number(status),
                                       QStringLiteral("请求失败，状态码：") + QString::number(status), std::nullopt});
                    }
                    LogUtil::info(kUpdateApiTag, QStringLiteral("返回包：") + read.logText);
                    // A 200 body that did not parse fails with the reader's error.
                    if (read.data->is_discarded()) return failure(read.error);
                    QList<AppUpdateEntry> entries;
                    AppUpdateResponse r = fromParsed(*read.data, &entries);
                    // Recognizes fromParsed's failure shape and strips the 10-character "exception
                    // " prefix, because failure adds that prefix again.
                    if (r.code == QLatin1String("-1") && r.message.startsWith("exception "))
                        return failure(r.message.mid(10));
                    // The install candidate is chosen only on this success path.
                    r.latest = getLatestAppData(entries, QString::fromLatin1(build_settings::kUpdatePackageSuffix));
                    finish(std::move(r));
                });
        });
    return future;
}

}  // namespace app
