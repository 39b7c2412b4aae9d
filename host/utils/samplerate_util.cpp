#include "samplerate_util.h"

#include <samplerate.h>

#include <algorithm>

#include "audio_format.h"
#include "logger/logger.h"

namespace host {
namespace {
constexpr const char* kSamplerateUtilTag = "SamplerateUtil";
}

SamplerateUtil::~SamplerateUtil() {
    if (state_) src_delete(state_);
}

void SamplerateUtil::downmix(std::span<const float> samples, unsigned channels, std::vector<float>& mono) {
    size_t frames = channels ? samples.size() / channels : 0;
    mono.resize(frames);
    if (channels == 1) {
        std::copy_n(samples.begin(), frames, mono.begin());
        return;
    }
    for (size_t f = 0; f < frames; ++f) {
        float mixed = (samples[f * channels] + samples[f * channels + 1]) * 0.5f;
        mono[f] = std::clamp(mixed, -1.0f, 1.0f);
    }
}

void SamplerateUtil::downmix(std::span<const int16_t> samples, unsigned channels, std::vector<float>& mono) {
    size_t frames = channels ? samples.size() / channels : 0;
    mono.resize(frames);
    for (size_t f = 0; f < frames; ++f) {
        const int16_t* frame = &samples[f * channels];
        // (a / 32768 + b / 32768) * 0.5, exactly; never beyond [-1, 1].
        mono[f] = channels == 1 ? float(frame[0]) / 32768.0f : float(int(frame[0]) + int(frame[1])) / 65536.0f;
    }
}

bool SamplerateUtil::validInput(size_t samples, int sourceSampleRate, unsigned sourceChannels) {
    if (sourceChannels < 1 || sourceChannels > 8 || sourceSampleRate < 1 || samples == 0) {
        Logger::shared().errorWithTag(kSamplerateUtilTag, "Invalid input for convertToMono16kFloat.");
        return false;
    }
    return true;
}

std::optional<std::vector<float>> SamplerateUtil::convertToMono16k(std::span<const float> samples, int sourceSampleRate,
                                                                   unsigned sourceChannels) {
    if (!validInput(samples.size(), sourceSampleRate, sourceChannels)) return std::nullopt;
    downmix(samples, sourceChannels, mono_);
    return resampleMono(sourceSampleRate);
}

std::optional<std::vector<float>> SamplerateUtil::convertToMono16k(std::span<const int16_t> samples,
                                                                   int sourceSampleRate, unsigned sourceChannels) {
    if (!validInput(samples.size(), sourceSampleRate, sourceChannels)) return std::nullopt;
    downmix(samples, sourceChannels, mono_);
    return resampleMono(sourceSampleRate);
}

std::optional<std::vector<float>> SamplerateUtil::resampleMono(int sourceSampleRate) {
    if (!state_ || stateRate_ != sourceSampleRate) {
        if (state_) src_delete(state_);
        heldFrame_.reset();  // of the former rate
        int error = 0;
        state_ = src_new(SRC_LINEAR, 1, &error);
        if (!state_) {
            Logger::shared().errorWithTag(kSamplerateUtilTag, std::string("src_new error: ") + src_strerror(error));
            return std::nullopt;
        }
        stateRate_ = sourceSampleRate;
    }
    if (heldFrame_) {
        mono_.insert(mono_.begin(), *heldFrame_);
        heldFrame_.reset();
    }
    if (mono_.empty()) return std::vector<float>{};

    const double ratio = double(kRecordingSampleRate) / sourceSampleRate;
    std::vector<float> out;
    out.reserve(size_t(double(mono_.size()) * ratio + 2.0));
    SRC_DATA data{};
    data.data_in = mono_.data();
    data.input_frames = long(mono_.size());
    data.src_ratio = ratio;
    data.end_of_input = 0;
    float chunk[1024];
    // The converter may stop early when its output space is full; go on until it took every frame.
    while (data.input_frames > 0) {
        // Handed a single frame while its position is below one sample, the linear converter of
        // libsamplerate 0.2.2 interpolates from the float before the buffer: a wrong sample and a
        // read out of bounds. The server splits blocks down to single frames when it resamples the
        // loopback, so a lone frame waits for the next block instead.
        if (data.input_frames == 1) {
            heldFrame_ = *data.data_in;
            break;
        }
        data.data_out = chunk;
        data.output_frames = long(std::size(chunk));
        if (int error = src_process(state_, &data)) {
            Logger::shared().errorWithTag(kSamplerateUtilTag, std::string("src_process error: ") + src_strerror(error));
            src_delete(state_);
            state_ = nullptr;
            return std::nullopt;
        }
        out.insert(out.end(), chunk, chunk + data.output_frames_gen);
        if (data.input_frames_used == 0 && data.output_frames_gen == 0) break;
        data.data_in += data.input_frames_used;
        data.input_frames -= data.input_frames_used;
    }
    return out;
}

}  // namespace host
