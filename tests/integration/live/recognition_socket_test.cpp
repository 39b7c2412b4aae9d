// The recognition socket against the recognition stand-in on loopback: a session's results paced
// by the audio sent, the opening rules and the stand-in's faults.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QPromise>
#include <QSignalSpy>

#include "application_log.h"
#include "fake_recognition_server.h"
#include "models/cbb/ast_message.h"
#include "models/cbb/ast_segment_util.h"
#include "opus_records.h"
#include "services/audio/recognition_connection.h"
#include "temp_home.h"
#include "utils/file_util.h"
#include "utils/log_util.h"
#include "utils/websocket_util.h"

using namespace app;
using testing_support::FakeRecognitionServer;
using testing_support::waitUntil;
using Fault = FakeRecognitionServer::Fault;
using Kind = FakeRecognitionServer::SessionKind;

namespace {

struct Recognition : ::testing::Test {
    FakeRecognitionServer server;
    QList<AstMessage> messages;
    std::unique_ptr<WebSocketUtil> client;

    void SetUp() override {
        QString error;
        ASSERT_TRUE(server.start(&error)) << error.toStdString();
    }
    // Replaces any earlier client and wires the new one's frame callback into messages; timeoutMs
    // bounds the opening, defaulting to WebSocketUtil::kConnectTimeoutMs.
    WebSocketUtil& makeClient(const QString& url, int timeoutMs = WebSocketUtil::kConnectTimeoutMs) {
        client = std::make_unique<WebSocketUtil>(
            url,
            [this](const QByteArray& data, bool isText) { messages.append(AstMessage::parse(data, isText, true)); },
            WebSocketUtil::developmentPolicy());
        client->setConnectTimeoutMs(timeoutMs);
        return *client;
    }
    // Opens the current client and waits, with waitUntil's default bound, for the connect future
    // before reading its result.
    WebSocketUtil::ConnectResult connectTo(const QString& url, int timeoutMs = WebSocketUtil::kConnectTimeoutMs) {
        auto future = makeClient(url, timeoutMs).connect();
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
        return future.result();
    }
    // Hands the records to the current client one by one in their order, so makeClient or
    // connectTo must have run first.
    void send(const QList<QByteArray>& records) {
        for (const QByteArray& r : records) client->sendOpus(r);
    }
    int count(AstMessage::Kind kind) const {
        return int(
            std::count_if(messages.begin(), messages.end(), [kind](const AstMessage& m) { return m.kind == kind; }));
    }
    // Rebuilds the transcript from the "transcript" result frames alone, in arrival order, folding
    // each into the list through AstSegmentUtil with language "cn"; translate results are left
    // out.
    QList<Segment> savedTranscript() const {
        QList<Segment> list;
        for (const AstMessage& m : messages)
            if (m.kind == AstMessage::Kind::Result && m.response.type == "transcript")
                AstSegmentUtil::addSavedSegment(list, AstSegmentUtil::savedTranscriptSegment(m.response.result, "cn"));
        return list;
    }
};

}  // namespace

TEST_F(Recognition, ResultsFollowTheAudioSent) {
    ASSERT_TRUE(connectTo(server.newSessionUrl(Kind::Translation).toString()).ok);
    EXPECT_TRUE(client->isConnected());
    send(testing_support::opusRecords(4.0));  // 100 records: 10 words, 2 sentences
    ASSERT_TRUE(waitUntil([&] { return server.stats().goodFrames == 100 && count(AstMessage::Kind::Result) >= 12; }));
    EXPECT_EQ(server.stats().badFrames, 0) << server.stats().lastBadFrame.toStdString();
    ASSERT_GE(messages.size(), 1);
    EXPECT_EQ(messages.first().kind, AstMessage::Kind::Started);
    EXPECT_EQ(server.stats().finalResults, 2);

    QList<Segment> saved = savedTranscript();
    ASSERT_EQ(saved.size(), 3);  // two sentences and the growing third
    EXPECT_EQ(saved[0].insert, "今天我们讨论进度。");
    EXPECT_TRUE(saved[0].attributes.isFinal);
    EXPECT_FALSE(saved[2].attributes.isFinal);
    EXPECT_EQ(saved[2].insert, "今天我们");
    // Two translated responses, one for each of the two final sentences counted above.
    int translated = int(std::count_if(messages.begin(), messages.end(),
                                       [](const AstMessage& m) { return m.response.type == "translate"; }));
    EXPECT_EQ(translated, 2);

    // More audio, more sentences.
    send(testing_support::opusRecords(4.8));
    ASSERT_TRUE(waitUntil([&] { return server.stats().finalResults == 5; }));
    client->close();
    EXPECT_FALSE(client->isConnected());
    ASSERT_TRUE(waitUntil([&] { return server.stats().closedByClient == 1; }));
}

TEST_F(Recognition, FailedOpeningsAreValuesAndLeaveTheClientDisconnected) {
    struct Row {
        const char* name;
        Fault fault;
        QString url;  // empty: the stand-in's next address
    } rows[] = {
        {"no address", Fault::None, "-"},
        {"malformed", Fault::None, "ws://"},
        {"refused", Fault::RefuseConnection, ""},
        {"no handshake", Fault::NoHandshake, ""},
        {"403", Fault::Forbidden, ""},
        {"plain ws to another host", Fault::None, "ws://192.0.2.1/ast"},
        {"unknown session", Fault::None, "bad-session"},
    };
    for (const Row& row : rows) {
        server.setFault(row.fault);
        QString url = row.url.isEmpty() ? server.newSessionUrl(Kind::Transcribe).toString() : row.url;
        if (row.url == "-") url = "";
        if (row.url == "bad-session")
            url = "ws://127.0.0.1:" + QString::number(server.newSessionUrl(Kind::Transcribe).port()) + "/ast?session=x";
        WebSocketUtil::ConnectResult r = connectTo(url, 300);  // short: one address never answers
        if (row.url == "bad-session") {
            // The upgrade succeeds; the stand-in closes the unknown session at once.
            ASSERT_TRUE(waitUntil([&] { return !client->isConnected() && server.stats().refusedAddresses == 1; }))
                << row.name;
            continue;
        }
        EXPECT_FALSE(r.ok) << row.name;
        EXPECT_FALSE(r.error.isEmpty()) << row.name;
        EXPECT_FALSE(client->isConnected()) << row.name;
        EXPECT_FALSE(client->isConnecting()) << row.name;
        client->sendOpus(testing_support::opusRecords(0.04).first());  // dropped
    }
    EXPECT_EQ(server.stats().goodFrames, 0);
    EXPECT_EQ(server.stats().connections, 0);

    // A release build takes wss:// only.
    WebSocketUtil release(server.newSessionUrl(Kind::Transcribe).toString(), {});
    auto refused = release.connect();
    ASSERT_TRUE(refused.isFinished());
    EXPECT_FALSE(refused.result().ok);
}

TEST_F(Recognition, OneOpeningAtATimeAndACloseWhileOpeningEndsTheClient) {
    // The silent handshake and a 60 s bound keep the first opening pending, so the second connect
    // and the close both land mid-opening.
    server.setFault(Fault::NoHandshake);
    makeClient(server.newSessionUrl(Kind::Transcribe).toString()).setConnectTimeoutMs(60000);
    auto first = client->connect();
    EXPECT_TRUE(client->isConnecting());
    auto second = client->connect();
    EXPECT_TRUE(second.isFinished());  // nothing new opened
    // Closing while opening finishes the first opening at once, as a failure.
    client->close();
    ASSERT_TRUE(first.isFinished());
    EXPECT_FALSE(first.result().ok);
    EXPECT_FALSE(client->isConnecting());
    EXPECT_FALSE(client->isConnected());
    auto again = client->connect();
    ASSERT_TRUE(again.isFinished());
    EXPECT_FALSE(again.result().ok);  // a closed client never opens again
}

TEST_F(Recognition, ServerFaultsEndOrSpoilOnlyTheirOwnFrames) {
    using K = AstMessage::Kind;
    constexpr int kBurst = FakeRecognitionServer::kBurstResults;
    // Each row gives the fault, whether the connection survives it, and how many frames of each
    // kind the client should parse.
    struct Row {
        Fault fault;
        bool staysConnected;
        int started, results, parseErrors, errors;  // frames read of each kind
    } rows[] = {
        {Fault::CloseAfterStart, false, 1, 0, 0, 0}, {Fault::ResetMidStream, false, 1, 2, 0, 0},
        {Fault::HugeMessage, false, 1, 0, 0, 0},     {Fault::ErrorMessage, true, 1, 3, 0, 1},
        {Fault::NonJson, true, 1, 3, 1, 0},          {Fault::JsonArray, true, 1, 3, 1, 0},
        {Fault::MissingSessionId, true, 0, 0, 4, 0}, {Fault::NumbersOutOfRange, true, 1, 3, 1, 0},
        {Fault::BinaryFrame, true, 1, 3, 1, 0},      {Fault::ResultBurst, true, 1, kBurst + 2, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(QMetaEnum::fromType<Fault>().valueToKey(int(row.fault)));
        messages.clear();
        server.setFault(row.fault);
        ASSERT_TRUE(connectTo(server.newSessionUrl(Kind::Transcribe).toString()).ok);
        // 1.2 s at 40 ms per record is 30 records.
        send(testing_support::opusRecords(1.2));  // 30 records: three results when all goes well
        if (row.staysConnected) {
            // A surviving row waits for the sum of its expected frames; ErrorMessage, for example,
            // waits for 1 + 3 + 0 + 1 = 5.
            const int frames = row.started + row.results + row.parseErrors + row.errors;
            ASSERT_TRUE(waitUntil([&] { return messages.size() >= frames; }));
            EXPECT_TRUE(client->isConnected());
        } else {
            ASSERT_TRUE(waitUntil([&] { return !client->isConnected(); }));
            client->sendOpus(testing_support::opusRecords(0.04).first());  // dropped, no crash
            // Lets any events still queued from the dropped connection run before the counts are
            // read.
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(count(K::Started), row.started);
        EXPECT_EQ(count(K::Error), row.errors);
        EXPECT_EQ(count(K::ParseError), row.parseErrors);
        if (row.staysConnected)
            EXPECT_EQ(count(K::Result), row.results);
        else
            EXPECT_LE(count(K::Result), row.results);
        client->close();
    }
    EXPECT_EQ(server.stats().badFrames, 0);
}

TEST(WebSocketAddress, TheLoggedAddressHasNoQuery) {
    // User info, query and fragment are stripped; scheme, host, port and path are kept.
    EXPECT_EQ(WebSocketUtil::addressForLog("wss://user:pw@ast.example.com:8443/v1/ws?token=secret&sid=1#x"),
              "wss://ast.example.com:8443/v1/ws");
}

// A controller's openings: one at a time, the address kept out of the log, nothing opened for an
// address that arrives after a close.
TEST_F(Recognition, OneOpeningAtATimePerController) {
    // Turns the application log on so the connection's lines land in today's log file, which is
    // read at the end.
    testing_support::turnOnApplicationLog();
    int requests = 0;
    QPromise<QString> pending;
    // Counts each request for an address and hands back the future of a fresh, still-pending
    // promise, replacing the last one; the test settles it by hand.
    auto askLater = [&] {
        ++requests;
        pending = QPromise<QString>();
        pending.start();
        return pending.future();
    };
    RecognitionConnection connection(
        "recordTranscribe", WebSocketUtil::developmentPolicy(),
        [this](const QByteArray& d, bool t) { messages.append(AstMessage::parse(d, t, true)); });
    QSignalSpy failures(&connection, &RecognitionConnection::openFailed);
    connection.open(askLater);
    EXPECT_TRUE(connection.isOpening());
    auto skipped = connection.open(askLater);  // still asking: skipped
    EXPECT_TRUE(skipped.isFinished());
    EXPECT_EQ(requests, 1);

    // Closed while asking: the late address opens nothing.
    connection.close();
    // The address arrives only after the close, so the check that follows shows it opened no
    // client.
    pending.addResult(server.newSessionUrl(Kind::Transcribe).toString());
    pending.finish();
    QCoreApplication::processEvents();
    EXPECT_EQ(connection.client(), nullptr);
    EXPECT_EQ(failures.count(), 0);  // a close is no failure

    // A ready address: the opening goes straight on to connecting.
    auto opened =
        connection.open([&] { return QtFuture::makeReadyFuture(server.newSessionUrl(Kind::Transcribe).toString()); });
    ASSERT_TRUE(waitUntil([&] { return opened.isFinished(); }));
    ASSERT_TRUE(opened.result().ok) << opened.result().error.toStdString();
    EXPECT_TRUE(connection.isConnected());
    connection.open(askLater);  // connected: skipped
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(failures.count(), 0);
    // sendOpus takes the record and its time in the recording, in ms.
    connection.sendOpus(testing_support::opusRecords(0.4).first(), 0);
    ASSERT_TRUE(waitUntil([&] { return server.stats().goodFrames == 1; }));
    EXPECT_EQ(server.stats().connections, 1);
    connection.close();

    // Flushing first makes sure every line is in the file, which is named after today's date.
    LogUtil::flush();
    QFile log(
        QDir(FileUtil::getApplicationLogPath()).filePath(FileLogOutputBuffered::fileNameFor(QDate::currentDate())));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains("recordTranscribe: WebSocket already connected or connecting, skip."));
    // The logged address ends at the path, with no query, and the line ends in "\r\n".
    EXPECT_TRUE(text.contains(QString("recordTranscribe: get websocket url success. url: ws://127.0.0.1:%1/ast\r\n")
                                  .arg(server.newSessionUrl(Kind::Transcribe).port())));
    EXPECT_FALSE(text.contains("session="));  // the session token stays out of the log
    // Disposes of and resets the log so later tests start without it.
    LogUtil::dispose();
    LogUtil::resetForTest();
}

// Records given while a session opens are not lost: the newest 10 s reach the session first and
// in order; a failed opening drops them.
TEST_F(Recognition, RecordsGivenWhileOpeningReachTheSessionFirst) {
    // A started but unsettled promise keeps the connection opening while all the records are
    // given.
    QPromise<QString> address;
    address.start();
    RecognitionConnection connection("recordTranscribe", WebSocketUtil::developmentPolicy(),
                                     [](const QByteArray&, bool) {});
    connection.open([&] { return address.future(); });
    const QList<QByteArray> records = testing_support::opusRecords(12.0);  // 300 records
    const qsizetype kept = RecognitionConnection::kMaxPendingRecords;
    // 300 records stamped 0 to 11960 ms; only the newest kMaxPendingRecords stay pending, the
    // oldest going first.
    for (qsizetype i = 0; i < records.size(); ++i) connection.sendOpus(records[i], i * 40);
    EXPECT_EQ(connection.pendingRecords(), kept);
    address.addResult(server.newSessionUrl(Kind::Transcribe).toString());
    address.finish();
    ASSERT_TRUE(waitUntil([&] { return connection.isConnected(); }));
    connection.sendOpus(records.last(), records.size() * 40);
    ASSERT_TRUE(waitUntil([&] { return server.framesInLastSession() == kept + 1; }));
    // The oldest kept record goes first; with 250 kept (10 s of 40 ms records), that is
    // records[50], and sessionStartMs is then 50 × 40 = 2000.
    EXPECT_EQ(server.firstFrameOfLastSession(), records[records.size() - kept]);
    // The session's times start where its first record sits in the recording.
    EXPECT_EQ(connection.sessionStartMs(), (records.size() - kept) * 40);
    EXPECT_EQ(connection.pendingRecords(), 0);
    EXPECT_EQ(server.stats().badFrames, 0);
    connection.close();

    // No address: the opening fails, says so once, and what it kept goes.
    QSignalSpy failures(&connection, &RecognitionConnection::openFailed);
    // An empty address fails the opening, and openFailed fires once with "no address".
    auto failed = connection.open([] { return QtFuture::makeReadyFuture(QString()); });
    // A record given during the failing opening goes with it rather than waiting for a later
    // session.
    connection.sendOpus(records.first(), 0);
    ASSERT_TRUE(waitUntil([&] { return failed.isFinished(); }));
    EXPECT_FALSE(failed.result().ok);
    ASSERT_EQ(failures.count(), 1);
    EXPECT_EQ(failures.first().first().toString(), "no address");
    EXPECT_EQ(connection.pendingRecords(), 0);
    connection.sendOpus(records.first(), 0);  // no session to go to
    EXPECT_EQ(connection.pendingRecords(), 0);
}
