#include <gtest/gtest.h>

#include <QThread>
#include <memory>
#include <random>

#include "models/usb/pcm_data.h"
#include "models/usb/protocol_util.h"

using app::PcmData;
using app::ProtocolUtil;
using json = nlohmann::ordered_json;

namespace {

const char* kWorkedExample = "aaff550000000000010112341b0001017b226f7074223a36323030312c226f70744e756d223a357d17";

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
    EXPECT_EQ(PcmData(QByteArray(ProtocolUtil::kMaxDataBytes, '\0')).toBytes().size(),
              ProtocolUtil::kMaxDataBytes + 17);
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
        bytes.back() =
            char(ProtocolUtil::crc8(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size() - 1)));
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
        {"stray before",
         "000000000000000000000000"
         "0300" +
             a,
         first},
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
    // A whole text that cannot be read is no answer of its own: the split still looks for a
    // frame (stray bytes that shift the length past the end, text that is not hex), and a frame
    // cut short gives nothing.
    EXPECT_EQ(ProtocolUtil::getJsonDataFromHex("0D1113" + a), first);
    EXPECT_EQ(ProtocolUtil::getJsonDataFromHex("zz" + a), first);
    EXPECT_EQ(ProtocolUtil::getJsonDataFromHex(a.left(a.size() - 8)), std::nullopt);
}

TEST(RecorderProtocol, RandomBytesBeforeAFrameOrBetweenTwoFramesNeverRaise) {
    json first{{"opt", 62001}, {"sn", "A1"}, {"fwVersion", "1.0.3"}};
    json second{{"opt", 62014}, {"batCap", 55}};
    QString a = answerFrame(first, 0x2345), b = answerFrame(second, 0x3456);
    ASSERT_NE(a.right(2), b.right(2));  // so that a + noise + b never passes as one frame
    std::mt19937 random(20261214);
    auto noise = [&](int bytes) {
        QByteArray raw(bytes, Qt::Uninitialized);
        for (char& c : raw) c = char(random() & 0xFF);
        return ProtocolUtil::toHex(raw).toUpper();
    };
    // A marker inside the noise starts a piece of its own, which the split's rules answer;
    // those draws are not what this test is about.
    auto markerFree = [](const QString& text, qsizetype before) {
        return text.indexOf("AAFF", 0, Qt::CaseInsensitive) >= before;
    };
    int checked = 0;
    for (int bytes = 1; bytes <= 8; ++bytes) {
        for (int round = 0; round < 100; ++round) {
            QString prefix = noise(bytes);
            if (!markerFree(prefix + a, prefix.size())) continue;
            std::optional<json> got;
            ASSERT_NO_THROW(got = ProtocolUtil::getJsonDataFromHex(prefix + a)) << prefix.toStdString();
            EXPECT_EQ(got, first) << prefix.toStdString();

            // Noise between two frames: the first frame's piece ends in noise and fails its
            // checksum, so the second frame answers.
            QString between = noise(bytes);
            if (between.right(2) == a.right(2) || !markerFree(between + b, between.size())) continue;
            ASSERT_NO_THROW(got = ProtocolUtil::getJsonDataFromHex(a + between + b)) << between.toStdString();
            EXPECT_EQ(got, second) << between.toStdString();
            ++checked;
        }
    }
    EXPECT_GT(checked, 500);
}

TEST(RecorderProtocol, DeeplyNestedDataIsRefusedWithoutExhaustingAWorkersStack) {
    auto nested = [](int depth) {
        return QByteArray("{\"a\":") + QByteArray(depth, '[') + QByteArray(depth, ']') + "}";
    };
    // A shallow structure still parses; the recorder's own answers are flat.
    auto shallow = ProtocolUtil::parseHexData(frameWithData(nested(3)));
    ASSERT_FALSE(shallow.contains("error")) << shallow.dump();
    EXPECT_EQ(shallow["payload"]["data"]["a"][0][0], json::array());

    // Parsed on a thread with a worker's small stack, as the recorder's workers do.
    QString deep = frameWithData(nested(12000));
    json result;
    std::optional<json> answer = json();
    std::unique_ptr<QThread> worker(QThread::create([&] {
        result = ProtocolUtil::parseHexData(deep);
        answer = ProtocolUtil::getJsonDataFromHex(deep);
    }));
    worker->setStackSize(512 * 1024);
    worker->start();
    ASSERT_TRUE(worker->wait(30000));
    ASSERT_TRUE(result.contains("error"));
    EXPECT_EQ(result["error"].get<std::string>().rfind("JSON parsing failed: ", 0), 0u) << result["error"];
    EXPECT_EQ(answer, std::nullopt);
}

TEST(RecorderProtocol, SplitFindsMarkersAtAnyPositionWithoutOverlap) {
    EXPECT_EQ(ProtocolUtil::_splitHexByHeader("00aaff12AAFFAAff3"), QStringList({"12", "", "3"}));
    EXPECT_EQ(ProtocolUtil::_splitHexByHeader("0AAFF3"), QStringList({"3"}));  // straddles two bytes
    EXPECT_EQ(ProtocolUtil::_splitHexByHeader("AAFFF"), QStringList({"F"}));
    EXPECT_TRUE(ProtocolUtil::_splitHexByHeader("1234").isEmpty());
}
