#pragma once
// Stream formats of the recording chain and the sample conversions every stage shares.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace host {

// Format flags, as the capture's logs print them.
constexpr uint32_t kFormatFlagIsFloat = 1u << 0;
constexpr uint32_t kFormatFlagIsSignedInteger = 1u << 2;
constexpr uint32_t kFormatFlagIsPacked = 1u << 3;

struct AudioStreamFormat {
    double sampleRate = 0;
    uint32_t formatFlags = 0;
    uint32_t bytesPerFrame = 0;
    uint32_t channelsPerFrame = 0;
    uint32_t bitsPerChannel = 0;
};

// What the system-audio capture reads: 44.1 kHz, stereo, signed 16-bit interleaved.
constexpr AudioStreamFormat kCaptureFormat{44100.0, kFormatFlagIsSignedInteger | kFormatFlagIsPacked, 4, 2, 16};
// What the recording keeps: 16 kHz mono.
constexpr int kRecordingSampleRate = 16000;

inline float int16ToFloat(int16_t sample) { return float(sample) / 32768.0f; }

// Limits to [-1, 1], scales by 32,767 and truncates toward zero: 1.0 -> 32767, 0.5 -> 16383.
inline int16_t floatToInt16(float sample) {
    if (std::isnan(sample)) return 0;
    float limited = std::clamp(sample, -1.0f, 1.0f);
    return static_cast<int16_t>(limited * 32767.0f);
}

inline void floatsToInt16(std::span<const float> in, std::vector<int16_t>& out) {
    out.resize(in.size());
    for (size_t i = 0; i < in.size(); ++i) out[i] = floatToInt16(in[i]);
}

inline void int16ToFloats(std::span<const int16_t> in, std::vector<float>& out) {
    out.resize(in.size());
    for (size_t i = 0; i < in.size(); ++i) out[i] = int16ToFloat(in[i]);
}

}  // namespace host
