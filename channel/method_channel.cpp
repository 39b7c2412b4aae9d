/*
 * Turns the messenger's byte messages into method calls and replies. invokeMethod encodes a call
 * with StandardCodec and sends it under the channel's name, and setMethodCallHandler installs a
 * byte handler that decodes each call and hands it, with a MethodResult wrapping the byte reply,
 * to the method handler. A MethodResult's shared State encodes the first answer and drops any
 * later one. invoke wraps invokeMethod in a promise that finishes with the decoded reply.
 */
#include "method_channel.h"

#include <QPromise>
#include <atomic>

namespace channel {

struct MethodResult::State {
    BinaryReply reply;
    std::atomic<bool> done{false};
    void answer(const MethodReply& r) {
        if (!done.exchange(true) && reply) reply(StandardCodec::encodeReply(r));
    }
    // Runs when the last MethodResult copy goes away, so a handler that returns without answering
    // and keeps no copy still sends "not implemented".
    ~State() { answer(MethodReply::notImplemented()); }
};

MethodResult::MethodResult(BinaryReply reply) : state_(std::make_shared<State>()) { state_->reply = std::move(reply); }

void MethodResult::success(Value value) const { state_->answer(MethodReply::success(std::move(value))); }

void MethodResult::error(const std::string& code, const std::string& message, Value details) const {
    state_->answer(MethodReply::error(code, message, std::move(details)));
}

void MethodResult::notImplemented() const { state_->answer(MethodReply::notImplemented()); }

bool MethodResult::answered() const { return state_->done.load(); }

MethodChannel::MethodChannel(MessengerEndpoint& endpoint, std::string name)
    : endpoint_(endpoint), name_(std::move(name)) {}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) {
    if (!handler) {
        endpoint_.setMessageHandler(name_, {});
        return;
    }
    endpoint_.setMessageHandler(name_, [handler = std::move(handler)](const Bytes& message, BinaryReply reply) {
        MethodResult result(std::move(reply));
        auto call = StandardCodec::decodeMethodCall(message);
        // An undecodable message is answered MALFORMED_CALL and never reaches the handler.
        if (!call) {
            result.error("MALFORMED_CALL", "The method call could not be decoded");
            return;
        }
        handler(*call, result);
    });
}

void MethodChannel::invokeMethod(const std::string& method, Value arguments,
                                 std::function<void(const MethodReply&)> onReply) {
    BinaryReply binaryReply;
    if (onReply)
        binaryReply = [onReply = std::move(onReply)](const Bytes& reply) {
            onReply(StandardCodec::decodeReply(reply));
        };
    endpoint_.send(name_, StandardCodec::encodeMethodCall({method, std::move(arguments)}), std::move(binaryReply));
}

QFuture<MethodReply> MethodChannel::invoke(const std::string& method, Value arguments) {
    // Held by the reply callback, so the promise lives until the reply arrives, after invoke has
    // returned the future.
    auto promise = std::make_shared<QPromise<MethodReply>>();
    promise->start();
    QFuture<MethodReply> future = promise->future();
    invokeMethod(method, std::move(arguments), [promise](const MethodReply& reply) {
        promise->addResult(reply);
        promise->finish();
    });
    return future;
}

}  // namespace channel
