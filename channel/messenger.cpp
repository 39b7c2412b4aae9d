#include "messenger.h"

#include <QMetaObject>
#include <atomic>

namespace channel {
namespace {

// Calls the reply exactly once; a reply dropped without an answer answers empty.
struct ReplyOnce {
    BinaryReply reply;
    std::atomic<bool> done{false};
    void operator()(const Bytes& bytes) {
        if (!done.exchange(true) && reply) reply(bytes);
    }
    ~ReplyOnce() {
        if (!done.exchange(true) && reply) reply({});
    }
};

}  // namespace

Messenger::Messenger(QObject* context) : context_(context) {
    host_.peer_ = &app_;
    app_.peer_ = &host_;
}

void Messenger::post(std::function<void()> task) {
    QObject* ctx = context_.data();
    if (!ctx) return;
    std::weak_ptr<bool> alive = alive_;
    QMetaObject::invokeMethod(
        ctx,
        [alive, task = std::move(task)] {
            if (auto a = alive.lock(); a && *a) task();
        },
        Qt::QueuedConnection);
}

void MessengerEndpoint::setMessageHandler(const std::string& channel, BinaryHandler handler) {
    if (handler)
        handlers_[channel] = std::move(handler);
    else
        handlers_.erase(channel);
}

void MessengerEndpoint::send(const std::string& channel, Bytes message, BinaryReply onReply) {
    Messenger* owner = owner_;
    MessengerEndpoint* peer = peer_;
    // The reply travels back through the same queue, so the sender sees it in a later step.
    BinaryReply queuedReply;
    if (onReply) {
        queuedReply = [owner, onReply](const Bytes& reply) { owner->post([onReply, reply] { onReply(reply); }); };
    }
    owner->post(
        [peer, channel, message = std::move(message), queuedReply] { peer->deliver(channel, message, queuedReply); });
}

void MessengerEndpoint::deliver(const std::string& channel, const Bytes& message, BinaryReply reply) {
    auto once = std::make_shared<ReplyOnce>();
    once->reply = std::move(reply);
    auto it = handlers_.find(channel);
    if (it == handlers_.end()) {
        (*once)({});
        return;
    }
    BinaryHandler handler = it->second;  // a handler may replace itself while it runs
    handler(message, [once](const Bytes& bytes) { (*once)(bytes); });
}

}  // namespace channel
