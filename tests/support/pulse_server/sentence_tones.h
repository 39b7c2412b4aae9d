#pragma once
// Recordings whose sentences can be told apart at the sink's monitor: sentence i is a sine of its
// own frequency (one of eight multiples of 100 Hz, in turn), the sentences one after another
// without a pause. What a player plays is then known from the monitor: the first tone heard after
// a moment, how soon, and whether it belongs to the sentence that should play.
#include <QByteArray>
#include <QtEndian>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>

#include "tone_analysis.h"

namespace testing_support {

inline constexpr double kSentenceTones[] = {500, 700, 900, 1100, 1300, 1500, 1700, 1900};
inline constexpr double kSentenceToneAmplitude = 0.3;

inline double sentenceTone(int64_t sentence) { return kSentenceTones[sentence % std::size(kSentenceTones)]; }

// A mono 16-bit WAV of `sentences` sentences of `sentenceMs` each.
inline QByteArray sentenceTonesWav(int sentences, int sentenceMs, int rate = 16000) {
    const int64_t perSentence = int64_t(sentenceMs) * rate / 1000;
    QByteArray pcm(qsizetype(perSentence * sentences * 2), '\0');
    auto* out = reinterpret_cast<int16_t*>(pcm.data());
    for (int64_t i = 0; i < perSentence * sentences; ++i) {
        const double v = kSentenceToneAmplitude * std::sin(2 * M_PI * sentenceTone(i / perSentence) * double(i) / rate);
        out[i] = qToLittleEndian(int16_t(std::lround(v * 32767)));
    }
    QByteArray wav("RIFF");
    auto u32 = [&](quint32 v) { wav.append(reinterpret_cast<const char*>(&(v = qToLittleEndian(v))), 4); };
    auto u16 = [&](quint16 v) { wav.append(reinterpret_cast<const char*>(&(v = qToLittleEndian(v))), 2); };
    u32(36 + quint32(pcm.size()));
    wav.append("WAVEfmt ");
    u32(16), u16(1), u16(1), u32(quint32(rate)), u32(quint32(rate) * 2), u16(2), u16(16);
    wav.append("data");
    u32(quint32(pcm.size()));
    return wav + pcm;
}

struct HeardTone {
    std::optional<double> frequency;  // none: none of the tones was heard
    size_t at = 0;                    // the sample where it starts
};

// The first of the sentence tones heard from sample `from` on, other than `still` (the tone that
// played before the moment and may go on for a while): windows of 10 ms, 5 ms apart, each
// giving its loudest tone when that reaches half the recording's amplitude.
inline HeardTone firstSentenceTone(std::span<const float> samples, size_t from, double rate,
                                   std::optional<double> still = std::nullopt) {
    const auto window = size_t(rate / 100), step = window / 2;
    for (size_t at = from; at + window <= samples.size(); at += step) {
        double loudest = kSentenceToneAmplitude / 2, found = 0;
        for (double tone : kSentenceTones)
            if (const double a = toneAmplitude(samples.subspan(at, window), tone, rate); a >= loudest)
                loudest = a, found = tone;
        if (found > 0 && found != still) return {found, at};
    }
    return {};
}

}  // namespace testing_support
