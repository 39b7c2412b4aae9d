#pragma once
// In-process messenger between the host and the library. Every message and every reply is
// delivered by a queued call on the thread of the context object (the GUI thread), so a sender
// never re-enters a handler and any thread may send.
#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "value.h"

namespace channel {

using BinaryReply = std::function<void(const Bytes& reply)>;
using BinaryHandler = std::function<void(const Bytes& message, BinaryReply reply)>;

class Messenger;

class MessengerEndpoint {
public:
    // Installs (or, with an empty handler, removes) the handler of a named channel on this side.
    void setMessageHandler(const std::string& channel, BinaryHandler handler);
    // Sends to the other side. The reply callback runs on the context thread; a channel without a
    // handler, or a handler that drops its reply, answers with an empty message.
    void send(const std::string& channel, Bytes message, BinaryReply onReply = {});

private:
    friend class Messenger;
    MessengerEndpoint(Messenger* owner) : owner_(owner) {}
    void deliver(const std::string& channel, const Bytes& message, BinaryReply reply);

    Messenger* owner_;
    MessengerEndpoint* peer_ = nullptr;
    std::map<std::string, BinaryHandler> handlers_;
};

class Messenger {
public:
    explicit Messenger(QObject* context);
    Messenger(const Messenger&) = delete;
    Messenger& operator=(const Messenger&) = delete;

    MessengerEndpoint& hostSide() { return host_; }
    MessengerEndpoint& appSide() { return app_; }
    QObject* context() const { return context_; }

private:
    friend class MessengerEndpoint;
    void post(std::function<void()> task);

    QPointer<QObject> context_;
    MessengerEndpoint host_{this};
    MessengerEndpoint app_{this};
    // Lets queued tasks notice that the messenger is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

public:
    ~Messenger() { *alive_ = false; }
};

}  // namespace channel
