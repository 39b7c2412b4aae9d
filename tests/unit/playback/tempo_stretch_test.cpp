// The tempo stretch over recordings made in the test: at 1x the input passes untouched; at the
// menu's other rates the output lasts the input's length over the rate, keeps the input's pitch,
// and holds its level from window to window (a seam between two windows out of phase would dip
// it); a start in the middle plays from there.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pages/detail_transcribe/tempo_stretch.h"
#include "sentence_tones.h"
#include "tone_analysis.h"

using app::TempoStretch;

namespace {

constexpr int kRate = 16000;

// A recording as a function of the frame, read as the player reads the file.
struct Recording {
    std::vector<float> frames;  // interleaved
    int channels = 1;
    TempoStretch::Source source() const {
        return [this](qint64 first, qint64 count, float* out) {
            for (qint64 i = 0; i < count * channels; ++i) {
                const qint64 at = first * channels + i;
                out[i] = at >= 0 && at < qint64(frames.size()) ? frames[size_t(at)] : 0.0f;
            }
        };
    }
    qint64 length() const { return qint64(frames.size()) / channels; }
};

Recording tones(const std::vector<double>& frequencies, double seconds, int channels = 1) {
    Recording r;
    r.channels = channels;
    const auto n = size_t(seconds * kRate);
    r.frames.resize(n * size_t(channels));
    for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c) {
            double v = 0;
            for (double f : frequencies)
                v += 0.3 / double(frequencies.size()) * std::sin(2 * M_PI * f * double(i) / kRate);
            r.frames[i * size_t(channels) + size_t(c)] = float(v);
        }
    return r;
}

// Everything the stretch makes, in pieces of `piece` frames as the server asks for them.
std::vector<float> stretchAll(const Recording& r, double rate, qint64 from = 0, qint64 piece = 1234) {
    TempoStretch stretch(r.channels, kRate);
    stretch.start(from, r.length(), rate);
    std::vector<float> out, buffer(size_t(piece * r.channels));
    while (!stretch.finished()) {
        const qint64 made = stretch.produce(buffer.data(), piece, r.source());
        out.insert(out.end(), buffer.begin(), buffer.begin() + made * r.channels);
        if (made < piece) break;
    }
    EXPECT_TRUE(stretch.finished());
    return out;
}

std::vector<float> channel(const std::vector<float>& frames, int channels, int c) {
    std::vector<float> out;
    for (size_t i = size_t(c); i < frames.size(); i += size_t(channels)) out.push_back(frames[i]);
    return out;
}

TEST(TempoStretch, AtTheNormalRateTheInputPassesUntouched) {
    const Recording r = tones({700}, 1.0);
    const std::vector<float> out = stretchAll(r, 1.0, 4000);
    ASSERT_EQ(out.size(), r.frames.size() - 4000);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), r.frames.begin() + 4000));
}

TEST(TempoStretch, EachRateKeepsThePitchAndTheLevelAndTakesItsTime) {
    const struct {
        const char* name;
        std::vector<double> tones;
        int channels;
    } inputs[] = {{"a tone", {700}, 1}, {"a chord", {300, 1100}, 1}, {"a stereo tone", {900}, 2}};
    for (const auto& input : inputs) {
        const Recording r = tones(input.tones, 2.0, input.channels);
        for (double rate : {0.75, 1.25, 1.5, 1.75, 2.0}) {
            SCOPED_TRACE(testing::Message() << input.name << " at " << rate);
            const std::vector<float> out = stretchAll(r, rate);
            const double frames = double(out.size()) / input.channels;
            EXPECT_NEAR(frames, double(r.length()) / rate, kRate * 0.02);  // within a window
            const std::vector<float> left = channel(out, input.channels, 0);
            const std::span<const float> body(left.data() + kRate / 10, left.size() - kRate / 5);
            for (double f : input.tones) {
                const double expected = 0.3 / double(input.tones.size());
                EXPECT_NEAR(testing_support::toneAmplitude(body, f, kRate), expected, expected * 0.1) << f << " Hz";
                EXPECT_LT(testing_support::toneAmplitude(body, f * rate, kRate), expected * 0.1)
                    << "heard at " << f * rate << " Hz";
            }
            // Every 10 ms keeps the level: windows joined out of phase would cancel each other.
            const double level = testing_support::rms(body);
            for (size_t at = 0; at + kRate / 100 <= body.size(); at += kRate / 100)
                ASSERT_NEAR(testing_support::rms(body.subspan(at, kRate / 100)), level, level * 0.25) << "at " << at;
        }
    }
}

TEST(TempoStretch, AStartInTheMiddlePlaysFromThere) {
    // Sentences of 300 ms, each its own tone: from the third sentence's start at 2x, the first
    // 50 ms are the third sentence's, and sentence k comes (k - 2) * 150 ms later.
    const QByteArray wav = testing_support::sentenceTonesWav(6, 300, kRate);
    Recording r;
    const auto* pcm = reinterpret_cast<const qint16*>(wav.constData() + 44);
    for (qsizetype i = 0; i < (wav.size() - 44) / 2; ++i) r.frames.push_back(float(qFromLittleEndian(pcm[i])) / 32768);
    const std::vector<float> out = stretchAll(r, 2.0, 600 * kRate / 1000);
    for (int k = 2; k < 6; ++k) {
        SCOPED_TRACE(k);
        const std::span<const float> sentence(out.data() + (k - 2) * 150 * kRate / 1000 + kRate / 100,
                                              100 * kRate / 1000);
        EXPECT_GT(testing_support::toneAmplitude(sentence, testing_support::sentenceTone(k), kRate), 0.25);
    }
}

}  // namespace
