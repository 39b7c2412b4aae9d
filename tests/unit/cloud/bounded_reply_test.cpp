// Exchange bounds: connecting is bounded tightly, a service that thinks is given the whole call;
// exchanges run on a thread of their own.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include "lib_account_api/bounded_reply.h"
#include "lib_account_api/exchange_thread.h"
#include "loaded_machine.h"

using account::ExchangeOutcome;

namespace {
// Answers every request after `delayMs`, or never when the delay is negative.
class SlowServer : public QTcpServer {
public:
    explicit SlowServer(int delayMs) : delayMs_(delayMs) {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                if (delayMs_ < 0) continue;
                QTimer::singleShot(delayMs_, s, [s] {
                    s->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
                    s->disconnectFromHost();
                });
            }
        });
    }

private:
    int delayMs_;
};
}  // namespace

TEST(BoundedReply, ConnectBoundDoesNotCutAServiceThatThinks) {
    struct Case {
        const char* name;
        int answerAfterMs;
        ExchangeOutcome::Kind kind;
        const char* error;
    };
    const Case cases[] = {
        {"answer after three connect bounds", 1500, ExchangeOutcome::Kind::Reply, ""},
        {"no answer: the overall bound ends it", -1, ExchangeOutcome::Kind::Timeout, "no complete answer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SlowServer server(c.answerAfterMs);
        QNetworkAccessManager network;
        QNetworkReply* reply =
            network.get(QNetworkRequest(QUrl(QString("http://127.0.0.1:%1/x").arg(server.serverPort()))));
        bool done = false;
        ExchangeOutcome outcome;
        account::watchReply(reply, {500, 3000, 1024}, [&](const ExchangeOutcome& o) {
            outcome = o;
            done = true;
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
        EXPECT_EQ(outcome.kind, c.kind) << outcome.error.toStdString();
        EXPECT_TRUE(outcome.error.contains(c.error)) << outcome.error.toStdString();
        if (c.kind == ExchangeOutcome::Kind::Reply) EXPECT_EQ(outcome.body, "ok");
    }
}

namespace {
// Answers every request with `bytes` of body, written in 64 KiB pieces.
class LargeBodyServer : public QTcpServer {
public:
    explicit LargeBodyServer(qsizetype bytes) : body_(bytes, 'b') {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    if (!s->readAll().contains("\r\n\r\n")) return;
                    s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body_.size()) +
                             "\r\nConnection: close\r\n\r\n");
                    for (qsizetype at = 0; at < body_.size(); at += 64 * 1024) s->write(body_.mid(at, 64 * 1024));
                    s->disconnectFromHost();
                });
            }
        });
    }
    QUrl url() const { return QUrl(QString("http://127.0.0.1:%1/x").arg(serverPort())); }

private:
    QByteArray body_;
};
}  // namespace

// The request is made and its reply received on the exchange thread, never on the caller's; the
// caller gets the whole body on its own thread, and nothing once its context is gone.
TEST(ExchangeThread, RepliesArriveOffTheCallersThreadAndComeBackWhole) {
    const qsizetype bytes = 8 * 1024 * 1024;
    LargeBodyServer server(bytes);
    QThread* sentOn = nullptr;
    QThread* doneOn = nullptr;
    ExchangeOutcome outcome;
    QObject context;
    account::ExchangeThread::start(
        [&sentOn, url = server.url()](QNetworkAccessManager& network) {
            sentOn = QThread::currentThread();
            return network.get(QNetworkRequest(url));
        },
        {5000, 20000, 16 * 1024 * 1024}, &context,
        [&](const ExchangeOutcome& o) {
            doneOn = QThread::currentThread();
            outcome = o;
        });
    ASSERT_TRUE(QTest::qWaitFor([&] { return doneOn != nullptr; }, 20000));
    EXPECT_NE(sentOn, QThread::currentThread());
    EXPECT_EQ(doneOn, QThread::currentThread());
    EXPECT_EQ(outcome.kind, ExchangeOutcome::Kind::Reply) << outcome.error.toStdString();
    EXPECT_EQ(outcome.body, QByteArray(bytes, 'b'));

    int calls = 0;
    {
        QObject gone;
        account::ExchangeThread::start(
            [url = server.url()](QNetworkAccessManager& network) { return network.get(QNetworkRequest(url)); },
            {5000, 20000, 16 * 1024 * 1024}, &gone, [&](const ExchangeOutcome&) { ++calls; });
    }
    // A request that cannot be made ends as a failed exchange. Made on the exchange thread, it also
    // says whether the gone caller's reply is still under way there: once it is not, its outcome
    // was handed on (or dropped) before this one's, which reaches this thread after anything sent
    // before it.
    const auto failedExchange = [&context](int* repliesUnderWay) {
        ExchangeOutcome failed;
        bool ended = false;
        account::ExchangeThread::start(
            [repliesUnderWay](QNetworkAccessManager& network) {
                *repliesUnderWay = int(network.findChildren<QNetworkReply*>().size());
                return nullptr;
            },
            {}, &context,
            [&](const ExchangeOutcome& o) {
                failed = o;
                ended = true;
            });
        EXPECT_TRUE(QTest::qWaitFor([&] { return ended; }, testing_support::kLoadedMachineWaitMs));
        return failed;
    };
    int underWay = 0;
    EXPECT_EQ(failedExchange(&underWay).kind, ExchangeOutcome::Kind::Connection);
    const QDeadlineTimer deadline(testing_support::kLoadedMachineWaitMs);
    while (underWay > 0 && !deadline.hasExpired()) failedExchange(&underWay);
    ASSERT_EQ(underWay, 0) << "the gone caller's 8 MiB reply never ended";
    EXPECT_EQ(calls, 0);
}
