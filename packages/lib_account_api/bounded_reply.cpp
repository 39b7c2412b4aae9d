#include "bounded_reply.h"

#include <QNetworkReply>
#include <QTimer>
#include <memory>

namespace account {

QString ExchangeOutcome::typeName() const {
    switch (kind) {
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
    // Idle bound: restarted by every sign of progress, so it also covers connecting.
    auto* idle = new QTimer(reply);
    idle->setSingleShot(true);
    auto idleCause = std::make_shared<bool>(false);
    QObject::connect(idle, &QTimer::timeout, reply, [reply, cause, idleCause] {
        *cause = ExchangeOutcome::Kind::Timeout;
        *idleCause = true;
        reply->abort();
    });
    idle->start(bounds.connectMs);
    auto progress = [idle] { idle->start(); };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, idle, progress);
    QObject::connect(reply, &QNetworkReply::uploadProgress, idle, progress);
    QObject::connect(reply, &QNetworkReply::downloadProgress, idle, progress);
    const qint64 limit = bounds.maxReplyBytes;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, cause, limit](qint64 received, qint64 total) {
                         if (received > limit || total > limit) {
                             *cause = ExchangeOutcome::Kind::TooLarge;
                             reply->abort();
                         }
                     });
    const ExchangeBounds b = bounds;
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, cause, idleCause, b, done = std::move(done)] {
        reply->deleteLater();
        ExchangeOutcome outcome;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        outcome.status = status.isValid() ? status.toInt() : 0;
        outcome.kind = *cause;
        if (outcome.kind == ExchangeOutcome::Kind::Reply && reply->error() == QNetworkReply::OperationCanceledError)
            outcome.kind = ExchangeOutcome::Kind::Cancel;
        else if (outcome.kind == ExchangeOutcome::Kind::Reply && reply->error() != QNetworkReply::NoError &&
                 !outcome.hasStatus())
            outcome.kind = ExchangeOutcome::Kind::Connection;
        switch (outcome.kind) {
        case ExchangeOutcome::Kind::Timeout:
            outcome.error = *idleCause ? QStringLiteral("time-out: no progress within %1 ms").arg(b.connectMs)
                                       : QStringLiteral("time-out: no complete answer within %1 ms").arg(b.overallMs);
            outcome.status = 0;
            break;
        case ExchangeOutcome::Kind::TooLarge:
            outcome.error = QStringLiteral("reply larger than %1 bytes").arg(b.maxReplyBytes);
            outcome.status = 0;
            break;
        case ExchangeOutcome::Kind::Reply:
            outcome.body = reply->readAll();
            if (reply->error() != QNetworkReply::NoError) outcome.error = reply->errorString();
            break;
        default: outcome.error = reply->errorString(); break;
        }
        done(outcome);
    });
}

}  // namespace account
