#pragma once
// Turns captured blocks (interleaved float samples at the device's rate) into 16 kHz mono.
// One instance per capture: the converter's position is carried from block to block, so the
// output count follows the input exactly over any length (no per-block rounding), and the samples
// are those of one conversion of the whole stream however the blocks are cut.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

typedef struct SRC_STATE_tag SRC_STATE;

namespace host {

class SamplerateUtil {
public:
    SamplerateUtil() = default;
    ~SamplerateUtil();
    SamplerateUtil(const SamplerateUtil&) = delete;
    SamplerateUtil& operator=(const SamplerateUtil&) = delete;

    // Gives the 16 kHz mono samples of one block, or nothing on invalid input (1 to 8 channels,
    // a rate of at least 1, a non-empty block) or a converter error. A change of rate starts a
    // new converter.
    std::optional<std::vector<float>> convertToMono16k(std::span<const float> samples, int sourceSampleRate,
                                                       unsigned sourceChannels);
    // The same for 16-bit samples (each taken as sample / 32,768), without a float copy first.
    std::optional<std::vector<float>> convertToMono16k(std::span<const int16_t> samples, int sourceSampleRate,
                                                       unsigned sourceChannels);

    // Mono down-mix: the first channel alone, or (first + second) / 2 limited to [-1, 1].
    static void downmix(std::span<const float> samples, unsigned channels, std::vector<float>& mono);
    static void downmix(std::span<const int16_t> samples, unsigned channels, std::vector<float>& mono);

private:
    static bool validInput(size_t samples, int sourceSampleRate, unsigned sourceChannels);
    std::optional<std::vector<float>> resampleMono(int sourceSampleRate);

    SRC_STATE* state_ = nullptr;
    int stateRate_ = 0;
    std::vector<float> mono_;
    // A lone last frame, converted with the next block.
    std::optional<float> heldFrame_;
};

}  // namespace host
