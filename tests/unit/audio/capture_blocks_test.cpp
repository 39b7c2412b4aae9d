// What the captures do with each block they receive, without a sound server.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "recorder/mic_capture.h"
#include "recorder/speaker_capture.h"
#include "tone_analysis.h"

using host::AudioStreamFormat;
using host::MicCapture;
using host::SpeakerCapture;

namespace {

// 1,024 stereo frames at 44.1 kHz; every frame carries its running number.
std::vector<int16_t> numberedBlock(int block) {
    std::vector<int16_t> v(2048);
    for (int f = 0; f < 1024; ++f) v[size_t(2 * f)] = v[size_t(2 * f + 1)] = int16_t((block * 1024 + f) % 30000);
    return v;
}

}  // namespace

TEST(SpeakerCapture, AFullReplayBufferDropsItsOldestBytesButNeverARecordingBlock) {
    SpeakerCapture capture("unused");
    size_t delivered = 0;
    capture.setAudioCallback([&](std::span<const float> s) { delivered += s.size(); });
    const int blocks = 200;  // 4.6 s, nobody re-plays
    for (int b = 0; b < blocks; ++b) {
        auto block = numberedBlock(b);
        capture.handleInputData(reinterpret_cast<const uint8_t*>(block.data()), block.size() * 2);
    }
    EXPECT_NEAR(double(delivered), blocks * 1024 * 16000.0 / 44100.0, 1.0);
    EXPECT_EQ(capture.replayBufferSize(), SpeakerCapture::kReplayBufferLimit);

    // The re-play goes on with the newest 3 s, whole requests only.
    std::vector<int16_t> out(4);
    ASSERT_TRUE(capture.fetchReplay(reinterpret_cast<uint8_t*>(out.data()), 8));
    int firstKept = blocks * 1024 - int(SpeakerCapture::kReplayBufferLimit / 4);
    EXPECT_EQ(out[0], int16_t(firstKept % 30000));
    EXPECT_EQ(out[2], int16_t((firstKept + 1) % 30000));
    std::vector<uint8_t> tooMuch(SpeakerCapture::kReplayBufferLimit);
    size_t before = capture.replayBufferSize();
    EXPECT_FALSE(capture.fetchReplay(tooMuch.data(), tooMuch.size()));
    EXPECT_EQ(capture.replayBufferSize(), before);
}

TEST(MicCapture, ConvertsEachDeviceFormatToSixteenKilohertzMono) {
    struct Case {
        AudioStreamFormat format;
        size_t bufferBytes;
        size_t maxOut;  // nothing for a format that cannot be read
    } cases[] = {
        {{48000, host::kFormatFlagIsFloat | host::kFormatFlagIsPacked, 8, 2, 32}, 4096, 171},
        {{16000, host::kFormatFlagIsSignedInteger | host::kFormatFlagIsPacked, 2, 1, 16}, 4096, 2049},
        {{48000, host::kFormatFlagIsSignedInteger | host::kFormatFlagIsPacked, 6, 2, 24}, 4096, 0},
    };
    for (const Case& c : cases) {
        MicCapture mic;
        mic.setAudioFormat(c.format);
        size_t out = 0, calls = 0;
        mic.setAudioCallback([&](std::span<const float> s) {
            out += s.size();
            ++calls;
        });
        std::vector<uint8_t> buffer(c.bufferBytes, 0);
        mic.handleInputBuffer(buffer.data(), buffer.size());
        EXPECT_LE(out, c.maxOut);
        if (c.maxOut == 0)
            EXPECT_EQ(calls, 0u);
        else
            EXPECT_GE(out + 2, c.maxOut);
        mic.handleInputBuffer(nullptr, 0);
    }
}
