#pragma once
// Ports between worker threads and the event loop: a worker holds a SendPort (copyable,
// usable from any thread); the event loop's ReceivePort gets each message in a later step,
// in the order sent. Workers share no state with the event loop: they only send messages.
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <functional>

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

class ReceivePort : public QObject {
    Q_OBJECT
public:
    explicit ReceivePort(std::function<void(const QVariant&)> handler, QObject* parent = nullptr)
        : QObject(parent), handler_(std::move(handler)) {}

    SendPort sendPort() {
        QPointer<ReceivePort> self(this);
        return SendPort([self](QVariant message) {
            QMetaObject::invokeMethod(
                self.data(),
                [self, message] {
                    if (self && !self->closed_) self->handler_(message);
                },
                Qt::QueuedConnection);
        });
    }
    // Messages that arrive after close are dropped.
    void close() { closed_ = true; }

private:
    std::function<void(const QVariant&)> handler_;
    bool closed_ = false;
};

}  // namespace app
