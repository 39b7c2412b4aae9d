#include "audio_mixer.h"

#include <algorithm>

namespace host {

AudioMixer::AudioMixer(bool expectMic) : _speakerLeadLeft(kSpeakerDelaySamples), _expectMic(expectMic) {}

void AudioMixer::setPcmCallback(PcmCallback callback) {
    std::lock_guard guard(_mutex);
    _pcmCallback = std::move(callback);
}

float AudioMixer::mixSample(float mic, float speaker) {
    float v = mic * 0.6f + speaker * 0.4f;
    return std::clamp(v, -1.0f, 1.0f);
}

void AudioMixer::appendBounded(std::vector<float>& buffer, std::span<const float> samples, size_t limit) {
    buffer.insert(buffer.end(), samples.begin(), samples.end());
    if (buffer.size() > limit) buffer.erase(buffer.begin(), buffer.begin() + (buffer.size() - limit));
}

void AudioMixer::feedMicData(std::span<const float> samples) {
    if (!_expectMic) return;
    std::lock_guard guard(_mutex);
    if (!_expectMic) return;  // switched off while this block waited for the lock
    appendBounded(_micBuffer, samples, kChunkSize + kMaxBacklogSamples);
    tryMix();
}

void AudioMixer::feedSpeakerData(std::span<const float> samples) {
    std::lock_guard guard(_mutex);
    if (_expectMic) {
        passLeadingSpeakerSamples(samples);
        appendBounded(_speakerBuffer, samples, kSpeakerDelaySamples + kChunkSize + kMaxBacklogSamples);
        tryMix();
    } else if (_pcmCallback) {
        _pcmCallback(samples);
    }
}

void AudioMixer::passLeadingSpeakerSamples(std::span<const float>& samples) {
    size_t alone = std::min(_speakerLeadLeft, samples.size());
    if (alone == 0) return;
    // These samples also fill the delay window: the first mix takes the system audio after them.
    _speakerBuffer.insert(_speakerBuffer.end(), samples.begin(), samples.begin() + alone);
    if (_pcmCallback) _pcmCallback(samples.first(alone));
    _speakerLeadLeft -= alone;
    samples = samples.subspan(alone);
}

void AudioMixer::switchMicEnable(bool enable) {
    std::lock_guard guard(_mutex);
    bool was = _expectMic.exchange(enable);
    if (!was && enable) _speakerLeadLeft = kSpeakerDelaySamples;
    if (!was || enable) return;
    // The first 2,560 samples went out alone or mixed; those past them have not been put out yet.
    if (_speakerBuffer.size() > kSpeakerDelaySamples && _pcmCallback)
        _pcmCallback(std::span<const float>(_speakerBuffer).subspan(kSpeakerDelaySamples));
    _speakerBuffer.clear();
    _micBuffer.clear();
}

void AudioMixer::tryMix() {
    float output[kChunkSize];
    while (_micBuffer.size() >= kChunkSize && _speakerBuffer.size() >= kSpeakerDelaySamples + kChunkSize) {
        mixAlignedMic(_micBuffer.data(), _speakerBuffer.data() + kSpeakerDelaySamples, output);
        _micBuffer.erase(_micBuffer.begin(), _micBuffer.begin() + kChunkSize);
        _speakerBuffer.erase(_speakerBuffer.begin(), _speakerBuffer.begin() + kChunkSize);
        if (_pcmCallback) _pcmCallback(std::span<const float>(output, kChunkSize));
    }
}

void AudioMixer::mixAlignedMic(const float* mic, const float* speaker, float* output) const {
    for (size_t i = 0; i < kChunkSize; ++i) output[i] = mixSample(mic[i], speaker[i]);
}

}  // namespace host
