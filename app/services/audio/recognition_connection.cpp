/*
 * Opens at most one recognition session at a time and buffers records meanwhile. An opening asks
 * for an address, builds a fresh client on it and connects, with a generation counter letting a
 * close invalidate the answer of a request still pending. Records go straight out when connected,
 * are queued while opening, and are dropped otherwise.
 */
#include "recognition_connection.h"

#include <QCoreApplication>

#include "utils/log_util.h"

namespace app {

RecognitionConnection::RecognitionConnection(QString tag, WebSocketUtil::UrlPolicy policy,
                                             WebSocketUtil::MessageHandler onMessage, QObject* parent)
    : QObject(parent), tag_(std::move(tag)), policy_(std::move(policy)), onMessage_(std::move(onMessage)) {}

QFuture<WebSocketUtil::ConnectResult> RecognitionConnection::open(const AddressRequest& request) {
    // A skipped opening reports success although it opened nothing, so callers cannot tell a skip
    // from a new session.
    if (isConnected() || isOpening()) {
        LogUtil::info(tag_, QStringLiteral("WebSocket already connected or connecting, skip."));
        return QtFuture::makeReadyFuture(WebSocketUtil::ConnectResult{true, {}});
    }
    requestPending_ = true;
    // The generation taken here is compared against the current one in both continuations; any
    // close() in between bumps it and makes this attempt stale.
    const int generation = generation_;
    QPointer<RecognitionConnection> self(this);
    // The application object is the context: a connection gone before the address arrives ends
    // the attempt as closed instead of losing the continuation.
    return request()
        .then(QCoreApplication::instance(),
              [self, generation](const QString& url) -> QFuture<WebSocketUtil::ConnectResult> {
                  if (!self) return QtFuture::makeReadyFuture(WebSocketUtil::ConnectResult{false, "closed"});
                  if (generation != self->generation_)
                      return QtFuture::makeReadyFuture(WebSocketUtil::ConnectResult{false, "closed while asking"});
                  // Only a current answer clears the pending flag; a stale one leaves it to
                  // close(), which already cleared it.
                  self->requestPending_ = false;
                  // The address's query carries the session's credentials: it stays out of the log.
                  LogUtil::info(self->tag_, "get websocket url success. url: " + WebSocketUtil::addressForLog(url));
                  self->client_ = std::make_unique<WebSocketUtil>(url, self->onMessage_, self->policy_);
                  // A new client means a new session, so its start is unset until its first record
                  // arrives.
                  self->sessionStartMs_.reset();
                  self->client_->setConnectTimeoutMs(self->connectTimeoutMs);
                  return self->client_->connect();
              })
        .unwrap()
        .then(QCoreApplication::instance(), [self, generation](const WebSocketUtil::ConnectResult& result) {
            if (self && generation == self->generation_) {
                if (result.ok && self->isConnected()) {
                    self->sendPending();
                } else {
                    // A failure keeps the queue only while another opening is still pending. A
                    // result that is ok but no longer connected drops the queue without signalling
                    // openFailed.
                    if (!self->isOpening()) self->pending_.clear();
                    if (!result.ok) emit self->openFailed(result.error);
                }
            }
            return result;
        });
}

void RecognitionConnection::sendPending() {
    while (!pending_.isEmpty() && isConnected()) {
        const auto [record, positionMs] = pending_.takeFirst();
        sendNow(record, positionMs);
    }
}

void RecognitionConnection::sendNow(const QByteArray& record, qint64 positionMs) {
    if (!sessionStartMs_) sessionStartMs_ = positionMs;
    client_->sendOpus(record);
}

void RecognitionConnection::sendOpus(const QByteArray& record, qint64 positionMs) {
    if (isConnected()) {
        // Queued records go first so the session receives audio in recording order.
        sendPending();
        sendNow(record, positionMs);
        return;
    }
    if (!isOpening()) return;  // no session to go to
    pending_.append({record, positionMs});
    // With the cap of 250, the 251st queued record evicts the oldest, keeping the newest 10 s.
    if (pending_.size() > kMaxPendingRecords) pending_.removeFirst();
}

void RecognitionConnection::close() {
    ++generation_;
    requestPending_ = false;
    pending_.clear();
    if (client_) client_->close();
}

}  // namespace app
