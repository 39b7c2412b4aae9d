#pragma once
// The business service's HTTP client. Every request carries the signed "X-" header set and a
// "New-Signature"; each exchange is bounded (5 s to reach the service and 60 s in all, 30 minutes
// for an upload; a reply above its size cap is stopped) and completes exactly once with a result
// value. The reply is received on the exchange thread (ExchangeThread) and a large body parsed on a
// worker, so the event loop keeps turning meanwhile; the log shows a bounded part of a body with its
// length. Logs never show the session, the signature or credentials that a reply carries. Callers
// attach with a context object (`future.then(this, ...)`), so a caller that is gone is not called
// back.
#include <QFuture>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "http_signer.h"
#include "lib_account_api/bounded_reply.h"
#include "lib_account_api/exchange_thread.h"

namespace app {

struct HttpResult {
    bool ok = false;
    int status = 0;  // 0 when no reply arrived
    // The decoded body (ok only). Shared: a body can be megabytes, and a result is copied on its
    // way to each caller.
    std::shared_ptr<const nlohmann::ordered_json> data;
    QByteArray body;
    QString bodyLogText;  // the body as the log shows it: masked and bounded (HttpReplyBodyReader)
    QString errorMessage;
    QString errorType;  // "timeout", "badResponse", "connectionError", "cancel", "request"
};

class HttpUtil : public QObject {
    Q_OBJECT
public:
    static HttpUtil& instance();

    QFuture<HttpResult> request(const QString& url, const QString& method,
                                const std::optional<nlohmann::ordered_json>& data = std::nullopt);
    // A GET signed without a session (before login).
    QFuture<HttpResult> getAgreementData(const QString& url);
    // POST multipart/form-data: `fields` and the file under the name "file" (streamed from the file);
    // `query` is added to the address. It carries none of the signed headers: the address is the
    // storage host that a reply named.
    QFuture<HttpResult> multipartRequest(const QString& url, const QString& filePath, const QVariantMap& fields,
                                         const QVariantMap& query);

    // The selected recorder's serial number; "" (the default) when none is selected.
    void setSerialNumberSource(std::function<QString()> source) { serialNumber_ = std::move(source); }
    void setBounds(const account::ExchangeBounds& bounds) { bounds_ = bounds; }
    void setUploadBounds(const account::ExchangeBounds& bounds) { uploadBounds_ = bounds; }

    // The header sets as the next request would carry them; nothing without a login session.
    std::optional<HeaderPairs> currentSignedHeaders() const;
    HeaderPairs currentSessionlessHeaders() const;

private:
    HttpUtil();
    // Sends on the exchange thread (`send` makes the request there) and reads the outcome here.
    QFuture<HttpResult> send(account::ExchangeThread::Send send, const QString& uri, const QString& prefix,
                             const account::ExchangeBounds& bounds);
    static QFuture<HttpResult> failed(const QString& prefix, const QString& message);
    void logRequestBegin(const QString& url, const QString& method, const HeaderPairs& headers);

    std::function<QString()> serialNumber_;
    account::ExchangeBounds bounds_{5000, 60000, 16 * 1024 * 1024};
    account::ExchangeBounds uploadBounds_{5000, 30 * 60 * 1000, 1024 * 1024};
};

}  // namespace app
