#pragma once
// Puts bounds on one QNetworkReply and reports its end exactly once: a request not sent within
// `connectMs` (connecting included), more than `overallMs` in all, or a reply above
// `maxReplyBytes` aborts it. The reply is deleted afterwards.
#include <QByteArray>
#include <QString>
#include <functional>

class QNetworkReply;

namespace account {

struct ExchangeBounds {
    int connectMs = 5000;
    int overallMs = 60000;
    qint64 maxReplyBytes = 4 * 1024 * 1024;
};

struct ExchangeOutcome {
    enum class Kind { Reply, Timeout, TooLarge, Connection, Cancel };
    Kind kind = Kind::Reply;
    int status = 0;  // HTTP status, 0 when none arrived
    QByteArray body;
    QString error;  // empty for a reply
    // "connectTimeout", "receiveTimeout", "badResponse", "cancel", "connectionError" ...
    QString typeName() const;
    bool hasStatus() const { return status > 0; }
};

void watchReply(QNetworkReply* reply, const ExchangeBounds& bounds, std::function<void(const ExchangeOutcome&)> done);

}  // namespace account
