#pragma once
// Measuring a tone in recorded samples.
#include <cmath>
#include <complex>
#include <cstdint>
#include <span>
#include <vector>

namespace testing_support {

// Amplitude of the sine at `frequency` in the samples (single-bin Fourier transform).
inline double toneAmplitude(std::span<const float> samples, double frequency, double sampleRate) {
    if (samples.empty()) return 0.0;
    std::complex<double> sum;
    const double w = 2.0 * M_PI * frequency / sampleRate;
    for (size_t n = 0; n < samples.size(); ++n) sum += double(samples[n]) * std::polar(1.0, -w * double(n));
    return 2.0 * std::abs(sum) / double(samples.size());
}

inline double rms(std::span<const float> samples) {
    if (samples.empty()) return 0.0;
    double sum = 0;
    for (float s : samples) sum += double(s) * s;
    return std::sqrt(sum / double(samples.size()));
}

inline std::vector<float> int16ToFloat(std::span<const int16_t> samples) {
    std::vector<float> out(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) out[i] = float(samples[i]) / 32768.0f;
    return out;
}

}  // namespace testing_support
