#include "exchange_thread.h"

#include <QCoreApplication>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QThread>
#include <memory>
#include <utility>
#include <vector>

namespace account {
namespace {

// The thread, and on it the object that owns the network access (and through it every reply).
struct ExchangeHost {
    QThread thread;
    QObject* home = nullptr;
    QNetworkAccessManager* network = nullptr;  // made on the thread at its first exchange
};

ExchangeHost& exchangeHost() {
    static ExchangeHost* host = new ExchangeHost;  // lives for the process; its thread ends with the application
    return *host;
}

using Done = std::function<void(const ExchangeOutcome&)>;

// Callbacks whose outcome never reached their caller: the program ended first. They are kept, never
// run nor destroyed: destroying one would cancel its caller's future, whose continuations would then
// run against objects that are already gone. An exchange under way at the end simply never ends.
void keepUnrun(Done done) {
    static QMutex* mutex = new QMutex;
    static auto* kept = new std::vector<Done>;  // lives for the process
    const QMutexLocker lock(mutex);
    kept->push_back(std::move(done));
}

// One exchange's callback, handed to its caller once, or kept unrun.
struct PendingDone {
    explicit PendingDone(Done d) : done(std::move(d)) {}
    ~PendingDone() {
        if (done) keepUnrun(std::move(done));
    }
    Done done;
};

// Ends the thread: the network access and the replies under way are deleted on it, then it stops.
void stopExchangeThread() {
    ExchangeHost& host = exchangeHost();
    if (!host.home) return;
    QMetaObject::invokeMethod(
        host.home,
        [&host] {
            delete host.home;
            host.home = nullptr;
            host.network = nullptr;
        },
        Qt::BlockingQueuedConnection);
    host.thread.quit();
    host.thread.wait();
}

QObject* exchangeHome() {
    ExchangeHost& host = exchangeHost();
    if (host.home) return host.home;
    host.thread.setObjectName(QStringLiteral("service exchanges"));
    host.thread.start();
    host.home = new QObject;
    host.home->moveToThread(&host.thread);
    if (QCoreApplication* application = QCoreApplication::instance())
        QObject::connect(application, &QObject::destroyed, [] { stopExchangeThread(); });
    return host.home;
}

}  // namespace

void ExchangeThread::start(Send send, const ExchangeBounds& bounds, QObject* context,
                           std::function<void(const ExchangeOutcome&)> done) {
    QPointer<QObject> caller(context);
    auto pending = std::make_shared<PendingDone>(std::move(done));
    auto deliver = [caller, pending](const ExchangeOutcome& outcome) {
        if (!caller) return;
        QMetaObject::invokeMethod(
            caller.data(),
            [pending, outcome] {
                // Nothing is handed on once the application is ending: its objects are going.
                if (!pending->done || QCoreApplication::closingDown()) return;
                const Done done = std::exchange(pending->done, nullptr);
                done(outcome);
            },
            Qt::QueuedConnection);
    };
    QMetaObject::invokeMethod(
        exchangeHome(),
        [send = std::move(send), bounds, deliver] {
            ExchangeHost& host = exchangeHost();
            if (!host.network) host.network = new QNetworkAccessManager(host.home);
            QNetworkReply* reply = send(*host.network);
            if (!reply) {
                ExchangeOutcome outcome;
                outcome.kind = ExchangeOutcome::Kind::Connection;
                outcome.error = QStringLiteral("the request could not be made");
                return deliver(outcome);
            }
            watchReply(reply, bounds, deliver);
        },
        Qt::QueuedConnection);
}

}  // namespace account
