// What the captures do with each block they receive, without a sound server.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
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

TEST(SpeakerCapture, TheRecordingGetsEveryBlockWhetherOrNotAnybodyReplaysIt) {
    SpeakerCapture capture("unused");
    size_t delivered = 0;
    capture.setAudioCallback([&](std::span<const float> s) { delivered += s.size(); });
    const int blocks = 200;  // 4.6 s, nobody re-plays
    for (int b = 0; b < blocks; ++b) {
        auto block = numberedBlock(b);
        capture.handleInputData(reinterpret_cast<const uint8_t*>(block.data()), block.size() * 2);
    }
    EXPECT_NEAR(double(delivered), blocks * 1024 * 16000.0 / 44100.0, 1.0);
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

// Both captures hand on what one conversion of the whole stream gives, however short the blocks
// the server hands them: it cuts the loopback's blocks down to single frames when it resamples.
TEST(Captures, BlocksOfOneToThreeFramesGiveTheSamplesOfTheWholeStream) {
    const size_t frames = 44100 * 2;
    std::vector<int16_t> ints(frames * 2);
    std::vector<float> floats(frames * 2);
    for (size_t f = 0; f < frames; ++f) {
        const double v = 0.5 * std::sin(2 * M_PI * 1000.0 * double(f) / 44100.0);
        ints[2 * f] = ints[2 * f + 1] = int16_t(std::lround(v * 32767.0));
        floats[2 * f] = floats[2 * f + 1] = float(v);
    }
    const size_t blockFrames[] = {1, 1, 3, 2, 1, 2, 3, 1, 640};
    // Feeds the stream in those blocks, cycled; `feed` takes a first frame and a frame count.
    auto inBlocks = [&](const std::function<void(size_t, size_t)>& feed) {
        for (size_t at = 0, k = 0; at < frames; ++k) {
            const size_t n = std::min(blockFrames[k % std::size(blockFrames)], frames - at);
            feed(at, n);
            at += n;
        }
    };
    auto expectSame = [](const std::vector<float>& actual, const std::vector<float>& expected) {
        ASSERT_LE(expected.size() - std::min(expected.size(), actual.size()), 1u);  // a lone last frame waits
        size_t wrong = 0;
        for (size_t i = 0; i < actual.size(); ++i) wrong += std::abs(actual[i] - expected[i]) > 1e-6f ? 1 : 0;
        EXPECT_EQ(wrong, 0u) << "of " << actual.size();
    };

    {
        SCOPED_TRACE("system audio, 44.1 kHz 16-bit stereo");
        SpeakerCapture capture("unused");
        std::vector<float> out;
        capture.setAudioCallback([&](std::span<const float> s) { out.insert(out.end(), s.begin(), s.end()); });
        inBlocks([&](size_t at, size_t n) {
            capture.handleInputData(reinterpret_cast<const uint8_t*>(ints.data() + 2 * at), n * 4);
        });
        host::SamplerateUtil whole;
        expectSame(out, whole.convertToMono16k(std::span<const int16_t>(ints), 44100, 2).value());
    }
    {
        SCOPED_TRACE("microphone, 44.1 kHz float stereo");
        MicCapture mic;
        mic.setAudioFormat({44100, host::kFormatFlagIsFloat | host::kFormatFlagIsPacked, 8, 2, 32});
        std::vector<float> out;
        mic.setAudioCallback([&](std::span<const float> s) { out.insert(out.end(), s.begin(), s.end()); });
        inBlocks([&](size_t at, size_t n) {
            mic.handleInputBuffer(reinterpret_cast<const uint8_t*>(floats.data() + 2 * at), n * 8);
        });
        host::SamplerateUtil whole;
        expectSame(out, whole.convertToMono16k(std::span<const float>(floats), 44100, 2).value());
    }
}
