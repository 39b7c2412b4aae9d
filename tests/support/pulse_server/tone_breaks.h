#pragma once
// Where a steady tone breaks: a stretch of silence, a skip or a jump of its phase. The samples are
// cut into blocks of one period each; a block's complex amplitude (the tone's level and phase) is
// the same for every block of a steady tone, whatever the phase it started with. A block whose
// amplitude differs from the one two blocks before by more than a tenth of the tone's level is a
// break: a phase jump of 0.1 rad (one frame skipped at 44.1 kHz is 0.14 rad at 1 kHz) or a level
// that falls by a tenth. Breaks closer together than `mergeMs` are one hole, as is a stretch of
// silence from edge to edge: a stall's silence and the skip after it belong together.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace testing_support {

struct ToneBreaks {
    int holes = 0;
    double seconds = 0;      // of samples looked at
    double level = 0;        // the tone's amplitude
    double longestMs = 0;    // the longest hole, from its first to its last break
    double silentMs = 0;     // blocks below half the tone's level, all told
    std::vector<double> at;  // each hole's start, in seconds from the first sample looked at

    double perMinute() const { return seconds > 0 ? holes * 60.0 / seconds : -1; }
};

// `rate` must hold a whole number of periods of `frequency`.
inline ToneBreaks toneBreaks(const std::vector<float>& samples, int rate, double frequency, size_t from, size_t to,
                             double mergeMs = 50) {
    ToneBreaks result;
    to = std::min(to, samples.size());
    const auto period = size_t(std::lround(rate / frequency));
    if (period == 0 || to <= from + 3 * period) return result;
    std::vector<std::complex<double>> blocks;
    for (size_t at = from; at + period <= to; at += period) {
        std::complex<double> sum;
        for (size_t i = 0; i < period; ++i)
            sum += double(samples[at + i]) * std::polar(1.0, -2 * M_PI * double(i) / double(period));
        blocks.push_back(sum * (2.0 / double(period)));
    }
    // A block that straddles a break mixes two amplitudes of the tone's level, never more: the
    // largest is the level, however much of the stretch is silent. Without any tone all is a hole.
    for (const auto& b : blocks) result.level = std::max(result.level, std::abs(b));
    result.level = std::max(result.level, 1e-3);
    result.seconds = double(blocks.size() * period) / rate;
    const double blockMs = 1000.0 * double(period) / rate;
    double lastBreakMs = -1e9, holeStartMs = 0;
    for (size_t k = 2; k < blocks.size(); ++k) {
        // A silent block belongs to the hole its first edge began: its other edge is no new hole.
        const bool silent = std::abs(blocks[k]) < 0.5 * result.level;
        if (silent) result.silentMs += blockMs;
        if (!silent && std::abs(blocks[k] - blocks[k - 2]) <= 0.1 * result.level) continue;
        const double ms = double(k) * blockMs;
        if (ms - lastBreakMs > mergeMs) {
            ++result.holes;
            result.at.push_back(ms / 1000.0);
            holeStartMs = ms;
        }
        lastBreakMs = ms;
        result.longestMs = std::max(result.longestMs, ms - holeStartMs + blockMs);
    }
    return result;
}

}  // namespace testing_support
