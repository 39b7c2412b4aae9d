#pragma once
// A named channel of method calls over a messenger endpoint.
#include <QFuture>
#include <functional>
#include <memory>
#include <string>

#include "messenger.h"
#include "standard_codec.h"

namespace channel {

// The answer slot of one incoming call. Copies share the slot; the first answer wins, and a call
// that is never answered answers "not implemented".
class MethodResult {
public:
    explicit MethodResult(BinaryReply reply);
    void success(Value value = {}) const;
    void error(const std::string& code, const std::string& message, Value details = {}) const;
    void notImplemented() const;
    bool answered() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

using MethodCallHandler = std::function<void(const MethodCall& call, const MethodResult& result)>;

class MethodChannel {
public:
    MethodChannel(MessengerEndpoint& endpoint, std::string name);

    const std::string& name() const { return name_; }
    void setMethodCallHandler(MethodCallHandler handler);
    void invokeMethod(const std::string& method, Value arguments = {},
                      std::function<void(const MethodReply&)> onReply = {});
    // The same as a future; it always finishes with a reply value, never with an exception.
    QFuture<MethodReply> invoke(const std::string& method, Value arguments = {});

private:
    MessengerEndpoint& endpoint_;
    std::string name_;
};

}  // namespace channel
