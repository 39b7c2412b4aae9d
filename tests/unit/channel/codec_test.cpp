/*
 * Tests StandardCodec, which encodes a Value (null, booleans, integers, doubles, strings, bytes,
 * lists and maps) to bytes and decodes it back, and encodes method replies that keep whether they
 * succeeded or failed. The tests check round trips, the exact bytes of small values, refusal of
 * malformed input, and reply kinds.
 */
#include <gtest/gtest.h>

#include "channel/standard_codec.h"

using namespace channel;

TEST(StandardCodec, RoundTripsEveryKindOfValue) {
    const std::vector<Value> cases = {
        Value(),
        Value(true),
        Value(false),
        Value(0),
        Value(-1),
        Value(int64_t(1) << 40),
        Value(3.25),
        Value(""),
        Value("关于我们"),
        Value(Bytes{0x00, 0x0D, 0x11, 0x13, 0xFF}),
        Value(ValueList{Value(1), Value("a"), Value(ValueList{})}),
        Value(makeMap({{"logPath", "/tmp/x"}, {"logEnable", true}, {"n", Value()}})),
        Value(std::string(300, 'x')),
        Value(std::string(70000, 'y')),
    };
    // Every case must decode equal to the original; the two long strings have lengths beyond 255
    // and beyond 65,535.
    for (const Value& v : cases) {
        auto decoded = StandardCodec::decode(StandardCodec::encode(v));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, v);
    }
}

TEST(StandardCodec, KnownBytesOfSmallValues) {
    EXPECT_EQ(StandardCodec::encode(Value()), (Bytes{0}));
    EXPECT_EQ(StandardCodec::encode(Value(true)), (Bytes{1}));
    // An int is type byte 3 followed by four little-endian bytes.
    EXPECT_EQ(StandardCodec::encode(Value(7)), (Bytes{3, 7, 0, 0, 0}));
    EXPECT_EQ(StandardCodec::encode(Value("ab")), (Bytes{7, 2, 'a', 'b'}));
    // A double is aligned to 8 bytes after its type byte.
    Bytes d = StandardCodec::encode(Value(1.0));
    // One type byte, seven bytes of padding, then eight bytes of double.
    ASSERT_EQ(d.size(), 16u);
    EXPECT_EQ(d[0], 6);
}

TEST(StandardCodec, MalformedInputIsRefusedNotRead) {
    const std::vector<Bytes> cases = {
        {},                                 // nothing
        {99},                               // unknown type
        {7, 10, 'a'},                       // string longer than the message
        {12, 255, 0xff, 0xff, 0xff, 0x7f},  // list claiming two billion entries
        {3, 1, 0},                          // truncated int
        {0, 0},                             // trailing bytes
    };
    // Each must give no value at all, never a partly read one.
    for (const Bytes& b : cases) EXPECT_FALSE(StandardCodec::decode(b).has_value());
    Bytes deep(1000, 12);  // lists nested beyond any sensible depth
    EXPECT_FALSE(StandardCodec::decode(deep).has_value());
}

TEST(StandardCodec, RepliesKeepTheirKind) {
    auto ok = StandardCodec::decodeReply(StandardCodec::encodeReply(MethodReply::success("x")));
    EXPECT_TRUE(ok.ok());
    EXPECT_EQ(ok.value, Value("x"));
    auto err =
        StandardCodec::decodeReply(StandardCodec::encodeReply(MethodReply::error("INVALID_ARGS", "Missing paths")));
    EXPECT_EQ(err.kind, MethodReply::Kind::Error);
    EXPECT_EQ(err.errorCode, "INVALID_ARGS");
    EXPECT_EQ(err.errorMessage, "Missing paths");
    // Empty reply bytes decode as NotImplemented, while bytes that are not a reply give the error
    // code MALFORMED_REPLY.
    EXPECT_EQ(StandardCodec::decodeReply({}).kind, MethodReply::Kind::NotImplemented);
    EXPECT_EQ(StandardCodec::decodeReply({5, 5}).errorCode, "MALFORMED_REPLY");
}
