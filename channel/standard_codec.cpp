/*
 * Encodes Values as tagged bytes and decodes them back: each value is one tag byte and then its
 * payload, sizes take a variable-length form, and doubles are aligned to 8 bytes from the start of
 * the buffer. Writer appends to a byte vector. Reader walks a referenced buffer with a position
 * and a failed flag that, once set, stays set, so after the first short read every later read
 * yields zero and callers check the flag once at the end. A method call is two values back to
 * back; a reply is a status byte and its values, or no bytes at all for not implemented.
 */
#include "standard_codec.h"

#include <cstring>

namespace channel {
namespace {

// These numbers are what goes on the wire; a tag byte not listed here, such as 5, makes a Reader
// fail.
enum Tag : uint8_t {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt32 = 3,
    kInt64 = 4,
    kFloat64 = 6,
    kString = 7,
    kUint8List = 8,
    kList = 12,
    kMap = 13,
};

// Decoding fails at more than 64 nested lists or maps instead of recursing further; the Writer has
// no such limit.
constexpr int kMaxDepth = 64;

class Writer {
public:
    Bytes out;
    void byte(uint8_t b) { out.push_back(b); }
    // Copies the value's bytes in host order, with no alignment of its own.
    template <typename T> void raw(T v) {
        uint8_t buf[sizeof(T)];
        std::memcpy(buf, &v, sizeof(T));
        out.insert(out.end(), buf, buf + sizeof(T));
    }
    // For example, 10 is the single byte 10, 300 is 254 and then two bytes, and 70000 is 255 and
    // then four bytes; 253 is the largest one-byte size.
    void size(size_t n) {
        if (n < 254) {
            byte(uint8_t(n));
        } else if (n <= 0xffff) {
            byte(254);
            raw(uint16_t(n));
        } else {
            byte(255);
            raw(uint32_t(n));
        }
    }
    // Padding counts from the start of this buffer, so a Reader can skip the same bytes using its
    // own position: a tag written at offset 2 leaves 3 bytes, and 5 zero bytes bring it to 8.
    void align(size_t a) {
        while (out.size() % a) byte(0);
    }
    void value(const Value& v) {
        switch (v.type()) {
        case Value::Type::Null: byte(kNull); break;
        case Value::Type::Bool: byte(v.asBool() ? kTrue : kFalse); break;
        case Value::Type::Int: {
            int64_t i = v.asInt();
            // Values that fit in 32 bits take 5 bytes instead of 9; the Reader widens both forms
            // back to int64_t, so the Value read is the same.
            if (i >= INT32_MIN && i <= INT32_MAX) {
                byte(kInt32);
                raw(int32_t(i));
            } else {
                byte(kInt64);
                raw(i);
            }
            break;
        }
        case Value::Type::Double:
            byte(kFloat64);
            align(8);
            raw(v.asDouble());
            break;
        case Value::Type::String:
            byte(kString);
            size(v.asString().size());
            out.insert(out.end(), v.asString().begin(), v.asString().end());
            break;
        case Value::Type::Bytes:
            byte(kUint8List);
            size(v.asBytes().size());
            out.insert(out.end(), v.asBytes().begin(), v.asBytes().end());
            break;
        case Value::Type::List:
            byte(kList);
            size(v.asList().size());
            for (const auto& e : v.asList()) value(e);
            break;
        case Value::Type::Map:
            byte(kMap);
            size(v.asMap().size());
            // The count is the number of pairs, then each key and its value follow in the map's
            // own order.
            for (const auto& [k, e] : v.asMap()) {
                value(k);
                value(e);
            }
            break;
        }
    }
};

class Reader {
public:
    explicit Reader(const Bytes& b) : in(b) {}
    const Bytes& in;
    size_t pos = 0;
    bool failed = false;

    bool atEnd() const { return pos == in.size(); }
    // Compares the bytes left with n instead of computing pos + n, so a huge size cannot wrap
    // around; a failed read stays failed.
    bool need(size_t n) {
        if (failed || in.size() - pos < n) failed = true;
        return !failed;
    }
    // After a failure this returns 0, which value() reads as kNull, so a broken buffer gives empty
    // values until the flag is checked.
    uint8_t byte() { return need(1) ? in[pos++] : 0; }
    template <typename T> T raw() {
        T v{};
        if (need(sizeof(T))) {
            std::memcpy(&v, in.data() + pos, sizeof(T));
            pos += sizeof(T);
        }
        return v;
    }
    size_t size() {
        uint8_t b = byte();
        if (b < 254) return b;
        if (b == 254) return raw<uint16_t>();
        return raw<uint32_t>();
    }
    void align(size_t a) {
        size_t mod = pos % a;
        // Skips the padding a Writer put in, and fails when the buffer ends inside it.
        if (mod) need(a - mod) ? void(pos += a - mod) : void();
    }
    Value value(int depth = 0) {
        if (depth > kMaxDepth) {
            failed = true;
            return {};
        }
        switch (byte()) {
        case kNull: return {};
        case kTrue: return true;
        case kFalse: return false;
        case kInt32: return int64_t(raw<int32_t>());
        case kInt64: return raw<int64_t>();
        case kFloat64: align(8); return raw<double>();
        case kString: {
            size_t n = size();
            if (!need(n)) return {};
            std::string s(reinterpret_cast<const char*>(in.data() + pos), n);
            pos += n;
            return s;
        }
        case kUint8List: {
            size_t n = size();
            if (!need(n)) return {};
            Bytes b(in.begin() + long(pos), in.begin() + long(pos + n));
            pos += n;
            return b;
        }
        case kList: {
            size_t n = size();
            ValueList list;
            // Stopping at the first failure bounds the work when a count of up to 2^32 - 1 arrives
            // with too few bytes behind it.
            for (size_t i = 0; i < n && !failed; ++i) list.push_back(value(depth + 1));
            return list;
        }
        case kMap: {
            size_t n = size();
            ValueMap map;
            for (size_t i = 0; i < n && !failed; ++i) {
                Value k = value(depth + 1);
                Value v = value(depth + 1);
                // Pairs are appended in the order read, so duplicate keys stay as they came.
                map.emplace_back(std::move(k), std::move(v));
            }
            return map;
        }
        default: failed = true; return {};
        }
    }
};

}  // namespace

std::string MethodReply::describe() const {
    switch (kind) {
    case Kind::Success: return "success";
    case Kind::NotImplemented: return "not implemented";
    case Kind::Error: return errorCode + ": " + errorMessage;
    }
    return {};
}

Bytes StandardCodec::encode(const Value& value) {
    Writer w;
    w.value(value);
    return std::move(w.out);
}

std::optional<Value> StandardCodec::decode(const Bytes& bytes) {
    Reader r(bytes);
    Value v = r.value();
    // Trailing bytes after one complete value count as a failure.
    if (r.failed || !r.atEnd()) return std::nullopt;
    return v;
}

Bytes StandardCodec::encodeMethodCall(const MethodCall& call) {
    Writer w;
    w.value(call.method);
    w.value(call.arguments);
    return std::move(w.out);
}

std::optional<MethodCall> StandardCodec::decodeMethodCall(const Bytes& bytes) {
    Reader r(bytes);
    Value method = r.value();
    Value args = r.value();
    // A call needs exactly two values with nothing after them, and the first must be a string.
    if (r.failed || !r.atEnd() || !method.isString()) return std::nullopt;
    return MethodCall{method.asString(), std::move(args)};
}

Bytes StandardCodec::encodeReply(const MethodReply& reply) {
    Writer w;
    switch (reply.kind) {
    // Not implemented encodes as no bytes, the same as the messenger's answer for a dropped reply,
    // so both decode alike.
    case MethodReply::Kind::NotImplemented: break;
    case MethodReply::Kind::Success:
        w.byte(0);
        w.value(reply.value);
        break;
    case MethodReply::Kind::Error:
        w.byte(1);
        w.value(reply.errorCode);
        w.value(reply.errorMessage);
        w.value(reply.value);
        break;
    }
    return std::move(w.out);
}

MethodReply StandardCodec::decodeReply(const Bytes& bytes) {
    // An empty reply, from either a not-implemented answer or a channel with no handler, becomes
    // not implemented.
    if (bytes.empty()) return MethodReply::notImplemented();
    Reader r(bytes);
    uint8_t kind = r.byte();
    if (kind == 0) {
        Value v = r.value();
        if (!r.failed && r.atEnd()) return MethodReply::success(std::move(v));
    } else if (kind == 1) {
        Value code = r.value();
        Value message = r.value();
        Value details = r.value();
        if (!r.failed && r.atEnd() && code.isString())
            return MethodReply::error(code.asString(), message.isString() ? message.asString() : "", details);
    }
    // Reached by an unknown status byte, a failed or incomplete value, trailing bytes, or a
    // non-string error code.
    return MethodReply::error("MALFORMED_REPLY", "The reply could not be decoded");
}

}  // namespace channel
