// Exchange bounds: connecting is bounded tightly, a service that thinks is given the whole call.
#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include "lib_account_api/bounded_reply.h"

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
