#pragma once
// Ports between worker threads and the event loop: a worker holds a SendPort (copyable,
// usable from any thread); the event loop's ReceivePort gets each message in a later step,
// in the order sent. Workers share no state with the event loop: they only send messages.
//
// A worker may go on sending after its ReceivePort is gone (a run stopped, a screen closed). So a
// message is never posted to the port itself: it goes to its thread's relay, an object that is
// never deleted, and on that thread, in its turn, it reaches the port only when the port still
// exists and is open.
#include <QObject>
#include <QVariant>
#include <functional>
#include <memory>

namespace app {

class SendPort {
public:
    SendPort() = default;
    explicit SendPort(std::function<void(QVariant)> deliver) : deliver_(std::move(deliver)) {}
    void send(const QVariant& message) const {
        if (deliver_) deliver_(message);
    }
    bool valid() const { return bool(deliver_); }

private:
    std::function<void(QVariant)> deliver_;
};

// Lives on the thread that made it, which gets its messages.
class ReceivePort : public QObject {
    Q_OBJECT
public:
    explicit ReceivePort(std::function<void(const QVariant&)> handler, QObject* parent = nullptr);
    ~ReceivePort() override;

    SendPort sendPort() const;
    // Messages that arrive after close are dropped.
    void close() { closed_ = true; }

private:
    // What the port's senders share with it. `relay` is fixed; `port` is read and cleared on the
    // port's thread only.
    struct Mailbox {
        QObject* relay = nullptr;
        ReceivePort* port = nullptr;
    };
    // The relay of the calling thread, made on its first use.
    static QObject* relayOfThisThread();
    static void deliver(const Mailbox& mailbox, const QVariant& message);

    std::function<void(const QVariant&)> handler_;
    bool closed_ = false;
    std::shared_ptr<Mailbox> mailbox_;
};

}  // namespace app
