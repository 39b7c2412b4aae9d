/*
 * Tests the Opus helper: its record format of a two-byte big-endian length followed by the packet,
 * its rule of encoding only whole 1280-byte frames, and a round trip. In the round trip, 25 tone
 * frames are encoded, written to a file, split back into records and decoded with libopus.
 * toneFrame supplies the PCM input, and splitRecords parses the file in the same record format the
 * first test pins down.
 */
#include <gtest/gtest.h>
#include <opus/opus.h>

#include <QFile>
#include <QTemporaryDir>
#include <cmath>

#include "tone_analysis.h"
#include "utils/opus_util.h"

using host::OpusUtil;

namespace {

// Builds frame number index of a continuous 16 kHz sine: 640 samples (40 ms) at amplitude 16000,
// with the phase carried on by index*640+i so consecutive frames join without a jump.
std::vector<uint8_t> toneFrame(int index, double frequency = 1000.0) {
    std::vector<int16_t> samples(640);
    for (int i = 0; i < 640; ++i)
        samples[size_t(i)] = int16_t(16000 * std::sin(2 * M_PI * frequency * (index * 640 + i) / 16000.0));
    // Returns the samples as 1280 raw bytes in the host's byte order, which is the input size
    // encodeFrame accepts.
    const auto* bytes = reinterpret_cast<const uint8_t*>(samples.data());
    return {bytes, bytes + samples.size() * 2};
}

// Splits a packet file into its records; false when it is not records back to back.
bool splitRecords(const std::vector<uint8_t>& file, std::vector<std::vector<uint8_t>>* packets) {
    size_t at = 0;
    while (at < file.size()) {
        if (file.size() - at < 2) return false;
        // The length is big-endian, so bytes 0x00 0x78 give 120.
        size_t n = size_t(file[at]) << 8 | file[at + 1];
        // Rejects a length above the packet limit, or one that would run past the end of the file.
        if (n > OpusUtil::kMaxPacketSize || file.size() - at - 2 < n) return false;
        packets->emplace_back(file.begin() + long(at + 2), file.begin() + long(at + 2 + n));
        at += 2 + n;
    }
    return true;
}

}  // namespace

TEST(OpusUtil, RecordIsABigEndianLengthThenThePacket) {
    std::vector<uint8_t> packet(120, 0xAB);
    auto record = OpusUtil::makeRecord(packet);
    ASSERT_EQ(record.size(), 122u);
    EXPECT_EQ(record[0], 0x00);
    EXPECT_EQ(record[1], 0x78);
    // 1276 is 0x04FC, so here the high byte is non-zero as well.
    EXPECT_EQ(OpusUtil::makeRecord(std::vector<uint8_t>(1276, 1))[0], 0x04);
    EXPECT_EQ(OpusUtil::makeRecord(std::vector<uint8_t>(1276, 1))[1], 0xFC);
}

TEST(OpusUtil, EncodesOnlyWholeFrames) {
    auto opus = OpusUtil::create(16000, 1);
    ASSERT_TRUE(opus);
    EXPECT_EQ(opus->frameSize(), 640);
    // Empty input, and sizes two bytes either side of the 1280-byte frame, must give no record.
    for (size_t size : {size_t(0), size_t(1278), size_t(1282)})
        EXPECT_TRUE(opus->encodeFrame(std::vector<uint8_t>(size, 0)).empty()) << size;
    auto record = opus->encodeFrame(toneFrame(0));
    ASSERT_GE(record.size(), 3u);
    EXPECT_EQ(size_t(record[0]) << 8 | record[1], record.size() - 2);
    EXPECT_FALSE(OpusUtil::create(12345, 1));  // a rate libopus does not take
}

TEST(OpusUtil, PacketFileHoldsTheRecordsAndDecodesToTheTone) {
    QTemporaryDir dir;
    QString path = dir.filePath("a.opus");
    auto opus = OpusUtil::create(16000, 1);
    ASSERT_TRUE(opus->openWithPath(path.toStdString()));
    std::vector<uint8_t> expected;
    for (int i = 0; i < 25; ++i) {  // 1 s
        auto record = opus->encodeFrame(toneFrame(i));
        ASSERT_FALSE(record.empty());
        opus->writeFrame(record);
        expected.insert(expected.end(), record.begin(), record.end());
    }
    // After a reset nothing more reaches the file until it is opened again.
    opus->reset();
    opus->writeFrame(opus->encodeFrame(toneFrame(25)));

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    std::vector<uint8_t> file(bytes.begin(), bytes.end());
    EXPECT_EQ(file, expected);

    std::vector<std::vector<uint8_t>> packets;
    ASSERT_TRUE(splitRecords(file, &packets));
    ASSERT_EQ(packets.size(), 25u);
    int err = 0;
    OpusDecoder* decoder = opus_decoder_create(16000, 1, &err);
    ASSERT_EQ(err, OPUS_OK);
    std::vector<int16_t> pcm;
    for (auto& p : packets) {
        int16_t frame[640];
        // Each packet must decode to exactly one 640-sample frame.
        ASSERT_EQ(opus_decode(decoder, p.data(), opus_int32(p.size()), frame, 640, 0), 640);
        pcm.insert(pcm.end(), frame, frame + 640);
    }
    opus_decoder_destroy(decoder);
    auto decoded =
        testing_support::int16ToFloat(std::span<const int16_t>(pcm).subspan(3200));  // past the codec's start
    // The 1000 Hz tone should come back near 16000/32768, about 0.49 of full scale, while 440 Hz
    // stays close to silent.
    EXPECT_NEAR(testing_support::toneAmplitude(decoded, 1000.0, 16000.0), 16000.0 / 32768.0, 0.05);
    EXPECT_LT(testing_support::toneAmplitude(decoded, 440.0, 16000.0), 0.02);
}
