#pragma once
// A random on/off pattern of the clock that a test plays into the system audio and writes into a
// microphone at once, and what finds in a 16 kHz recording where each source sits in it: a sound
// that happens at one moment in both shows how far apart the recording puts them.
#include <cstdint>
#include <optional>
#include <vector>

#include "timed_signals.h"

namespace testing_support {

constexpr double kPatternSystemTone = 1000.0;
constexpr double kPatternMicTone = 440.0;
// A steady tone under the microphone's pattern, that shows where the microphone is missing.
constexpr double kPatternMicCarrier = 2000.0;

// Whether the pattern sounds `ms` after its origin (40 ms slots; no two stretches look alike).
bool patternOnAtMs(int64_t ms);
// The pattern as a tone of `frequency` at 0.5 (with `carrier`, over the steady tone at 0.15).
TimedSignal patternTone(SteadyTime origin, double frequency, bool carrier = false);

// Per millisecond of a 16 kHz recording: whether the tone sounds in the 10 ms around it.
std::vector<bool> toneOnPerMs(const std::vector<float>& samples, double frequency, double threshold);

// Where each source's pattern sounds in a recording that mixes them (the system audio at 0.4,
// the microphone at 0.6 of their levels).
struct PatternTones {
    std::vector<bool> system, mic;
};
PatternTones patternTonesOf(const std::vector<float>& samples);

// How much later than the system audio a sound of the same moment comes out from the microphone,
// measured over [fromMs, toMs) of the recording against the microphone in [micFrom, micTo);
// nothing when no lag matches three quarters of the milliseconds compared.
std::optional<int> micLagMs(const PatternTones& tones, int fromMs, int toMs, int micFrom, int micTo);
// The moment of the pattern (ms after its origin) that the system audio holds at the
// recording's first millisecond, measured over [fromMs, toMs); near `guessMs`.
std::optional<int> systemPatternStartMs(const PatternTones& tones, int fromMs, int toMs, int guessMs);

}  // namespace testing_support
