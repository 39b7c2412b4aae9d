#pragma once
// A stand-in for the real-time recognition service on 127.0.0.1. Each session address it hands
// out (ws://127.0.0.1:<port>/ast?session=...) opens one session: the server sends "started",
// checks every binary frame (a 2-byte big-endian length and one Opus packet of 640 samples at
// 16 kHz), and answers by the audio it received: a growing partial result every 400 ms of
// audio, a final one every 1.6 s, and for a translation session the translated text after each
// final result. One fault at a time can be set. Meant to be hosted by tests and by the local
// service stand-in program alike.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <memory>

class QWebSocket;
class QWebSocketServer;

namespace testing_support {

class FakeRecognitionServer : public QObject {
    Q_OBJECT
public:
    enum class SessionKind { Transcribe, Translation };
    enum class Fault {
        None,
        RefuseConnection,   // the address's port accepts nothing
        NoHandshake,        // the connection is accepted and never answered
        Forbidden,          // the upgrade is answered with 403
        CloseAfterStart,    // "started", then a close
        ResetMidStream,     // the connection is reset after kResetAfterFrames frames
        ErrorMessage,       // an "error" message after "started"
        NonJson,            // a text frame that is not JSON
        JsonArray,          // a JSON array
        MissingSessionId,   // "started" and results without "sessionId"
        NumbersOutOfRange,  // a result whose numbers fit no integer
        BinaryFrame,        // a binary frame from the server
        HugeMessage,        // a 1 MB text message
        ResultBurst,        // kBurstResults results at once at the first result
    };
    Q_ENUM(Fault)

    static constexpr int kFramesPerWord = 10;  // 400 ms of 40 ms records
    static constexpr int kWordsPerSentence = 4;
    static constexpr int kResetAfterFrames = 20;
    static constexpr int kBurstResults = 500;

    struct Stats {
        int connections = 0;  // websocket sessions opened
        int goodFrames = 0;
        int badFrames = 0;
        int clientTextFrames = 0;  // the client sends audio only
        int resultsSent = 0;
        int finalResults = 0;
        int refusedAddresses = 0;  // unknown path or session
        int closedByClient = 0;
        QString lastBadFrame;
    };

    explicit FakeRecognitionServer(QObject* parent = nullptr);
    ~FakeRecognitionServer() override;

    bool start(QString* error, quint16 port = 0);
    void stop();
    bool isListening() const;

    // A new session's address (its query carries a session token, as the real one does).
    QUrl newSessionUrl(SessionKind kind);
    void setFault(Fault fault) { fault_ = fault; }
    Fault fault() const { return fault_; }
    const Stats& stats() const { return stats_; }
    // Frames received in the session opened last.
    int framesInLastSession() const { return lastSessionFrames_; }
    // The first good frame of the session opened last; empty before one arrived.
    const QByteArray& firstFrameOfLastSession() const { return firstFrameOfLastSession_; }

signals:
    void frameChecked(bool good);
    void sessionOpened();
    void sessionClosed();

private:
    struct Session;
    void onNewConnection();
    void onRawConnection();
    void startSession(QWebSocket* socket, Session& session);
    void onBinary(QWebSocket* socket, const QByteArray& frame);
    void sendResults(QWebSocket* socket, Session& session);
    void sendText(QWebSocket* socket, const QByteArray& json);
    void injectAfterStart(QWebSocket* socket, Session& session);

    std::unique_ptr<QWebSocketServer> server_;
    QTcpServer raw_;           // for the faults below the websocket layer
    quint16 refusedPort_ = 0;  // a port that was free a moment ago
    Fault fault_ = Fault::None;
    Stats stats_;
    QHash<QString, SessionKind> tokens_;  // handed out, not yet used
    QHash<QWebSocket*, std::shared_ptr<Session>> sessions_;
    int nextSession_ = 1;
    int lastSessionFrames_ = 0;
    QByteArray firstFrameOfLastSession_;
};

}  // namespace testing_support
