#pragma once
// The client of one recognition session: connects to the session address, sends each Opus record
// as one binary frame and hands every frame it receives to its owner. A client is used for one
// session only: once closed it never connects again.
#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QWebSocket;

namespace app {

class WebSocketUtil : public QObject {
    Q_OBJECT
public:
    // One frame: its bytes and whether it was a text frame.
    using MessageHandler = std::function<void(const QByteArray& data, bool isText)>;
    // The reason an address may not be used, or none when it may.
    using UrlPolicy = std::function<std::optional<QString>(const QUrl&)>;

    struct ConnectResult {
        bool ok = false;
        QString error;
    };

    static constexpr int kConnectTimeoutMs = 3000;
    // A larger incoming message closes the connection (results are a few kilobytes).
    static constexpr qint64 kMaxMessageBytes = 256 * 1024;

    // `policy` decides which addresses are allowed; the release rule (wss:// only) unless given.
    WebSocketUtil(QString url, MessageHandler onMessage, UrlPolicy policy = releasePolicy(), QObject* parent = nullptr);
    ~WebSocketUtil() override;

    // Completes when the connection is open, or with the reason it could not be opened. Completes
    // at once (opening nothing) while connected or connecting, and fails once closed.
    QFuture<ConnectResult> connect();
    // One Opus record as one binary frame; dropped unless connected.
    void sendOpus(const QByteArray& record);
    // Closes the socket; a connection still opening is aborted. The client is then done.
    void close();

    const QString& url() const { return url_; }
    bool isConnected() const { return isConnected_; }
    bool isConnecting() const { return bool(connectPromise_); }
    bool isClosed() const { return closed_; }

    // wss:// to any host.
    static UrlPolicy releasePolicy();
    // wss:// to any host, or ws:// to a loopback address (the local stand-in).
    static UrlPolicy developmentPolicy();
    // The address without its query and fragment (which may carry session tokens).
    static QString addressForLog(const QString& url);

    // Tests shorten the wait for an opening that never completes.
    void setConnectTimeoutMs(int ms) { connectTimeoutMs_ = ms; }

private:
    void finishConnect(bool ok, const QString& error);
    void dropSocket(bool abort);
    void onDisconnected();
    void onError();

    QString url_;
    MessageHandler onMessage_;
    UrlPolicy policy_;
    QPointer<QWebSocket> socket_;
    std::unique_ptr<QPromise<ConnectResult>> connectPromise_;
    QTimer connectTimer_;
    int connectTimeoutMs_ = kConnectTimeoutMs;
    bool isConnected_ = false;
    bool closed_ = false;
};

}  // namespace app
