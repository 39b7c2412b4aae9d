#pragma once
// Binary form of values, method calls and replies (the standard message codec layout:
// one type byte, little-endian numbers, doubles aligned to 8 bytes, compact sizes).
#include <optional>
#include <string>

#include "value.h"

namespace channel {

struct MethodCall {
    std::string method;
    Value arguments;
};

// What a method call came back with.
struct MethodReply {
    enum class Kind { Success, Error, NotImplemented };
    Kind kind = Kind::NotImplemented;
    Value value;  // the result on success, the details on error
    std::string errorCode;
    std::string errorMessage;

    bool ok() const { return kind == Kind::Success; }
    static MethodReply success(Value v) { return {Kind::Success, std::move(v), {}, {}}; }
    static MethodReply error(std::string code, std::string message, Value details = {}) {
        return {Kind::Error, std::move(details), std::move(code), std::move(message)};
    }
    static MethodReply notImplemented() { return {}; }
    // "CODE: message" for logs and start-up errors.
    std::string describe() const;
};

class StandardCodec {
public:
    static Bytes encode(const Value& value);
    static std::optional<Value> decode(const Bytes& bytes);

    static Bytes encodeMethodCall(const MethodCall& call);
    static std::optional<MethodCall> decodeMethodCall(const Bytes& bytes);

    // An empty message means "not implemented" (nobody handled the call).
    static Bytes encodeReply(const MethodReply& reply);
    static MethodReply decodeReply(const Bytes& bytes);
};

}  // namespace channel
