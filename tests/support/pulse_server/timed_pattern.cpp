#include "timed_pattern.h"

#include <cmath>
#include <span>

#include "tone_analysis.h"

namespace testing_support {
namespace {

constexpr int kSlotMs = 40;
constexpr int kSamplesPerMs = 16;

bool slotOn(int64_t slot) {
    uint64_t z = uint64_t(slot) + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return ((z ^ (z >> 31)) & 1) != 0;
}

// The lag in [lagFrom, lagTo] at which `compare(t, lag)` (nothing: not comparable) matches for the
// largest share of the milliseconds t of [fromMs, toMs); nothing unless that share is 75 % (a
// wrong lag matches about half of a random pattern; a loaded machine may make a source drop out
// for a moment).
template <typename Compare> std::optional<int> bestLag(int fromMs, int toMs, int lagFrom, int lagTo, Compare compare) {
    int best = 0;
    double bestShare = -1;
    for (int lag = lagFrom; lag <= lagTo; ++lag) {
        int matched = 0, compared = 0;
        for (int t = fromMs; t < toMs; ++t) {
            std::optional<bool> same = compare(t, lag);
            if (!same) continue;
            ++compared;
            matched += *same ? 1 : 0;
        }
        if (compared < 800) continue;
        const double share = double(matched) / compared;
        if (share > bestShare) {
            bestShare = share;
            best = lag;
        }
    }
    if (bestShare < 0.75) return std::nullopt;
    return best;
}

}  // namespace

bool patternOnAtMs(int64_t ms) { return ms >= 0 && slotOn(ms / kSlotMs); }

TimedSignal patternTone(SteadyTime origin, double frequency, bool carrier) {
    return [origin, frequency, carrier](SteadyTime t) {
        const double s = std::chrono::duration<double>(t - origin).count();
        const double under = carrier ? 0.15 * std::sin(2 * M_PI * kPatternMicCarrier * s) : 0.0;
        if (s < 0 || !patternOnAtMs(int64_t(s * 1000))) return float(under);
        return float(0.5 * std::sin(2 * M_PI * frequency * s) + under);
    };
}

std::vector<bool> toneOnPerMs(const std::vector<float>& samples, double frequency, double threshold) {
    const size_t window = 10 * kSamplesPerMs;
    std::vector<bool> on(samples.size() / kSamplesPerMs, false);
    for (size_t ms = 0; ms < on.size(); ++ms) {
        const size_t centre = ms * kSamplesPerMs + kSamplesPerMs / 2;
        if (centre < window / 2 || centre + window / 2 > samples.size()) continue;
        std::span<const float> part(samples.data() + centre - window / 2, window);
        on[ms] = toneAmplitude(part, frequency, 16000) > threshold;
    }
    return on;
}

PatternTones patternTonesOf(const std::vector<float>& samples) {
    // Mixed, the system tone is at 0.2 (0.5 alone) and the microphone's at 0.3.
    return {toneOnPerMs(samples, kPatternSystemTone, 0.1), toneOnPerMs(samples, kPatternMicTone, 0.15)};
}

std::optional<int> micLagMs(const PatternTones& tones, int fromMs, int toMs, int micFrom, int micTo) {
    return bestLag(fromMs, toMs, -1500, 1500, [&](int t, int lag) -> std::optional<bool> {
        const int m = t + lag;
        if (m < micFrom || m >= micTo) return std::nullopt;
        return tones.mic[size_t(m)] == tones.system[size_t(t)];
    });
}

std::optional<int> systemPatternStartMs(const PatternTones& tones, int fromMs, int toMs, int guessMs) {
    return bestLag(fromMs, toMs, guessMs - 1500, guessMs + 1500, [&](int t, int lag) -> std::optional<bool> {
        return patternOnAtMs(t + lag) == tones.system[size_t(t)];
    });
}

}  // namespace testing_support
