#pragma once
// A recording controller's way to the recognition service: asks for a session address, opens a
// new client on it and replaces the old one. One opening at a time: while an address request or
// a connection is pending, or a client is connected, a new opening is skipped. A close drops the
// client, and the answer of an address request still pending then opens nothing.
// Records given while an opening is pending are kept (the newest kMaxPendingRecords) and sent, in
// order and before any later one, once the session is open; a failed opening or a close drops them.
// A failed opening is also signalled (`openFailed`); one ended by a close is not a failure.
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "utils/websocket_util.h"

namespace app {

class RecognitionConnection : public QObject {
    Q_OBJECT
public:
    // The business service's session address for this session; "" when it could not be had.
    using AddressRequest = std::function<QFuture<QString>()>;

    // `tag`: the controller's log tag. `policy`: which addresses this build may use.
    RecognitionConnection(QString tag, WebSocketUtil::UrlPolicy policy, WebSocketUtil::MessageHandler onMessage,
                          QObject* parent = nullptr);

    // Completes with the client's connect result; ok and nothing opened when skipped.
    QFuture<WebSocketUtil::ConnectResult> open(const AddressRequest& request);
    // Sends one record that starts at `positionMs` of the recording; the first record a session
    // receives marks where its times start.
    void sendOpus(const QByteArray& record, qint64 positionMs);
    void close();

    bool isConnected() const { return client_ && client_->isConnected(); }
    // An address request or a connection is pending.
    bool isOpening() const { return requestPending_ || (client_ && client_->isConnecting()); }
    WebSocketUtil* client() const { return client_.get(); }
    // The recording's audio position at which the current session's audio began: the service
    // counts its result times from there. 0 before the session got audio.
    qint64 sessionStartMs() const { return sessionStartMs_.value_or(0); }

    // 10 s of 40 ms records.
    static constexpr qsizetype kMaxPendingRecords = 250;
    qsizetype pendingRecords() const { return pending_.size(); }

    // Tests shorten the clients' wait for a connection.
    int connectTimeoutMs = WebSocketUtil::kConnectTimeoutMs;

signals:
    // An opening found no session: no address, or the connection could not be made.
    void openFailed(const QString& reason);

private:
    void sendPending();
    void sendNow(const QByteArray& record, qint64 positionMs);

    QString tag_;
    WebSocketUtil::UrlPolicy policy_;
    WebSocketUtil::MessageHandler onMessage_;
    std::unique_ptr<WebSocketUtil> client_;
    bool requestPending_ = false;
    int generation_ = 0;  // a close makes a pending request's answer stale
    std::optional<qint64> sessionStartMs_;
    QList<std::pair<QByteArray, qint64>> pending_;  // records with their audio positions
};

}  // namespace app
