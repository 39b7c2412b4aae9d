#include <gtest/gtest.h>

#include <cmath>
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
        // The first 2,560 system samples meet no microphone sample and pass through alone.
        const size_t lead = AudioMixer::kSpeakerDelaySamples;
        ASSERT_EQ(fromSpeaker.size(), lead + (total - lead) / 640 * 640);
        ASSERT_EQ(fromMic.size(), fromSpeaker.size());
        for (size_t k = 0; k < lead; ++k) {
            ASSERT_FLOAT_EQ(fromSpeaker[k], float(k) * step) << k;
            ASSERT_EQ(fromMic[k], 0.0f) << k;
        }
        for (size_t k = lead; k < fromSpeaker.size(); ++k) {
            ASSERT_FLOAT_EQ(fromSpeaker[k], 0.4f * float(k) * step) << k;
            ASSERT_FLOAT_EQ(fromMic[k], 0.6f * float(k - lead) * step) << k;
        }
    }
}

TEST(AudioMixer, PutsOutChunksOnlyWhenBothSidesHaveEnough) {
    struct Case {
        size_t mic, speaker, chunks;
    } cases[] = {{640, 3199, 0}, {640, 3200, 1}, {1280, 10000, 2}, {639, 10000, 0}, {640, 2000, 0}};
    for (const Case& c : cases) {
        AudioMixer mixer(true);
        Collector out;
        attach(mixer, out);
        mixer.feedMicData(std::vector<float>(c.mic, 0.1f));
        mixer.feedSpeakerData(std::vector<float>(c.speaker, 0.1f));
        size_t alone = std::min(c.speaker, AudioMixer::kSpeakerDelaySamples);
        EXPECT_EQ(out.all().size(), alone + c.chunks * 640) << c.mic << "/" << c.speaker;
        for (size_t b = 1; b < out.blocks.size(); ++b) EXPECT_EQ(out.blocks[b].size(), 640u);
    }
}

TEST(AudioMixer, MixSampleWeightsAndLimits) {
    struct Case {
        float mic, speaker, out;
    } cases[] = {
        {1.0f, 1.0f, 1.0f}, {0.5f, -0.5f, 0.5f * 0.6f - 0.5f * 0.4f}, {2.0f, 2.0f, 1.0f}, {-2.0f, -2.0f, -1.0f}};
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

TEST(AudioMixer, SwitchingOffPutsOutWhatIsPendingAndLeavesNothingStale) {
    AudioMixer mixer(true);
    Collector out;
    attach(mixer, out);
    // 5,000 "old" system samples and enough microphone: 2,560 alone, 3 chunks mixed, 520 pending.
    mixer.feedSpeakerData(std::vector<float>(5000, 0.5f));
    mixer.feedMicData(std::vector<float>(2000, 0.0f));
    ASSERT_EQ(out.all().size(), 2560u + 1920u);
    mixer.switchMicEnable(false);
    // The pending system audio comes out at once, unmixed.
    auto afterOff = out.all();
    ASSERT_EQ(afterOff.size(), 5000u);
    EXPECT_FLOAT_EQ(afterOff.back(), 0.5f);
    mixer.feedSpeakerData(std::vector<float>(100, 0.25f));
    EXPECT_FLOAT_EQ(out.all().back(), 0.25f);

    // Back on: only fresh samples are mixed, after the new period's leading system audio.
    out.blocks.clear();
    mixer.switchMicEnable(true);
    mixer.feedSpeakerData(std::vector<float>(4000, 0.1f));
    mixer.feedMicData(std::vector<float>(1280, 0.0f));
    auto afterOn = out.all();
    ASSERT_EQ(afterOn.size(), 2560u + 1280u);
    for (size_t i = 0; i < afterOn.size(); ++i) ASSERT_FLOAT_EQ(afterOn[i], i < 2560 ? 0.1f : 0.4f * 0.1f) << i;
}

TEST(AudioMixer, AToneKeepsItsPhaseAndLengthThroughMicrophoneSwitches) {
    // 16 kHz system audio of a 441 Hz tone, the microphone silent: every output sample must be the
    // tone's own sample at that position, whole or at the mixing weight, and nothing may be left
    // out or put out twice.
    auto tone = [](size_t n) { return float(0.8 * std::sin(2 * M_PI * 441.0 * double(n) / 16000.0)); };
    struct Case {
        const char* name;
        bool startsWithMic;
        std::vector<size_t> switchAt;  // sample positions where the microphone flips
        size_t block;
    } cases[] = {
        {"on/off/on/off", false, {8000, 24000, 26000, 40000}, 371},
        {"with the microphone from the start", true, {8000, 9000, 30000}, 441},
        {"switches shorter than the delay", false, {1000, 2500, 3000, 3100, 6000, 20000}, 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t total = 48000;
        AudioMixer mixer(c.startsWithMic);
        Collector out;
        attach(mixer, out);
        bool mic = c.startsWithMic;
        size_t nextSwitch = 0, mixedSamples = 0;
        for (size_t at = 0; at < total;) {
            if (nextSwitch < c.switchAt.size() && at == c.switchAt[nextSwitch]) {
                mic = !mic;
                mixer.switchMicEnable(mic);
                ++nextSwitch;
            }
            size_t end = std::min(total, at + c.block);
            if (nextSwitch < c.switchAt.size()) end = std::min(end, c.switchAt[nextSwitch]);
            std::vector<float> block;
            for (size_t n = at; n < end; ++n) block.push_back(tone(n));
            mixer.feedSpeakerData(block);
            mixer.feedMicData(std::vector<float>(block.size(), 0.0f));
            at = end;
        }
        if (mic) mixer.switchMicEnable(false);  // the end of a recording puts out what is pending

        auto all = out.all();
        ASSERT_EQ(all.size(), total);
        for (size_t n = 0; n < total; ++n) {
            float expected = tone(n);
            bool whole = all[n] == expected;
            if (!whole) ASSERT_FLOAT_EQ(all[n], AudioMixer::mixSample(0.0f, expected)) << n;
            if (!whole) ++mixedSamples;
        }
        EXPECT_GT(mixedSamples, 0u);
    }
}

TEST(AudioMixer, DropsTheOldestSystemAudioWhileTheMicrophoneStaysAway) {
    AudioMixer mixer(true);
    Collector out;
    attach(mixer, out);
    const size_t fed = 100000;
    constexpr float step = 1e-5f;
    for (size_t at = 0; at < fed; at += 1000) mixer.feedSpeakerData(ramp(at, 1000, step));
    EXPECT_EQ(out.all().size(), AudioMixer::kSpeakerDelaySamples);  // only the leading samples, alone
    mixer.feedMicData(std::vector<float>(640, 0.0f));
    ASSERT_EQ(out.all().size(), AudioMixer::kSpeakerDelaySamples + 640);
    // Kept: the newest delay + chunk + backlog samples.
    size_t kept = AudioMixer::kSpeakerDelaySamples + AudioMixer::kChunkSize + AudioMixer::kMaxBacklogSamples;
    size_t firstMixed = fed - kept + AudioMixer::kSpeakerDelaySamples;
    EXPECT_FLOAT_EQ(out.blocks.back()[0], 0.4f * float(firstMixed) * step);
}

TEST(SampleConversion, FloatToInt16LimitsScalesAndTruncates) {
    struct Case {
        float in;
        int16_t out;
    } cases[] = {{1.0f, 32767},   {-1.0f, -32767}, {0.5f, 16383}, {-0.5f, -16383},   {2.0f, 32767},
                 {-2.0f, -32767}, {0.0f, 0},       {1e-9f, 0},    {std::nanf(""), 0}};
    for (const Case& c : cases) EXPECT_EQ(host::floatToInt16(c.in), c.out) << c.in;
    EXPECT_FLOAT_EQ(host::int16ToFloat(-32768), -1.0f);
    EXPECT_FLOAT_EQ(host::int16ToFloat(16384), 0.5f);
}
