/*
 * Tests the converter that turns interleaved float or 16-bit audio at any rate and channel count
 * into 16 kHz mono float samples, one block per call, with one SamplerateUtil object carrying its
 * position from block to block. Helpers build a sine tone, feed a stream in cycled or generated
 * block sizes and gather the output. The tests compare blockwise output with one whole-stream
 * conversion, and check output length against input length, one block's output size, refusal of
 * invalid input, integer against float input, and the downmix and tone level. Each stream gets its
 * own converter, so no position carries between streams.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "tone_analysis.h"
#include "utils/samplerate_util.h"

using host::SamplerateUtil;

namespace {

// Returns frames × channels interleaved samples of a 0.5-amplitude sine, with the same value in
// every channel of a frame; `offset` continues the phase, so calls at offsets 0, 1024, 2048 join
// into one unbroken tone.
std::vector<float> sine(size_t frames, unsigned channels, double frequency, double rate, size_t offset = 0) {
    std::vector<float> v(frames * channels);
    for (size_t f = 0; f < frames; ++f)
        for (unsigned c = 0; c < channels; ++c)
            v[f * channels + c] = float(0.5 * std::sin(2 * M_PI * frequency * double(offset + f) / rate));
    return v;
}

// Feeds `seconds` of audio in blocks of the given frame counts (cycled) and counts the output.
size_t outputFor(double seconds, int rate, unsigned channels, std::vector<size_t> blockFrames) {
    // One converter for the whole run, so its carried position spans every block and the total can
    // be compared with the input length.
    SamplerateUtil resampler;
    // The total is truncated to whole frames, e.g. 60 s at 44100 Hz is 2,646,000 frames.
    size_t total = size_t(seconds * rate), fed = 0, out = 0, i = 0;
    while (fed < total) {
        // Sizes cycle through the list, and the last block is cut so that fed ends exactly at
        // total.
        size_t n = std::min(blockFrames[i++ % blockFrames.size()], total - fed);
        // Constant samples, since only the number of output samples counts here.
        auto block = resampler.convertToMono16k(std::vector<float>(n * channels, 0.1f), rate, channels);
        EXPECT_TRUE(block.has_value());
        // A failed block adds nothing; the expectation above has already recorded the failure.
        out += block ? block->size() : 0;
        fed += n;
    }
    return out;
}

// Converts interleaved samples in blocks whose frame counts `nextBlock` gives, one after another.
std::vector<float> convertInBlocks(const std::vector<float>& samples, int rate, unsigned channels,
                                   const std::function<size_t()>& nextBlock) {
    SamplerateUtil resampler;
    std::vector<float> out;
    for (size_t at = 0; at < samples.size();) {
        // n counts samples, not frames: the next frame count times channels, capped by what is
        // left, so the last block may be shorter.
        const size_t n = std::min(nextBlock() * channels, samples.size() - at);
        auto block = resampler.convertToMono16k(std::span<const float>(samples.data() + at, n), rate, channels);
        EXPECT_TRUE(block.has_value());
        if (block) out.insert(out.end(), block->begin(), block->end());
        at += n;
    }
    return out;
}

// The frame counts of the blocks a capture of the loopback's monitor (44.1 kHz) received while the
// loopback ran at 48 kHz, in order: the server cuts its resampled blocks at its fragment and
// memory-block edges, down to single frames.
constexpr size_t kLoopbackAt48kBlockFrames[] = {
#include "loopback_48k_blocks.inc"
};

}  // namespace

// However a stream is cut into blocks, even into single frames, its samples are those of the
// stream converted in one block. Equal within 1e-6 (a 30th of a 16-bit step): the converter's
// position, carried from block to block, may round its last bit differently.
TEST(SamplerateUtil, BlocksOfAnySizeGiveTheSamplesOfTheWholeStream) {
    // A fixed seed gives the same block sizes on every run, so a failure repeats.
    std::mt19937 random(7);
    // Each generator draws sizes in [from, to], both ends included, from the one engine held by
    // reference.
    auto uniform = [&random](size_t from, size_t to) {
        return [&random, from, to] { return std::uniform_int_distribution<size_t>(from, to)(random); };
    };
    size_t next = 0;
    // Cycles through the recorded block sizes, wrapping past the end of the table.
    auto recorded = [&next] { return kLoopbackAt48kBlockFrames[next++ % std::size(kLoopbackAt48kBlockFrames)]; };
    struct Case {
        const char* name;
        int rate;
        unsigned channels;
        std::function<size_t()> blocks;
    } cases[] = {
        {"single frames", 44100, 2, [] { return size_t(1); }},
        {"1 to 5 frames", 44100, 2, uniform(1, 5)},
        {"1 to 300 frames", 44100, 2, uniform(1, 300)},
        {"a capture of the loopback at 48 kHz", 44100, 2, recorded},
        {"a 48 kHz microphone, single frames", 48000, 1, [] { return size_t(1); }},
        {"a 16 kHz microphone, 1 to 3 frames", 16000, 1, uniform(1, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Twenty seconds of a 1 kHz tone, e.g. 882,000 frames (1,764,000 samples) at 44.1 kHz
        // stereo.
        const std::vector<float> tone = sine(size_t(c.rate) * 20, c.channels, 1000.0, c.rate);
        SamplerateUtil whole;
        // The reference is the whole tone converted in one call by a separate converter; value()
        // throws if that conversion fails.
        const std::vector<float> expected = whole.convertToMono16k(tone, c.rate, c.channels).value();
        const std::vector<float> actual = convertInBlocks(tone, c.rate, c.channels, c.blocks);
        // A lone last frame waits for a block that does not come.
        EXPECT_LE(expected.size() - std::min(expected.size(), actual.size()), 1u);
        size_t wrong = 0;
        double worst = 0;
        // Compared only over the common length, since the length difference is checked just above.
        for (size_t i = 0; i < std::min(expected.size(), actual.size()); ++i) {
            const double off = std::abs(double(actual[i]) - double(expected[i]));
            // `wrong` counts samples off by more than 1e-6; `worst` only goes into the failure
            // message.
            wrong += off > 1e-6 ? 1 : 0;
            worst = std::max(worst, off);
        }
        EXPECT_EQ(wrong, 0u) << "of " << expected.size() << ", worst " << worst;
    }
}

TEST(SamplerateUtil, OutputFollowsTheInputLengthExactlyOverManyBlocks) {
    struct Case {
        double seconds;
        int rate;
        unsigned channels;
        std::vector<size_t> blocks;
        size_t expected;
    } cases[] = {
        {60.0, 44100, 2, {1024}, 960000},               // the system-audio capture's reads
        {60.0, 44100, 2, {441, 1, 1103, 512}, 960000},  // uneven reads
        {10.0, 48000, 2, {512}, 160000},                // a 48 kHz float microphone
        {10.0, 16000, 1, {2048}, 160000},               // already at 16 kHz
    };
    // Expected is seconds × 16000, e.g. 60 s gives 960,000; staying within one sample over
    // thousands of blocks shows no rounding builds up.
    for (const Case& c : cases) {
        size_t out = outputFor(c.seconds, c.rate, c.channels, c.blocks);
        EXPECT_NEAR(double(out), double(c.expected), 1.0) << c.rate << " Hz, " << c.blocks.size() << " block sizes";
    }
}

TEST(SamplerateUtil, OneBlockStaysWithinTheOutputCapacity) {
    struct Case {
        size_t frames;
        int rate;
        unsigned channels;
        size_t capacity;  // frames * 16000 / rate + 1, truncated
    } cases[] = {{512, 44100, 2, 186}, {512, 48000, 2, 171}, {2048, 16000, 1, 2049}};
    for (const Case& c : cases) {
        SamplerateUtil resampler;
        auto out = resampler.convertToMono16k(std::vector<float>(c.frames * c.channels, 0.2f), c.rate, c.channels);
        ASSERT_TRUE(out.has_value());
        EXPECT_LE(out->size(), c.capacity);
        // The output may fall at most two samples short of the capacity.
        EXPECT_GE(out->size() + 2, c.capacity);
    }
}

TEST(SamplerateUtil, RefusesInvalidInputAndTreatsAPartialFrameAsEmpty) {
    SamplerateUtil resampler;
    std::vector<float> block(64, 0.1f);
    // With 64 samples, 0 and 9 channels are both refused.
    EXPECT_FALSE(resampler.convertToMono16k(block, 44100, 0).has_value());
    EXPECT_FALSE(resampler.convertToMono16k(block, 44100, 9).has_value());
    EXPECT_FALSE(resampler.convertToMono16k(block, 0, 2).has_value());
    // Empty input is refused, whereas one sample of a two-channel stream, less than a frame,
    // succeeds with empty output.
    EXPECT_FALSE(resampler.convertToMono16k(std::span<const float>{}, 44100, 2).has_value());
    auto partial = resampler.convertToMono16k(std::vector<float>(1, 0.1f), 44100, 2);
    ASSERT_TRUE(partial.has_value());
    EXPECT_TRUE(partial->empty());
}

TEST(SamplerateUtil, SixteenBitInputGivesTheSameSamplesAsItsFloatForm) {
    std::vector<int16_t> ints;
    // (i × 7919) mod 65536 − 32768 spreads the values over the whole 16-bit range.
    for (int i = 0; i < 4096; ++i) ints.push_back(int16_t((i * 7919) % 65536 - 32768));
    // The two extremes fill both channels of the first two stereo frames.
    ints[0] = ints[1] = -32768;
    ints[2] = ints[3] = 32767;
    for (unsigned channels : {1u, 2u}) {
        std::vector<float> floats(ints.size());
        // Dividing by 32768 gives the float form: −32768 becomes exactly −1.0 and 32767 just under
        // 1.0. Equality below is exact, so integer input must be scaled this same way.
        for (size_t i = 0; i < ints.size(); ++i) floats[i] = float(ints[i]) / 32768.0f;
        // Two converters, so neither's carried position affects the other.
        SamplerateUtil a, b;
        auto fromInts = a.convertToMono16k(std::span<const int16_t>(ints), 44100, channels);
        auto fromFloats = b.convertToMono16k(std::span<const float>(floats), 44100, channels);
        ASSERT_TRUE(fromInts && fromFloats);
        EXPECT_EQ(*fromInts, *fromFloats) << channels;
    }
}

TEST(SamplerateUtil, DownMixesAndKeepsATonesFrequencyAndLevel) {
    std::vector<float> mono;
    // Each frame's channels are averaged: (0.2 + 0.4) / 2 = 0.3, (0.9 + 0.9) / 2 = 0.9, (−0.8 −
    // 0.6) / 2 = −0.7.
    SamplerateUtil::downmix(std::vector<float>{0.2f, 0.4f, 0.9f, 0.9f, -0.8f, -0.6f}, 2, mono);
    ASSERT_EQ(mono.size(), 3u);
    EXPECT_FLOAT_EQ(mono[0], 0.3f);
    EXPECT_FLOAT_EQ(mono[1], 0.9f);
    EXPECT_FLOAT_EQ(mono[2], -0.7f);
    // Frames {0.2, 0.4, 0.9} and {1.0, 0.0, 0.7} give 0.3 and 0.5; `mono` is resized to two, not
    // appended to.
    SamplerateUtil::downmix(std::vector<float>{0.2f, 0.4f, 0.9f, 1.0f, 0.0f, 0.7f}, 3, mono);  // third ignored
    ASSERT_EQ(mono.size(), 2u);
    EXPECT_FLOAT_EQ(mono[0], 0.3f);
    EXPECT_FLOAT_EQ(mono[1], 0.5f);

    SamplerateUtil resampler;
    std::vector<float> out;
    // 44 blocks of 1024 stereo frames, the last starting at 44,032, so a little over one second at
    // 44.1 kHz with unbroken phase.
    for (size_t at = 0; at < 44100; at += 1024) {
        auto block = resampler.convertToMono16k(sine(1024, 2, 1000.0, 44100.0, at), 44100, 2);
        out.insert(out.end(), block->begin(), block->end());
    }
    // The 1 kHz tone keeps its 0.5 amplitude within 0.02, and almost nothing shows at 1.5 kHz, so
    // the frequency is not shifted.
    EXPECT_NEAR(testing_support::toneAmplitude(out, 1000.0, 16000.0), 0.5, 0.02);
    EXPECT_LT(testing_support::toneAmplitude(out, 1500.0, 16000.0), 0.01);
}
