/*
 * Sends the business service's requests and turns each exchange into one HttpResult. request and
 * getAgreementData build a signed header set from the current user, session, device serial and
 * clock. They reject the set if any value holds a line break, log the request with secrets left
 * out, and hand a request-making closure to send; multipartRequest builds its closure without
 * those headers. send runs the closure on the exchange thread under the given bounds, reads the
 * body through HttpReplyBodyReader, sorts success from failure, logs it and finishes the shared
 * promise once.
 */
#include "http_util.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPromise>
#include <QUrlQuery>

#include "aes_utils.h"
#include "build_settings.h"
#include "clock.h"
#include "http_reply_body.h"
#include "lib_account_api/device_util.h"
#include "lib_account_api/log_mask.h"
#include "log_util.h"
#include "platform_util.h"
#include "store/device_state.h"
#include "store/user_info.h"

namespace app {
namespace {
constexpr const char* kHttpUtilTag = "HttpUtil";
using json = nlohmann::ordered_json;
using account::LogMask;

// Formats a log section: the title in brackets, each entry on its own line followed by a blank
// line, then a closing rule of 20 dashes.
QString block(const QString& title, const std::vector<std::pair<QString, QString>>& entries) {
    QString text = "\n[" + title + "]";
    for (const auto& [key, value] : entries) text += "\n" + key + ": " + value + "\n";
    return text + QString(20, '-');
}

// A CR or LF in a key or value would end the header line and start another, so every signed
// request checks this before building the request.
bool hasLineBreak(const HeaderPairs& headers) {
    for (const auto& [k, v] : headers)
        if (k.contains('\r') || k.contains('\n') || v.contains('\r') || v.contains('\n')) return true;
    return false;
}

// Puts a header set on the request. An empty value goes out as an empty header: Qt leaves out a
// header whose value is a null byte array (an empty QString's UTF-8), and the service signs and
// expects every header of the set.
void putHeaders(QNetworkRequest& request, const HeaderPairs& headers) {
    for (const auto& [k, v] : headers) {
        QByteArray value = v.toUtf8();
        if (value.isNull()) value = QByteArray("", 0);
        request.setRawHeader(k.toUtf8(), value);
    }
}

// The returned future is already finished, so a caller's continuation runs without any exchange
// taking place.
QFuture<HttpResult> readyResult(HttpResult result) {
    QPromise<HttpResult> promise;
    promise.start();
    promise.addResult(std::move(result));
    promise.finish();
    return promise.future();
}
}  // namespace

HttpUtil& HttpUtil::instance() {
    static HttpUtil* util = new HttpUtil;  // lives for the process
    return *util;
}

// By default the serial number comes from the device selected at the moment of each request. With
// no device selected it is empty, and currentSignedHeaders falls back to the build default.
HttpUtil::HttpUtil()
    : serialNumber_([] {
          DeviceInfoPtr device = DeviceState::shared().selectedDevice();
          return device ? device->sn : QString();
      }) {}

std::optional<HeaderPairs> HttpUtil::currentSignedHeaders() const {
    const UserInfo& user = UserInfo::instance();
    // No session, or an empty one, yields no header set; request reports that as a failure without
    // sending anything.
    if (!user.session || user.session->isEmpty()) return std::nullopt;
    SignedHeaderInputs in;
    in.deviceId = account::DeviceUtil::getDeviceId();
    in.userId = user.userId && !user.userId->isEmpty() ? *user.userId : QString(build_settings::kDefaultUserId);
    // Only the encrypted form of the session goes on the wire, and logRequestBegin leaves even
    // that out.
    in.encryptedSession = AESUtil::base64Encrypt(*user.session);
    QString sn = serialNumber_ ? serialNumber_() : QString();
    in.serialNumber = sn.isEmpty() ? QString(build_settings::kDefaultSn) : sn;
    in.userAgent = PlatformUtil::userAgent();
    in.clientVersion = PlatformUtil::getAppVersion();
    // The time is taken last, just before signing, and the same string is both sent as X-UTCTime
    // and mixed into the signing key.
    in.utcTime = HttpSigner::utcTime(Clock::now());
    return HttpSigner::signedHeaders(in, build_settings::kSigningText, build_settings::kSigningOffset);
}

HeaderPairs HttpUtil::currentSessionlessHeaders() const {
    // A user without a user id is signed with an empty X-User-Id. It still enters the canonical
    // text, because sessionless sets keep empty values.
    return HttpSigner::sessionlessHeaders(UserInfo::instance().userId.value_or(QString()),
                                          HttpSigner::utcTime(Clock::now()), build_settings::kSigningText,
                                          build_settings::kSigningOffset);
}

void HttpUtil::logRequestBegin(const QString& url, const QString& method, const HeaderPairs& headers) {
    QStringList shown;
    for (const auto& [k, v] : headers)
        if (k != "X-Session" && k != "New-Signature") shown << k + ": " + v;
    QUrl address(url);
    LogUtil::info(kHttpUtilTag, block("request begin", {{"url", LogMask::maskText(url)},
                                                        {"method", method},
                                                        {"headers", "{" + shown.join(", ") + "}"},
                                                        {"params", LogMask::maskText(address.query())}}));
}

// Never sends: the error is logged with its prefix, and the result, typed "request", is returned
// as an already finished future.
QFuture<HttpResult> HttpUtil::failed(const QString& prefix, const QString& message) {
    LogUtil::error(kHttpUtilTag, prefix + LogMask::maskText(message));
    HttpResult result;
    result.errorMessage = message;
    result.errorType = QStringLiteral("request");
    return readyResult(result);
}

QFuture<HttpResult> HttpUtil::request(const QString& url, const QString& method, const std::optional<json>& data) {
    static const QString prefix = QStringLiteral("未知异常: ");
    std::optional<HeaderPairs> headers = currentSignedHeaders();
    if (!headers) return failed(prefix, QStringLiteral("no login session for a signed request"));
    if (hasLineBreak(*headers)) return failed(prefix, QStringLiteral("a header value holds a line break"));
    QNetworkRequest req{QUrl(url)};
    putHeaders(req, *headers);
    logRequestBegin(url, method, *headers);
    // Any case of "get" sends a plain GET with no body or content type; every other method goes
    // out as a custom verb with a JSON body.
    if (method.compare("GET", Qt::CaseInsensitive) == 0)
        return send([req](QNetworkAccessManager& network) { return network.get(req); }, req.url().toString(), prefix,
                    bounds_);
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    // Without data the body is empty; the verb is upper-cased, so "patch" is sent as PATCH.
    const QByteArray body = data ? QByteArray::fromStdString(data->dump()) : QByteArray();
    const QByteArray verb = method.toUpper().toLatin1();
    return send(
        [req, verb, body](QNetworkAccessManager& network) { return network.sendCustomRequest(req, verb, body); },
        req.url().toString(), prefix, bounds_);
}

QFuture<HttpResult> HttpUtil::getAgreementData(const QString& url) {
    static const QString prefix = QStringLiteral("未知异常: ");
    HeaderPairs headers = currentSessionlessHeaders();
    if (hasLineBreak(headers)) return failed(prefix, QStringLiteral("a header value holds a line break"));
    QNetworkRequest req{QUrl(url)};
    putHeaders(req, headers);
    logRequestBegin(url, "GET", headers);
    return send([req](QNetworkAccessManager& network) { return network.get(req); }, req.url().toString(), prefix,
                bounds_);
}

QFuture<HttpResult> HttpUtil::multipartRequest(const QString& url, const QString& filePath, const QVariantMap& fields,
                                               const QVariantMap& query) {
    static const QString prefix = QStringLiteral("文件上传异常: ");
    // Checks that the file can be read before anything is logged or queued. The temporary QFile
    // closes again at once, and the file is opened anew on the exchange thread.
    if (!QFile(filePath).open(QIODevice::ReadOnly)) return failed(prefix, "cannot read " + filePath);
    // Every query value is percent-encoded whole: a signature's "+", "/" or "=" reaches the
    // storage host as it was granted (a bare "+" would read as a space there).
    QUrl address(url);
    QStringList pairs;
    // A query already in the url is kept in its encoded form and the new pairs follow it. Example:
    // a value "a+b/c=" is added as "a%2Bb%2Fc%3D".
    if (address.hasQuery()) pairs << address.query(QUrl::FullyEncoded);
    for (auto it = query.begin(); it != query.end(); ++it)
        pairs << QString::fromLatin1(QUrl::toPercentEncoding(it.key()) + "=" +
                                     QUrl::toPercentEncoding(it.value().toString()));
    address.setQuery(pairs.join('&'));

    // The storage host is named by a reply: it gets the grant's fields and nothing of the session
    // or the business signature. The file is read as the body is sent, never held whole; the parts
    // are made on the exchange thread, where they are sent.
    QNetworkRequest req(address);
    // No headers are passed, so the log shows an empty header list for uploads.
    logRequestBegin(address.toString(), "POST", {});
    auto post = [req, filePath, fields](QNetworkAccessManager& network) -> QNetworkReply* {
        auto* file = new QFile(filePath);
        if (!file->open(QIODevice::ReadOnly)) {
            delete file;
            return nullptr;
        }
        auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            QHttpPart part;
            part.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"" + it.key() + "\"");
            part.setBody(it.value().toString().toUtf8());
            multi->append(part);
        }
        QHttpPart filePart;
        filePart.setHeader(QNetworkRequest::ContentDispositionHeader,
                           "form-data; name=\"file\"; filename=\"" + QFileInfo(filePath).fileName() + "\"");
        filePart.setBodyDevice(file);
        // Ownership chain: the file belongs to the multipart body and the body to the reply.
        // Deleting the reply therefore frees all three, and the file stays open while it is
        // streamed.
        file->setParent(multi);
        multi->append(filePart);
        QNetworkReply* reply = network.post(req, multi);
        multi->setParent(reply);
        return reply;
    };
    return send(post, address.toString(), prefix, uploadBounds_);
}

QFuture<HttpResult> HttpUtil::send(account::ExchangeThread::Send send, const QString& uri, const QString& prefix,
                                   const account::ExchangeBounds& bounds) {
    // Shared because the promise must outlive this call; it is finished from the continuation, not
    // here.
    auto promise = std::make_shared<QPromise<HttpResult>>();
    promise->start();
    account::ExchangeThread::start(
        std::move(send), bounds, this, [this, promise, prefix, uri](const account::ExchangeOutcome& outcome) {
            // A large body is parsed and masked on a worker; the answer comes back through the event loop.
            HttpReplyBodyReader::readAsync(outcome.body)
                .then(this, [promise, prefix, uri, outcome](HttpReplyBody read) {
                    HttpResult result;
                    result.status = outcome.status;
                    result.body = outcome.body;
                    result.bodyLogText = std::move(read.logText);
                    // Success needs both an actual reply and a 2xx status. A 200 whose body is no
                    // JSON still fails, typed badResponse, and keeps its status and body.
                    const bool success = outcome.kind == account::ExchangeOutcome::Kind::Reply &&
                                         outcome.status >= 200 && outcome.status < 300;
                    if (success) {
                        if (read.data->is_discarded()) {
                            result.errorMessage = QStringLiteral("the reply body is no JSON: ") + read.error;
                            result.errorType = QStringLiteral("badResponse");
                        } else {
                            result.ok = true;
                            result.data = std::move(read.data);
                            LogUtil::info(kHttpUtilTag,
                                          block("request successful", {{"status", QString::number(outcome.status)},
                                                                       {"data", result.bodyLogText}}));
                        }
                    } else {
                        // Without an error text from the exchange, the message names the status;
                        // for example, a 404 gives "HTTP status 404".
                        result.errorMessage = outcome.error.isEmpty()
                                                  ? QStringLiteral("HTTP status %1").arg(outcome.status)
                                                  : outcome.error;
                        result.errorType = outcome.typeName();
                    }
                    if (!result.ok) {
                        std::vector<std::pair<QString, QString>> entries = {
                            {"message", LogMask::maskText(result.errorMessage)},
                            {"uri", LogMask::maskText(uri)},
                            {"type", result.errorType}};
                        // Status and body are logged only when the outcome has a status; otherwise
                        // the error block holds message, uri and type alone.
                        if (outcome.hasStatus()) {
                            entries.emplace_back("status", QString::number(outcome.status));
                            entries.emplace_back("data", result.bodyLogText);
                        }
                        LogUtil::error(kHttpUtilTag, block("request error", entries));
                        LogUtil::error(kHttpUtilTag, prefix + LogMask::maskText(result.errorMessage));
                    }
                    // The promise is finished here, once per exchange, on both the success and the
                    // failure paths.
                    promise->addResult(std::move(result));
                    promise->finish();
                });
        });
    return promise->future();
}

}  // namespace app
