/*
 * Watches one QNetworkReply and reduces its end to one ExchangeOutcome. Two single-shot timers and
 * a size check share a cause value and set it before they abort. The finished handler can
 * therefore tell its own aborts from a cancellation, a connection failure or an HTTP reply. The
 * body is gathered while it arrives; the finished handler reads the rest, builds the outcome,
 * schedules deletion and calls done.
 */
#include "bounded_reply.h"

#include <QNetworkReply>
#include <QTimer>
#include <memory>

namespace account {

QString ExchangeOutcome::typeName() const {
    switch (kind) {
    // An HTTP error status still counts as Kind::Reply, so a 404 is reported as badResponse with
    // its body kept.
    case Kind::Reply: return status >= 200 && status < 300 ? QStringLiteral("none") : QStringLiteral("badResponse");
    case Kind::Timeout: return QStringLiteral("timeout");
    case Kind::TooLarge: return QStringLiteral("badResponse");
    case Kind::Connection: return QStringLiteral("connectionError");
    case Kind::Cancel: return QStringLiteral("cancel");
    }
    return {};
}

void watchReply(QNetworkReply* reply, const ExchangeBounds& bounds, std::function<void(const ExchangeOutcome&)> done) {
    auto cause = std::make_shared<ExchangeOutcome::Kind>(ExchangeOutcome::Kind::Reply);
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [reply, cause] {
        *cause = ExchangeOutcome::Kind::Timeout;
        reply->abort();
    });
    deadline->start(bounds.overallMs);
    // Connect bound: the request must reach the service within `connectMs`; after that only the
    // overall bound holds, so a service may think as long as the call allows.
    auto* connect = new QTimer(reply);
    connect->setSingleShot(true);
    // Only the connect timer sets this, so the message names the bound that was crossed. With the
    // defaults, a request sent after 2 s but unanswered at 60 s reports the 60000 ms bound.
    auto connectCause = std::make_shared<bool>(false);
    QObject::connect(connect, &QTimer::timeout, reply, [reply, cause, connectCause] {
        *cause = ExchangeOutcome::Kind::Timeout;
        *connectCause = true;
        reply->abort();
    });
    connect->start(bounds.connectMs);
    // Any sign of progress stops the connect timer: the request was sent, headers arrived, upload
    // bytes left or download bytes came in.
    auto connected = [connect] { connect->stop(); };
    QObject::connect(reply, &QNetworkReply::requestSent, connect, connected);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, connect, connected);
    QObject::connect(reply, &QNetworkReply::uploadProgress, connect, [connect](qint64 sent, qint64) {
        if (sent > 0) connect->stop();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, connect, connected);
    const qint64 limit = bounds.maxReplyBytes;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, cause, limit](qint64 received, qint64 total) {
                         // total is -1 when the size is unknown, and then only the running count
                         // can trip the bound.
                         if (received > limit || total > limit) {
                             *cause = ExchangeOutcome::Kind::TooLarge;
                             reply->abort();
                         }
                     });
    // The body is taken as it arrives: reading megabytes at the end in one go would hold the event
    // loop (the copy and the growing buffer), a chunk at a time it never does.
    auto body = std::make_shared<QByteArray>();
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body, limit] {
        if (body->isEmpty()) {
            const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            // Reserves only on the first chunk, and only for a declared length within the bound,
            // so an oversized Content-Length cannot force a huge allocation.
            if (length > 0 && length <= limit) body->reserve(length);
        }
        body->append(reply->readAll());
    });
    // bounds is a reference that may not outlive this call, so the finished handler keeps its own
    // copy.
    const ExchangeBounds b = bounds;
    QObject::connect(
        reply, &QNetworkReply::finished, reply, [reply, cause, connectCause, body, b, done = std::move(done)] {
            reply->deleteLater();
            ExchangeOutcome outcome;
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            outcome.status = status.isValid() ? status.toInt() : 0;
            outcome.kind = *cause;
            // The timer and size handlers set cause before aborting, so an OperationCanceledError
            // with cause still Reply means the reply was aborted elsewhere.
            if (outcome.kind == ExchangeOutcome::Kind::Reply && reply->error() == QNetworkReply::OperationCanceledError)
                outcome.kind = ExchangeOutcome::Kind::Cancel;
            else if (outcome.kind == ExchangeOutcome::Kind::Reply && reply->error() != QNetworkReply::NoError &&
                     !outcome.hasStatus())
                outcome.kind = ExchangeOutcome::Kind::Connection;
            switch (outcome.kind) {
            case ExchangeOutcome::Kind::Timeout:
                outcome.error = *connectCause
                                    ? QStringLiteral("time-out: not connected within %1 ms").arg(b.connectMs)
                                    : QStringLiteral("time-out: no complete answer within %1 ms").arg(b.overallMs);
                // Abort outcomes drop any status, and the body gathered so far is not passed on.
                outcome.status = 0;
                break;
            case ExchangeOutcome::Kind::TooLarge:
                outcome.error = QStringLiteral("reply larger than %1 bytes").arg(b.maxReplyBytes);
                outcome.status = 0;
                break;
            case ExchangeOutcome::Kind::Reply:
                body->append(reply->readAll());
                outcome.body = std::move(*body);
                if (reply->error() != QNetworkReply::NoError) outcome.error = reply->errorString();
                break;
            default: outcome.error = reply->errorString(); break;
            }
            done(outcome);
        });
}

}  // namespace account
