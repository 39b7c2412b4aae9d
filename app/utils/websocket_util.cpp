/*
 * A single-use websocket client. connect() checks the address against the URL policy, then makes a
 * size-capped QWebSocket and wires its signals. It starts the timeout and returns a future that
 * finishConnect completes. connectPromise_ marks an opening under way, isConnected_ an open link
 * and closed_ a client that close() ended. The timeout, error, disconnect and destructor paths
 * drop the socket and fail a pending opening. Once the link is open, sendOpus sends records and
 * each received frame goes to the message handler.
 */
#include "websocket_util.h"

#include <QHostAddress>
#include <QWebSocket>
#include <cstdio>

#include "lib_account_api/log_mask.h"
#include "log_util.h"

namespace app {
namespace {

const QString kWebsocketUtilTag = QStringLiteral("websocketUtil");

void console(const QString& line) {
    // Flushed at once, so the line shows even when the process ends right after.
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

bool isLoopback(const QString& host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
    QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QFuture<WebSocketUtil::ConnectResult> ready(bool ok, const QString& error = {}) {
    return QtFuture::makeReadyFuture(WebSocketUtil::ConnectResult{ok, error});
}

}  // namespace

WebSocketUtil::WebSocketUtil(QString url, MessageHandler onMessage, UrlPolicy policy, QObject* parent)
    : QObject(parent), url_(std::move(url)), onMessage_(std::move(onMessage)), policy_(std::move(policy)) {
    connectTimer_.setSingleShot(true);
    // dropSocket cuts the socket's signals before aborting, so the abort cannot re-enter onError
    // or onDisconnected while the promise is failed.
    QObject::connect(&connectTimer_, &QTimer::timeout, this, [this] {
        dropSocket(true);
        finishConnect(false, QStringLiteral("connection timed out"));
    });
}

WebSocketUtil::~WebSocketUtil() {
    // Fails a pending opening, so whoever waits on its future gets a reason.
    if (connectPromise_) finishConnect(false, QStringLiteral("client destroyed"));
    dropSocket(true);
}

WebSocketUtil::UrlPolicy WebSocketUtil::releasePolicy() {
    return [](const QUrl& url) -> std::optional<QString> {
        if (url.scheme() == QStringLiteral("wss")) return std::nullopt;
        return QStringLiteral("only wss:// addresses are allowed");
    };
}

WebSocketUtil::UrlPolicy WebSocketUtil::developmentPolicy() {
    return [](const QUrl& url) -> std::optional<QString> {
        if (url.scheme() == QStringLiteral("wss")) return std::nullopt;
        if (url.scheme() == QStringLiteral("ws") && isLoopback(url.host())) return std::nullopt;
        return QStringLiteral("only wss:// addresses, or ws:// on loopback, are allowed");
    };
}

QString WebSocketUtil::addressForLog(const QString& url) {
    return QUrl(url).adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

QFuture<WebSocketUtil::ConnectResult> WebSocketUtil::connect() {
    if (isConnected_ || connectPromise_) return ready(true);
    if (closed_) return ready(false, QStringLiteral("the client is closed"));

    connectPromise_ = std::make_unique<QPromise<ConnectResult>>();
    connectPromise_->start();
    // Taken before any refusal, because finishConnect moves the promise out of connectPromise_.
    QFuture<ConnectResult> future = connectPromise_->future();

    // Under StrictMode a bad address makes isValid false. An empty url_ is checked first for its
    // own reason, and the policy sees only well-formed addresses that have a host.
    const QUrl url(url_, QUrl::StrictMode);
    std::optional<QString> refused;
    if (url_.isEmpty())
        refused = QStringLiteral("no address");
    else if (!url.isValid() || url.host().isEmpty())
        refused = QStringLiteral("malformed address");
    else
        refused = policy_(url);
    if (refused) {
        finishConnect(false, *refused);
        return future;
    }

    socket_ = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    socket_->setMaxAllowedIncomingMessageSize(quint64(kMaxMessageBytes));
    socket_->setMaxAllowedIncomingFrameSize(quint64(kMaxMessageBytes));
    QWebSocket* s = socket_;
    QObject::connect(s, &QWebSocket::connected, this, [this] {
        connectTimer_.stop();
        // Set before finishConnect, so continuations see the client as connected.
        isConnected_ = true;
        finishConnect(true, {});
    });
    QObject::connect(s, &QWebSocket::disconnected, this, [this] { onDisconnected(); });
    QObject::connect(s, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this] { onError(); });
    QObject::connect(s, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
        if (onMessage_) onMessage_(text.toUtf8(), true);
    });
    QObject::connect(s, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray& data) {
        if (onMessage_) onMessage_(data, false);
    });
    // Started before open, so an opening that never signals fails after connectTimeoutMs_ (3000 ms
    // unless set).
    connectTimer_.start(connectTimeoutMs_);
    s->open(url);
    return future;
}

void WebSocketUtil::finishConnect(bool ok, const QString& error) {
    connectTimer_.stop();
    // The timer stops even without a promise. A second completion, such as an error followed by a
    // disconnect, returns here.
    if (!connectPromise_) return;
    if (!ok) {
        // The error may repeat the address with its query, which the log never shows in the clear.
        LogUtil::error(kWebsocketUtilTag, "connection websocket error! e: " + account::LogMask::maskText(error));
        isConnected_ = false;
    }
    // Clear the slot before completing: a continuation may look at isConnecting().
    std::unique_ptr<QPromise<ConnectResult>> promise = std::move(connectPromise_);
    promise->addResult(ConnectResult{ok, error});
    promise->finish();
}

void WebSocketUtil::onError() {
    if (!socket_) return;
    // Read before the socket is dropped and scheduled for deletion.
    const QString error = socket_->errorString();
    if (connectPromise_) {
        dropSocket(true);
        finishConnect(false, error);
        return;
    }
    console("[WebSocket] Error: " + error);
    isConnected_ = false;
    dropSocket(true);
}

void WebSocketUtil::onDisconnected() {
    if (connectPromise_) {
        dropSocket(false);
        finishConnect(false, QStringLiteral("connection closed while opening"));
        return;
    }
    // Nothing is left to do when close() or an error already dropped the socket.
    if (!socket_) return;
    console(QStringLiteral("[WebSocket] Connection closed."));
    isConnected_ = false;
    dropSocket(false);
}

void WebSocketUtil::dropSocket(bool abort) {
    if (!socket_) return;
    QWebSocket* s = socket_;
    // The pointer is cleared and the socket's signals to this object cut before the abort, so
    // nothing reaches the handlers afterwards. deleteLater is used because this may run inside one
    // of the socket's own signals.
    socket_.clear();
    s->disconnect(this);
    if (abort) s->abort();
    s->deleteLater();
}

void WebSocketUtil::sendOpus(const QByteArray& record) {
    if (!socket_ || !isConnected_) return;
    socket_->sendBinaryMessage(record);
    // Out now rather than when the socket reports room in a later step of the event loop: one
    // wake-up fewer for each record.
    socket_->flush();
}

void WebSocketUtil::close() {
    // Set first, so connect() refuses from now on.
    closed_ = true;
    const bool opening = bool(connectPromise_);
    if (socket_) {
        QWebSocket* s = socket_;
        socket_.clear();
        s->disconnect(this);
        if (opening)
            s->abort();
        else
            // QWebSocket's close frame always carries a code (1000, normal closure); it cannot
            // send one without.
            s->close();
        s->deleteLater();
    }
    isConnected_ = false;
    // Completed only after the socket is gone, so continuations see no socket.
    if (opening) finishConnect(false, QStringLiteral("closed while connecting"));
}

}  // namespace app
