#include "message_port.h"

#include <mutex>
#include <vector>

namespace app {

ReceivePort::ReceivePort(std::function<void(const QVariant&)> handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), mailbox_(std::make_shared<Mailbox>()) {
    mailbox_->relay = relayOfThisThread();
    mailbox_->port = this;
}

// Messages still on their way find the mailbox empty and are dropped.
ReceivePort::~ReceivePort() { mailbox_->port = nullptr; }

SendPort ReceivePort::sendPort() const {
    return SendPort([mailbox = mailbox_](QVariant message) {
        // The relay outlives every sender, so the post never meets a freed object; whether the
        // message is still wanted is decided on the port's thread when it comes up.
        QMetaObject::invokeMethod(
            mailbox->relay, [mailbox, message = std::move(message)] { deliver(*mailbox, message); },
            Qt::QueuedConnection);
    });
}

void ReceivePort::deliver(const Mailbox& mailbox, const QVariant& message) {
    ReceivePort* port = mailbox.port;
    if (port && !port->closed_) port->handler_(message);
}

QObject* ReceivePort::relayOfThisThread() {
    thread_local QObject* relay = nullptr;
    if (relay) return relay;
    relay = new QObject;
    relay->setObjectName(QStringLiteral("message port relay"));
    // Never deleted (a worker may post to it up to the end of the process); kept in a list so that
    // it stays reachable after its thread has ended.
    static std::mutex lock;
    static auto* relays = new std::vector<QObject*>;
    std::lock_guard guard(lock);
    relays->push_back(relay);
    return relay;
}

}  // namespace app
