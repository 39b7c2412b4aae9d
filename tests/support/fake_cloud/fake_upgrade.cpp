/*
 * Fakes the firmware update service on FakeCloud with raw socket replies: a signed version check
 * and package downloads. The constructor fills a fixed package and starts with offerNothing; offer
 * builds a reply listing the wanted package among decoys; check verifies the request's signature
 * headers and body and writes reply_ or rawReply_ with replyStatus_; servePackage streams package_
 * with injected faults and open-ended Range support. checks_, packageRequests_, ranges_ and
 * violations_ record what the client did. Replies go through writeRaw so faults can cut, delay or
 * redirect the stream.
 */
#include "fake_upgrade.h"

#include <QDateTime>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QLocale>
#include <QPointer>
#include <QTcpSocket>
#include <QTimeZone>
#include <QTimer>

#include "build_settings.h"
#include "lib_account_api/crypto_primitives.h"

namespace fake_cloud {
namespace {
constexpr const char* kCheckPath = "/hardware/firmware/checkAppVersion";

// Case-insensitive lookup returning the first match; an absent header and an empty one both give
// an empty value.
QByteArray header(const QHttpServerRequest& request, const QByteArray& name) {
    for (const auto& [k, v] : request.headers())
        if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
    return {};
}

// Content-Length must come from the caller; "Connection: close" is sent even when close is false.
void writeRaw(QTcpSocket* socket, int status, const QByteArray& reason, const QList<QByteArray>& headers,
              const QByteArray& body, bool close = true) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    for (const QByteArray& h : headers) head += h + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head + body);
    // close false leaves the socket open for the truncated and slow package replies.
    if (close) socket->disconnectFromHost();
}
}  // namespace

FakeUpgrade::FakeUpgrade(FakeCloud& cloud, int packageBytes) : cloud_(cloud) {
    package_.resize(packageBytes);
    // Byte i is (i*31+7) mod 256, e.g. bytes 7, 38, 69, so the package and its MD5 are the same on
    // each run.
    for (int i = 0; i < packageBytes; ++i) package_[i] = char((i * 31 + 7) & 0xff);
    offerNothing();
    cloud_.addService(
        [this](const QHttpServerRequest& request, QTcpSocket* socket) { return handle(request, socket); });
}

QString FakeUpgrade::md5Hex() const { return QString::fromLatin1(account::crypto::md5(package_).toHex()); }

QString FakeUpgrade::packageUrl(const QString& fileName) const { return cloud_.baseUrl() + "/packages/" + fileName; }

void FakeUpgrade::offer(const QString& versionCode, const QString& pkgName, bool force) {
    const QString suffix = QString::fromLatin1(build_settings::kUpdatePackageSuffix);
    const QString file = pkgName + suffix;
    auto entry = [&](const QString& name, const QString& code, const QString& url, const char* forceValue) {
        json e{{"pkgName", name.toStdString()},
               {"action", "install"},
               {"newAppVer", code.toStdString()},
               {"newAppVerName", ("2." + code).toStdString()},
               {"changeLog", "1. 修复已知问题\n2. 提升稳定性"},
               {"url", url.toStdString()},
               {"size", package_.size()},
               {"sign", md5Hex().toUpper().toStdString()},
               {"versionTime", "2026-12-01"}};
        // A null forceValue leaves out installStrategy altogether.
        if (forceValue) e["installStrategy"] = json{{"force", forceValue}};
        return e;
    };
    json data = json::array();
    // Decoys: another platform's packages with a higher version code, and an equal version code
    // of this suffix earlier in the list whose package does not exist.
    data.push_back(
        entry(pkgName + ".pkg", QString::number(versionCode.toLongLong() + 5), packageUrl("nothing.pkg"), "2"));
    data.push_back(entry(pkgName + "-old", versionCode, packageUrl("missing" + suffix), "0"));
    // The decoy's name ends with the suffix like the real entry, but its URL starts with
    // "missing", which servePackage answers with 404.
    data.back()["pkgName"] = (pkgName + "-old" + suffix).toStdString();
    // The real entry: force "2" when forced, otherwise "1".
    data.push_back(entry(file, versionCode, packageUrl(file), force ? "2" : "1"));
    data.push_back(
        entry(pkgName + ".exe", QString::number(versionCode.toLongLong() + 9), packageUrl("nothing.exe"), nullptr));
    setReply(json{{"code", "000000"}, {"message", "success"}, {"traceId", "t-1"}, {"ts", 1}, {"data", data}});
}

// false leaves the request unhandled by this service.
bool FakeUpgrade::handle(const QHttpServerRequest& request, QTcpSocket* socket) {
    const QString path = request.url().path();
    if (path == kCheckPath) {
        check(request, socket);
        return true;
    }
    if (path.startsWith("/packages/")) {
        servePackage(request, socket);
        return true;
    }
    return false;
}

void FakeUpgrade::check(const QHttpServerRequest& request, QTcpSocket* socket) {
    // Counted before the faults, so aborted and failed checks count too.
    ++checks_;
    if (checkFault_ == CheckFault::Close) {
        // abort drops the connection without any response.
        socket->abort();
        return;
    }
    if (checkFault_ == CheckFault::Status500) {
        writeRaw(socket, 500, "Internal Server Error", {"Content-Type: text/html", "Content-Length: 6"}, "broken");
        return;
    }
    auto violation = [this](const QString& what) { violations_ << what; };
    const QByteArray body = request.body();
    if (request.method() != QHttpServerRequest::Method::Post) violation("method is not POST");
    // Content-MD5 must be the base64 of the body's MD5.
    const QByteArray md5 = account::crypto::md5(body).toBase64();
    if (header(request, "Content-MD5") != md5) violation("bad Content-MD5");
    if (header(request, "Content-Type") != "application/json") violation("bad Content-Type");
    const QByteArray date = header(request, "Date");
    const QDateTime sent =
        QLocale(QLocale::English).toDateTime(QString::fromLatin1(date), "ddd, d MMM yyyy HH:mm:ss 'GMT'");
    QDateTime sentUtc = sent;
    sentUtc.setTimeZone(QTimeZone::utc());
    if (!sent.isValid() || std::abs(sentUtc.secsTo(QDateTime::currentDateTimeUtc())) > 900)
        violation("bad Date " + QString::fromLatin1(date));
    const QByteArray nonce = header(request, "Nonce");
    bool nonceOk = false;
    // The nonce must parse as hex, be lower case and have no leading zero; an empty nonce fails to
    // parse.
    nonce.toLongLong(&nonceOk, 16);
    if (!nonceOk || nonce != nonce.toLower() || nonce.startsWith('0')) violation("bad Nonce");
    // Text signed: method, path, an empty line, MD5, content type, date and nonce, each on its own
    // line, then two newlines; HMAC-SHA1 with the secret, base64, after "hardware <keyId>:".
    const QByteArray text =
        "POST\n" + QByteArray(kCheckPath) + "\n\n" + md5 + "\napplication/json\n" + date + "\n" + nonce + "\n\n";
    const QByteArray expected = "hardware " + QByteArray(build_settings::kAccessKeyId) + ":" +
                                account::crypto::hmacSha1(build_settings::kAccessKeySecret, text).toBase64();
    if (header(request, "Authorization") != expected) violation("bad signature");
    // Parsed without exceptions; invalid JSON gives a non-object value and a violation.
    lastBody_ = json::parse(body.toStdString(), nullptr, false);
    // deviceId and clientVer are copied from the request, so any values pass; every other field
    // must match exactly.
    const json wanted{{"appid", build_settings::kUpgradeAppId},
                      {"deviceId", lastBody_.is_object() ? lastBody_["base"].value("deviceId", "") : ""},
                      {"lang", "zh-TW"},
                      {"modelId", "recorder_desktop"},
                      {"pVer", "1.1"},
                      {"productId", build_settings::kUpgradeProductId},
                      {"romVer", "0"},
                      {"clientVer", lastBody_.is_object() ? lastBody_["base"].value("clientVer", "") : ""}};
    // Comparing dumps makes any extra or missing key, or a value of another type, a violation.
    if (!lastBody_.is_object() || lastBody_.dump() != json{{"base", wanted}, {"param", json::object()}}.dump())
        violation("bad body " + QString::fromUtf8(body));
    // rawReply_, when set, replaces the serialized reply_.
    const QByteArray answer = rawReply_ ? *rawReply_ : QByteArray::fromStdString(reply_.dump());
    writeRaw(socket, replyStatus_, replyStatus_ == 200 ? "OK" : "Error",
             {"Content-Type: application/json", "Content-Length: " + QByteArray::number(answer.size())}, answer);
}

void FakeUpgrade::servePackage(const QHttpServerRequest& request, QTcpSocket* socket) {
    ++packageRequests_;
    const QByteArray range = header(request, "Range");
    ranges_ << QString::fromLatin1(range);
    if (!range.isEmpty()) violations_ << "package request with a byte range: " + QString::fromLatin1(range);
    // mid(10) drops the "/packages/" prefix.
    const QString name = request.url().path().mid(10);
    if (!name.endsWith(QString::fromLatin1(build_settings::kUpdatePackageSuffix)) || name.startsWith("missing")) {
        writeRaw(socket, 404, "Not Found", {"Content-Length: 0"}, {});
        return;
    }
    PackageFault fault = PackageFault::None;
    // A fault count of 0 means no fault, a negative count applies it forever, a positive one
    // counts down per served request; 404 answers do not use it up.
    if (faultTimes_ != 0) {
        fault = fault_;
        if (faultTimes_ > 0) --faultTimes_;
    }
    QByteArray body = package_;
    // Md5Mismatch flips the middle byte so the length stays right and only the hash differs.
    if (fault == PackageFault::Md5Mismatch) body[body.size() / 2] = char(body[body.size() / 2] ^ 0x5a);
    if (fault == PackageFault::Oversized) body += QByteArray(4096, 'x');
    if (fault == PackageFault::Short) body.chop(1024);
    // The redirect points at the same package under localhost with "?plain=1" and is sent before
    // any Range handling.
    if (fault == PackageFault::RedirectHttp) {
        QString plain = packageUrl(name);
        writeRaw(socket, 302, "Found",
                 {"Location: " + plain.replace("127.0.0.1", "localhost").toLatin1() + "?plain=1", "Content-Length: 0"},
                 {});
        return;
    }
    int status = 200;
    QList<QByteArray> headers{"Content-Type: application/octet-stream"};
    // Only an open-ended "bytes=N-" is honored: on a 1000-byte body, "bytes=100-" gives 206,
    // "Content-Range: bytes 100-999/1000" and 900 bytes; N of 0 or past the end gives the whole
    // body with 200. Any range is still reported as a violation above.
    if (range.startsWith("bytes=") && range.endsWith('-')) {
        const qint64 from = range.mid(6, range.size() - 7).toLongLong();
        if (from > 0 && from < body.size()) {
            status = 206;
            headers << "Content-Range: bytes " + QByteArray::number(from) + "-" + QByteArray::number(body.size() - 1) +
                           "/" + QByteArray::number(body.size());
            body = body.mid(from);
        }
    }
    // The full length is announced even for Truncated, so the client sees a short body.
    headers << "Content-Length: " + QByteArray::number(body.size());
    const QByteArray reason = status == 206 ? "Partial Content" : "OK";
    if (fault == PackageFault::Truncated) {
        writeRaw(socket, status, reason, headers, body.left(body.size() / 2), false);
        socket->flush();
        // The socket is the timer's context, so the abort is dropped if the socket is gone first.
        QTimer::singleShot(50, socket, [socket] { socket->abort(); });
        return;
    }
    if (fault == PackageFault::Slow) {
        // Headers go first, then 1024 bytes every 20 ms; offset is shared because the lambda is
        // copied, and the timer stops once the socket is no longer connected.
        writeRaw(socket, status, reason, headers, {}, false);
        auto* timer = new QTimer(socket);
        auto offset = std::make_shared<qint64>(0);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, body, offset] {
            if (socket->state() != QAbstractSocket::ConnectedState) return timer->stop();
            socket->write(body.mid(*offset, 1024));
            *offset += 1024;
            if (*offset >= body.size()) {
                timer->stop();
                socket->disconnectFromHost();
            }
        });
        timer->start(20);
        return;
    }
    writeRaw(socket, status, reason, headers, body);
}

}  // namespace fake_cloud
