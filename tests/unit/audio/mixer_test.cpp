#include <gtest/gtest.h>

#include <numeric>

#include "utils/audio_format.h"
#include "utils/audio_mixer.h"

using host::AudioMixer;

namespace {

struct Collector {
    std::vector<std::vector<float>> blocks;
    std::vector<float> all() const {
        std::vector<float> out;
        for (auto& b : blocks) out.insert(out.end(), b.begin(), b.end());
        return out;
    }
};

void attach(AudioMixer& mixer, Collector& c) {
    mixer.setPcmCallback([&c](std::span<const float> s) { c.blocks.emplace_back(s.begin(), s.end()); });
}

std::vector<float> ramp(size_t from, size_t count, float step) {
    std::vector<float> v(count);
    for (size_t i = 0; i < count; ++i) v[i] = float(from + i) * step;
    return v;
}

}  // namespace

TEST(AudioMixer, MixesTheKthMicSampleWithTheKPlus2560thSystemSample) {
    // Uneven, interleaved block sizes must not change which samples meet.
    for (size_t block : {size_t(1), size_t(160), size_t(441), size_t(640), size_t(1000)}) {
        SCOPED_TRACE(block);
        constexpr float step = 1e-5f;
        // Microphone silent: the output shows which system sample each output sample came from.
        AudioMixer speakerOnly(true);
        Collector a;
        attach(speakerOnly, a);
        // System audio silent: the output shows the microphone index.
        AudioMixer micOnly(true);
        Collector b;
        attach(micOnly, b);
        const size_t total = 8000;
        for (size_t at = 0; at < total; at += block) {
            size_t n = std::min(block, total - at);
            speakerOnly.feedSpeakerData(ramp(at, n, step));
            speakerOnly.feedMicData(std::vector<float>(n, 0.0f));
            micOnly.feedMicData(ramp(at, n, step));
            micOnly.feedSpeakerData(std::vector<float>(n, 0.0f));
        }
        auto fromSpeaker = a.all();
        auto fromMic = b.all();
        ASSERT_EQ(fromSpeaker.size(), (total - AudioMixer::kSpeakerDelaySamples) / 640 * 640);
        ASSERT_EQ(fromMic.size(), fromSpeaker.size());
        for (size_t k = 0; k < fromSpeaker.size(); ++k) {
            ASSERT_FLOAT_EQ(fromSpeaker[k], 0.4f * float(k + 2560) * step) << k;
            ASSERT_FLOAT_EQ(fromMic[k], 0.6f * float(k) * step) << k;
        }
        for (auto& blockOut : a.blocks) EXPECT_EQ(blockOut.size(), 640u);
    }
}

TEST(AudioMixer, PutsOutChunksOnlyWhenBothSidesHaveEnough) {
    struct Case {
        size_t mic, speaker, chunks;
    } cases[] = {{640, 3199, 0}, {640, 3200, 1}, {1280, 10000, 2}, {639, 10000, 0}};
    for (const Case& c : cases) {
        AudioMixer mixer(true);
        Collector out;
        attach(mixer, out);
        mixer.feedMicData(std::vector<float>(c.mic, 0.1f));
        mixer.feedSpeakerData(std::vector<float>(c.speaker, 0.1f));
        EXPECT_EQ(out.blocks.size(), c.chunks) << c.mic << "/" << c.speaker;
    }
}

TEST(AudioMixer, MixSampleWeightsAndLimits) {
    struct Case {
        float mic, speaker, out;
    } cases[] = {{1.0f, 1.0f, 1.0f}, {0.5f, -0.5f, 0.5f * 0.6f - 0.5f * 0.4f}, {2.0f, 2.0f, 1.0f}, {-2.0f, -2.0f, -1.0f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(AudioMixer::mixSample(c.mic, c.speaker), c.out);
    EXPECT_NEAR(AudioMixer::mixSample(0.5f, -0.5f), 0.1f, 1e-7f);
}

TEST(AudioMixer, WithoutMicrophoneSystemAudioPassesUnchangedAndMicVanishes) {
    AudioMixer mixer(false);
    Collector out;
    attach(mixer, out);
    std::vector<float> block = ramp(0, 123, 0.001f);
    mixer.feedMicData(std::vector<float>(5000, 0.9f));
    mixer.feedSpeakerData(block);
    ASSERT_EQ(out.blocks.size(), 1u);
    EXPECT_EQ(out.blocks[0], block);
}

TEST(AudioMixer, SwitchingOffKeepsSystemAudioContinuousAndLeavesNothingStale) {
    AudioMixer mixer(true);
    Collector out;
    attach(mixer, out);
    // 5,000 "old" system samples and enough microphone: 3 chunks mixed, 520 system samples pending.
    mixer.feedSpeakerData(std::vector<float>(5000, 0.5f));
    mixer.feedMicData(std::vector<float>(2000, 0.0f));
    ASSERT_EQ(out.all().size(), 1920u);
    mixer.switchMicEnable(false);
    // The pending system audio comes out at once, unmixed.
    auto afterOff = out.all();
    ASSERT_EQ(afterOff.size(), 1920u + (5000 - 2560 - 1920));
    EXPECT_FLOAT_EQ(afterOff.back(), 0.5f);
    mixer.feedSpeakerData(std::vector<float>(100, 0.25f));
    EXPECT_FLOAT_EQ(out.all().back(), 0.25f);

    // Back on: only fresh samples are mixed.
    out.blocks.clear();
    mixer.switchMicEnable(true);
    mixer.feedSpeakerData(std::vector<float>(4000, 0.1f));
    mixer.feedMicData(std::vector<float>(1280, 0.0f));
    auto afterOn = out.all();
    ASSERT_EQ(afterOn.size(), 1280u);
    for (float s : afterOn) ASSERT_FLOAT_EQ(s, 0.4f * 0.1f);
}

TEST(AudioMixer, DropsTheOldestSystemAudioWhileTheMicrophoneStaysAway) {
    AudioMixer mixer(true);
    Collector out;
    attach(mixer, out);
    const size_t fed = 100000;
    constexpr float step = 1e-5f;
    for (size_t at = 0; at < fed; at += 1000) mixer.feedSpeakerData(ramp(at, 1000, step));
    EXPECT_TRUE(out.blocks.empty());
    mixer.feedMicData(std::vector<float>(640, 0.0f));
    ASSERT_EQ(out.blocks.size(), 1u);
    // Kept: the newest delay + chunk + backlog samples.
    size_t kept = AudioMixer::kSpeakerDelaySamples + AudioMixer::kChunkSize + AudioMixer::kMaxBacklogSamples;
    size_t firstMixed = fed - kept + AudioMixer::kSpeakerDelaySamples;
    EXPECT_FLOAT_EQ(out.blocks[0][0], 0.4f * float(firstMixed) * step);
}

TEST(SampleConversion, FloatToInt16LimitsScalesAndTruncates) {
    struct Case {
        float in;
        int16_t out;
    } cases[] = {{1.0f, 32767}, {-1.0f, -32767}, {0.5f, 16383}, {-0.5f, -16383}, {2.0f, 32767},
                 {-2.0f, -32767}, {0.0f, 0},    {1e-9f, 0},       {std::nanf(""), 0}};
    for (const Case& c : cases) EXPECT_EQ(host::floatToInt16(c.in), c.out) << c.in;
    EXPECT_FLOAT_EQ(host::int16ToFloat(-32768), -1.0f);
    EXPECT_FLOAT_EQ(host::int16ToFloat(16384), 0.5f);
}
