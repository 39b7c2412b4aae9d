/*
 * Serves each recognition session over a local websocket. newSessionUrl records a one-use token
 * and picks the port by the current fault. onNewConnection takes the token and opens a Session in
 * sessions_, and startSession sends "started" and any injected message. Each good binary frame in
 * onBinary advances the session until sendResults sends partial, final and translated results. A
 * second, plain TCP listener plays the faults below the websocket layer, and stats_ and the last
 * session's frame records are shared by all of it for tests to read.
 */
#include "fake_recognition_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

#include "opus_records.h"

namespace testing_support {

// Per-connection progress, held by shared_ptr in sessions_ and keyed by its socket.
struct FakeRecognitionServer::Session {
    SessionKind kind = SessionKind::Transcribe;
    QString sessionId, contextId;
    int frames = 0;
    int sentence = 0;  // sentences finished
    int words = 0;     // words of the current sentence
    bool burstSent = false;
};

namespace {

// Words cycle by position in the sentence: word i of every sentence is kWords[i % 4].
const char* const kWords[] = {"今天", "我们", "讨论", "进度"};

// Times come in as milliseconds and go out in tens of milliseconds, so a word from 400 to 800 ms
// carries wb 40 and we 80.
QJsonObject word(const QString& w, const QString& wp, qint64 begin, qint64 end) {
    return {{"sc", 0.92}, {"w", w}, {"wp", wp}, {"rl", "0"}, {"wb", begin / 10}, {"wc", 0.0}, {"we", end / 10}};
}

}  // namespace

FakeRecognitionServer::FakeRecognitionServer(QObject* parent) : QObject(parent) {
    connect(&raw_, &QTcpServer::newConnection, this, &FakeRecognitionServer::onRawConnection);
}

FakeRecognitionServer::~FakeRecognitionServer() { stop(); }

bool FakeRecognitionServer::start(QString* error, quint16 port) {
    server_ = std::make_unique<QWebSocketServer>(QStringLiteral("fake-recognition"), QWebSocketServer::NonSecureMode);
    if (!server_->listen(QHostAddress::LocalHost, port)) {
        if (error) *error = server_->errorString();
        return false;
    }
    connect(server_.get(), &QWebSocketServer::newConnection, this, &FakeRecognitionServer::onNewConnection);
    if (!raw_.listen(QHostAddress::LocalHost, 0)) {
        if (error) *error = raw_.errorString();
        return false;
    }
    // The probe listens on a free port and closes it when it leaves scope, so refusedPort_ names a
    // port nothing answers on; it stays 0 if the probe cannot listen.
    QTcpServer probe;
    if (probe.listen(QHostAddress::LocalHost, 0)) refusedPort_ = probe.serverPort();
    return true;
}

void FakeRecognitionServer::stop() {
    // An abort reports the disconnection at once, which edits the table: take it first.
    const QList<QWebSocket*> open = sessions_.keys();
    // Clearing before the aborts also leaves the disconnected handler nothing to remove, so a stop
    // adds nothing to closedByClient and emits no sessionClosed.
    sessions_.clear();
    for (QWebSocket* socket : open) socket->abort();
    if (server_) server_->close();
    raw_.close();
}

bool FakeRecognitionServer::isListening() const { return server_ && server_->isListening(); }

QUrl FakeRecognitionServer::newSessionUrl(SessionKind kind) {
    // The token is stored even when the fault sends the address to another port, where it is never
    // taken.
    const QString token = QString::number(QRandomGenerator::global()->generate64(), 16);
    tokens_.insert(token, kind);
    quint16 port = server_ ? server_->serverPort() : 0;
    // The fault is read when the address is made, so a fault set later does not move addresses
    // already handed out.
    if (fault_ == Fault::RefuseConnection) port = refusedPort_;
    if (fault_ == Fault::NoHandshake || fault_ == Fault::Forbidden) port = raw_.serverPort();
    QUrl url;
    url.setScheme(QStringLiteral("ws"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port);
    url.setPath(QStringLiteral("/ast"));
    url.setQuery(QStringLiteral("session=") + token);
    return url;
}

void FakeRecognitionServer::onRawConnection() {
    while (QTcpSocket* socket = raw_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Under NoHandshake the socket is kept and never answered; the deleteLater above still
        // frees it once the client leaves.
        if (fault_ != Fault::Forbidden) continue;  // no handshake: read and never answer
        connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            // Answers only after the blank line that ends the upgrade request's headers.
            if (!socket->readAll().contains("\r\n\r\n")) return;
            socket->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
        });
    }
}

void FakeRecognitionServer::onNewConnection() {
    while (QWebSocket* socket = server_->nextPendingConnection()) {
        // Connected before the token check so refused sockets are freed too; only a socket still
        // in sessions_ counts as closed by the client.
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            if (sessions_.remove(socket)) {
                ++stats_.closedByClient;
                emit sessionClosed();
            }
            socket->deleteLater();
        });
        const QUrl url = socket->requestUrl();
        const QString token = QUrlQuery(url).queryItemValue(QStringLiteral("session"));
        // Both the path and an unused token must match, so a reused or made-up token is closed as
        // a policy violation.
        if (url.path() != QStringLiteral("/ast") || !tokens_.contains(token)) {
            ++stats_.refusedAddresses;
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("unknown session"));
            continue;
        }
        auto session = std::make_shared<Session>();
        session->kind = tokens_.take(token);  // an address opens one session
        sessions_.insert(socket, session);
        ++stats_.connections;
        // The last-session records restart here, so they follow the newest session even while
        // older ones stay open.
        lastSessionFrames_ = 0;
        firstFrameOfLastSession_.clear();
        connect(socket, &QWebSocket::binaryMessageReceived, this,
                [this, socket](const QByteArray& frame) { onBinary(socket, frame); });
        connect(socket, &QWebSocket::textMessageReceived, this, [this] { ++stats_.clientTextFrames; });
        startSession(socket, *session);
        emit sessionOpened();
    }
}

void FakeRecognitionServer::startSession(QWebSocket* socket, Session& session) {
    // The numbering is shared by all sessions: the first gets sess-1 and ctx-1.
    const int n = nextSession_++;
    session.sessionId = QStringLiteral("sess-%1").arg(n);
    session.contextId = QStringLiteral("ctx-%1").arg(n);
    QJsonObject started{{"action", "started"}, {"contextId", session.contextId}};
    if (fault_ != Fault::MissingSessionId) started["sessionId"] = session.sessionId;
    sendText(socket, QJsonDocument(started).toJson(QJsonDocument::Compact));
    // The session stays in sessions_, so the disconnection that follows goes through the handler
    // in onNewConnection and is counted in closedByClient.
    if (fault_ == Fault::CloseAfterStart) {
        socket->close();
        return;
    }
    injectAfterStart(socket, session);
}

// Runs right after "started", before any audio; faults with no message here send nothing.
void FakeRecognitionServer::injectAfterStart(QWebSocket* socket, Session& session) {
    switch (fault_) {
    case Fault::ErrorMessage:
        sendText(socket, R"({"action":"error","code":"10110","desc":"engine busy","sessionId":")" +
                             session.sessionId.toUtf8() + "\"}");
        break;
    case Fault::NonJson: sendText(socket, "result: {not json"); break;
    case Fault::JsonArray: sendText(socket, "[1,2,3]"); break;
    case Fault::NumbersOutOfRange:
        sendText(socket, R"({"action":"result","contextId":"c","sessionId":")" + session.sessionId.toUtf8() +
                             R"(","type":"transcript","result":{"bg":1e300,"ed":18446744073709551616,"type":0}})");
        break;
    case Fault::BinaryFrame: socket->sendBinaryMessage(QByteArray("\x00\x01\x02", 3)); break;
    case Fault::HugeMessage: sendText(socket, "\"" + QByteArray(1024 * 1024, 'x') + "\""); break;
    default: break;
    }
}

void FakeRecognitionServer::sendText(QWebSocket* socket, const QByteArray& json) {
    socket->sendTextMessage(QString::fromUtf8(json));
}

void FakeRecognitionServer::onBinary(QWebSocket* socket, const QByteArray& frame) {
    auto it = sessions_.find(socket);
    // Frames from a socket no longer in the table, after a reset or a stop, are ignored unchecked.
    if (it == sessions_.end()) return;
    Session& session = **it;
    QString why;
    // A bad frame is counted but advances neither the session's frames nor its results.
    if (!checkOpusRecord(frame, &why)) {
        ++stats_.badFrames;
        stats_.lastBadFrame = why;
        emit frameChecked(false);
        return;
    }
    ++stats_.goodFrames;
    ++session.frames;
    lastSessionFrames_ = session.frames;
    if (session.frames == 1) firstFrameOfLastSession_ = frame;
    emit frameChecked(true);
    if (fault_ == Fault::ResetMidStream && session.frames == kResetAfterFrames) {
        // Removed before the abort so the disconnection is not counted as a close by the client.
        sessions_.erase(it);
        socket->abort();
        return;
    }
    // Every tenth good frame, 400 ms of audio, adds one word.
    if (session.frames % kFramesPerWord == 0) sendResults(socket, session);
}

void FakeRecognitionServer::sendResults(QWebSocket* socket, Session& session) {
    // burstSent is set on the first result whatever the fault, so only a session whose first
    // result comes under ResultBurst gets the burst.
    const int repeat = fault_ == Fault::ResultBurst && !session.burstSent ? kBurstResults : 1;
    session.burstSent = true;
    ++session.words;
    const bool final = session.words == kWordsPerSentence;
    // Each sentence spans 4 words × 10 frames × 40 ms = 1600 ms: sentence 1 starts at 1600, and
    // its second word, reached at frame 60, ends at 2400.
    const qint64 sentenceStart = qint64(session.sentence) * kWordsPerSentence * kFramesPerWord * 40;
    const qint64 end = qint64(session.frames) * 40;
    QJsonArray ws;
    // A partial result repeats every word of the sentence so far, each 400 ms long from the
    // sentence start, so it grows by one word per call.
    for (int i = 0; i < session.words; ++i) {
        const qint64 b = sentenceStart + qint64(i) * kFramesPerWord * 40, e = b + kFramesPerWord * 40;
        ws.append(QJsonObject{
            {"cw", QJsonArray{word(QString::fromUtf8(kWords[i % 4]), "n", b, e)}}, {"wb", b / 10}, {"we", e / 10}});
    }
    if (final) {
        // Every third sentence ends its paragraph.
        const bool paragraphEnd = session.sentence % 3 == 2;
        // Sentences 2, 5, 8 and so on end with "g", the others with "p"; the stop mark has no
        // length and sits at the sentence end.
        ws.append(QJsonObject{{"cw", QJsonArray{word(QStringLiteral("。"), paragraphEnd ? "g" : "p", end, end)}},
                              {"wb", end / 10},
                              {"we", end / 10}});
    }
    // sn counts from one, so sentence 0 goes out as sn 1; type 0 marks a final result and 1 a
    // partial one.
    QJsonObject result{{"bg", sentenceStart},   {"ed", end}, {"ls", final}, {"sn", session.sentence + 1},
                       {"type", final ? 0 : 1}, {"ws", ws}};
    QJsonObject message{
        {"action", "result"}, {"contextId", session.contextId}, {"type", "transcript"}, {"result", result}};
    if (fault_ != Fault::MissingSessionId) message["sessionId"] = session.sessionId;
    const QByteArray text = QJsonDocument(message).toJson(QJsonDocument::Compact);
    for (int i = 0; i < repeat; ++i) sendText(socket, text);
    // Counts every copy of a burst, while finalResults counts the sentence once.
    stats_.resultsSent += repeat;
    if (!final) return;
    ++stats_.finalResults;
    // Only translation sessions get this, once per final result, with the same paragraph rule as
    // the stop mark.
    if (session.kind == SessionKind::Translation) {
        QJsonObject translated{{"bg", sentenceStart},
                               {"ed", end},
                               {"type", 0},
                               {"dst", QStringLiteral("Sentence %1.").arg(session.sentence + 1)},
                               {"src", QStringLiteral("句子")},
                               {"is_paragraph_end", session.sentence % 3 == 2 ? "1" : "0"}};
        QJsonObject m{
            {"action", "result"}, {"contextId", session.contextId}, {"type", "translate"}, {"result", translated}};
        if (fault_ != Fault::MissingSessionId) m["sessionId"] = session.sessionId;
        sendText(socket, QJsonDocument(m).toJson(QJsonDocument::Compact));
        ++stats_.resultsSent;
    }
    ++session.sentence;
    session.words = 0;
}

}  // namespace testing_support
