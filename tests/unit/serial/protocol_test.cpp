#include <gtest/gtest.h>

#include "models/usb/pcm_data.h"
#include "models/usb/protocol_util.h"

using app::PcmData;
using app::ProtocolUtil;
using json = nlohmann::ordered_json;

namespace {

const char* kWorkedExample =
    "aaff550000000000010112341b0001017b226f7074223a36323030312c226f70744e756d223a357d17";

// A frame as the recorder would answer, built with the library's own builder.
QString answerFrame(const json& object, uint16_t sequenceId = 0x0102) {
    return ProtocolUtil::appendRequestData(object, sequenceId).toUpper();
}

// The same frame with its data replaced by `rawData` (not necessarily an object).
QString frameWithData(const QByteArray& rawData) {
    app::ProtocolHeader h;
    h.version = 1;
    h.opCode = 1;
    h.length = uint16_t(rawData.size() + 3);
    QByteArray frame = h.toData();
    frame.append(char(1)).append(char(1)).append(rawData);
    frame.append(char(ProtocolUtil::crc8(reinterpret_cast<const uint8_t*>(frame.constData()), size_t(frame.size()))));
    return ProtocolUtil::toHex(frame);
}

}  // namespace

TEST(RecorderProtocol, Crc8MatchesTheCatalogueAndTheWorkedExample) {
    const char digits[] = "123456789";
    EXPECT_EQ(ProtocolUtil::crc8(reinterpret_cast<const uint8_t*>(digits), 9), 0xF4);
    QByteArray frame = QByteArray::fromHex(kWorkedExample);
    EXPECT_EQ(ProtocolUtil::_calculateChecksum(frame.left(14), frame.mid(14, frame.size() - 15)), 0x17);
}

TEST(RecorderProtocol, CommandFrameIsBuiltAsInTheWorkedExample) {
    json command{{"opt", 62001}, {"optNum", 5}};
    EXPECT_EQ(ProtocolUtil::appendRequestData(command, 0x1234), QString(kWorkedExample));

    // Keys keep their order, non-ASCII text goes out as UTF-8, and the length is data + 3 (LE).
    json named{{"opt", 72034}, {"optNum", 7}, {"fileName", "会议.pcm"}, {"recorderTime", "2025-05-01T10:20:30.123"}};
    QByteArray frame = QByteArray::fromHex(ProtocolUtil::appendRequestData(named, 0x0A03).toLatin1());
    std::string text = named.dump();
    EXPECT_EQ(text.find("\\u"), std::string::npos);
    EXPECT_EQ(frame.mid(16, frame.size() - 17).toStdString(), text);
    EXPECT_EQ(uint8_t(frame[10]), 0x0A);
    EXPECT_EQ(uint8_t(frame[11]), 0x03);
    EXPECT_EQ(uint8_t(frame[12]) | uint8_t(frame[13]) << 8, int(text.size()) + 3);

    // Random sequence ids stay within 0..65534 and the frame parses back to the command.
    for (int i = 0; i < 200; ++i) {
        QString hex = ProtocolUtil::appendRequestData(command);
        EXPECT_EQ(hex, hex.toLower());
        auto parsed = ProtocolUtil::parseHexData(hex);
        ASSERT_FALSE(parsed.contains("error"));
        EXPECT_LE(parsed["header"]["sequenceId"].get<int>(), 65534);
        EXPECT_EQ(parsed["payload"]["data"], command);
    }
}

TEST(RecorderProtocol, AudioFrameLayout) {
    QByteArray frame = PcmData(QByteArray::fromHex("01020304")).toBytes();
    EXPECT_EQ(frame.toHex(), QByteArray("aaff5500000000000003000007000501010203045e"));

    QByteArray chunk(2560, '\x11');
    QByteArray full = PcmData(chunk).toBytes();
    ASSERT_EQ(full.size(), 2577);
    EXPECT_EQ(uint8_t(full[12]), 0x03);
    EXPECT_EQ(uint8_t(full[13]), 0x0A);
    EXPECT_EQ(uint8_t(full.back()), ProtocolUtil::crc8(reinterpret_cast<const uint8_t*>(full.constData()), 2576));

    // More than one frame can carry would wrap the 16-bit length: refused, not corrupted.
    EXPECT_EQ(PcmData(QByteArray(ProtocolUtil::kMaxDataBytes, '\0')).toBytes().size(), ProtocolUtil::kMaxDataBytes + 17);
    EXPECT_TRUE(PcmData(QByteArray(ProtocolUtil::kMaxDataBytes + 1, '\0')).toBytes().isEmpty());
    json huge{{"opt", 1}, {"pad", std::string(ProtocolUtil::kMaxDataBytes, 'x')}};
    EXPECT_TRUE(ProtocolUtil::appendRequestData(huge).isEmpty());
}

TEST(RecorderProtocol, ParseResultsAndErrorValues) {
    json answer{{"opt", 62014}, {"batCap", 80}, {"storageUsed", 12}};
    QString clean = answerFrame(answer);

    auto parsed = ProtocolUtil::parseHexData(clean);
    EXPECT_EQ(parsed["header"]["startFlag"], 0xAAFF5500u);
    EXPECT_EQ(parsed["header"]["sequenceId"], 0x0102);
    EXPECT_EQ(parsed["payload"]["moduleID"], 1);
    EXPECT_EQ(parsed["payload"]["data"], answer);

    QString badSum = clean.left(clean.size() - 2) + (clean.right(2) == "00" ? "01" : "00");
    struct Case {
        const char* name;
        QString hex;
        std::string errorPrefix;
    } cases[] = {
        {"short", "AAFF5500", "Invalid header"},
        {"bad checksum", badSum, "Checksum verification failed"},
        {"array data", frameWithData("[1,2]"), "JSON parsing failed: "},
        {"number data", frameWithData("42"), "JSON parsing failed: "},
        {"not JSON", frameWithData("{opt"), "JSON parsing failed: "},
        {"invalid UTF-8", frameWithData("{\"a\":\"\xff\"}"), "JSON parsing failed: "},
    };
    for (const Case& c : cases) {
        auto result = ProtocolUtil::parseHexData(c.hex);
        ASSERT_TRUE(result.contains("error")) << c.name;
        EXPECT_EQ(result["error"].get<std::string>().rfind(c.errorPrefix, 0), 0u) << c.name << ": " << result["error"];
    }

    // Text that cannot be a frame raises instead of answering.
    QString lengthTwo = clean.left(24) + "0200" + clean.mid(28);
    QString cutShort = clean.left(clean.size() - 10);
    EXPECT_THROW(ProtocolUtil::parseHexData("AAFF55zz"), app::ProtocolFormatError);
    EXPECT_THROW(ProtocolUtil::parseHexData(clean + "0"), app::ProtocolRangeError);
    EXPECT_THROW(ProtocolUtil::parseHexData(lengthTwo), app::ProtocolRangeError);
    EXPECT_THROW(ProtocolUtil::parseHexData(cutShort), app::ProtocolRangeError);
}

TEST(RecorderProtocol, JsonOfAnAnswerWithStrayBytesAndSeveralFrames) {
    json first{{"opt", 62001}, {"sn", "A1"}};
    json second{{"opt", 62001}, {"sn", "B2"}};
    QString a = answerFrame(first), b = answerFrame(second);
    // The same first frame with other bytes after AA FF and other module/message ids.
    QString otherFlag;
    {
        QByteArray bytes = QByteArray::fromHex(a.toLatin1());
        bytes[2] = char(0x12);
        bytes[3] = char(0x34);
        bytes[14] = char(0x7E);
        bytes[15] = char(0x42);
        bytes.back() = char(ProtocolUtil::crc8(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size() - 1)));
        otherFlag = ProtocolUtil::toHex(bytes);
    }

    struct Case {
        const char* name;
        QString hex;
        std::optional<json> expected;
    } cases[] = {
        {"clean", a, first},
        {"lower case", a.toLower(), first},
        {"empty", "", std::nullopt},
        // Stray bytes before a frame whose header-like length fits: the whole-text parse gives an
        // error value and the split finds the frame.
        {"stray before", "000000000000000000000000" "0300" + a, first},
        {"stray after", a + "0D11", std::nullopt},
        {"stray after starting with AAFF", a + "AAFF", first},
        {"two frames", a + b, first},
        {"array first, object second", frameWithData("[1]") + b, second},
        {"other start flag and ids", otherFlag, first},
    };
    for (const Case& c : cases) {
        std::optional<json> got = ProtocolUtil::getJsonDataFromHex(c.hex);
        EXPECT_EQ(got, c.expected) << c.name;
    }

    // A piece that cannot be read ends the search even when a later piece would parse.
    EXPECT_EQ(ProtocolUtil::getJsonDataFromHex(a + "0AAFF1" + b), std::nullopt);
    // Errors of the first, whole-text parse reach the caller: a frame cut short, text that is
    // not hex, and stray bytes that shift a frame's bytes into a length past the end.
    EXPECT_THROW(ProtocolUtil::getJsonDataFromHex("0D1113" + a), app::ProtocolRangeError);
    EXPECT_THROW(ProtocolUtil::getJsonDataFromHex(a.left(a.size() - 8)), app::ProtocolRangeError);
    EXPECT_THROW(ProtocolUtil::getJsonDataFromHex("zz" + a), app::ProtocolFormatError);
}

TEST(RecorderProtocol, SplitFindsMarkersAtAnyPositionWithoutOverlap) {
    EXPECT_EQ(ProtocolUtil::_splitHexByHeader("00aaff12AAFFAAff3"), QStringList({"12", "", "3"}));
    EXPECT_EQ(ProtocolUtil::_splitHexByHeader("0AAFF3"), QStringList({"3"}));  // straddles two bytes
    EXPECT_EQ(ProtocolUtil::_splitHexByHeader("AAFFF"), QStringList({"F"}));
    EXPECT_TRUE(ProtocolUtil::_splitHexByHeader("1234").isEmpty());
}
