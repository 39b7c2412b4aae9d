#include "audio_mixer.h"

#include <algorithm>

namespace host {

AudioMixer::AudioMixer(bool expectMic) : _speakerLeadLeft(kSpeakerDelaySamples), _expectMic(expectMic) {}

void AudioMixer::setPcmCallback(PcmCallback callback) {
    std::lock_guard guard(_mutex);
    _pcmCallback = std::move(callback);
}

AudioMixer::MicCounts AudioMixer::micCounts() {
    std::lock_guard guard(_mutex);
    return _counts;
}

float AudioMixer::mixSample(float mic, float speaker) {
    float v = mic * 0.6f + speaker * 0.4f;
    return std::clamp(v, -1.0f, 1.0f);
}

void AudioMixer::feedMicData(std::span<const float> samples) {
    if (!_expectMic) return;
    std::lock_guard guard(_mutex);
    if (!_expectMic) return;  // switched off while this block waited for the lock
    if (samples.empty()) return;
    if (_micTimelinePending) {
        // The system audio went on without the microphone: its first sample meets the system
        // audio 2,560 samples after the newest one, and silence fills the time up to there.
        size_t unmixed =
            _speakerBuffer.size() > kSpeakerDelaySamples ? _speakerBuffer.size() - kSpeakerDelaySamples : 0;
        _micBuffer.assign(unmixed + kSpeakerDelaySamples, 0.0f);
        _counts.silenceSamples += _micBuffer.size();
        _micTimelinePending = false;
        _micLateSamples = 0;
    } else if (_micLateSamples > 0) {
        // Their chunks went out with silence in their place.
        size_t late = std::min(_micLateSamples, samples.size());
        samples = samples.subspan(late);
        _micLateSamples -= late;
        _counts.droppedSamples += late;
    }
    _micDelivered = true;
    _micBuffer.insert(_micBuffer.end(), samples.begin(), samples.end());
    // The system audio stalled: the microphone may not pile up behind it.
    const size_t limit = kChunkSize + kMaxBacklogSamples;
    if (_micBuffer.size() > limit) {
        size_t excess = _micBuffer.size() - limit;
        _micBuffer.erase(_micBuffer.begin(), _micBuffer.begin() + std::ptrdiff_t(excess));
        _counts.droppedSamples += excess;
    }
    tryMix();
}

void AudioMixer::feedSpeakerData(std::span<const float> samples) {
    std::lock_guard guard(_mutex);
    if (_expectMic) {
        passLeadingSpeakerSamples(samples);
        _speakerBuffer.insert(_speakerBuffer.end(), samples.begin(), samples.end());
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

void AudioMixer::restartMicTimeline() {
    _micLateSamples = 0;
    _micDelivered = false;
    _micTimelinePending = false;
}

void AudioMixer::switchMicEnable(bool enable) {
    std::lock_guard guard(_mutex);
    bool was = _expectMic.exchange(enable);
    if (!was && enable) {
        _speakerLeadLeft = kSpeakerDelaySamples;
        restartMicTimeline();
    }
    if (!was || enable) return;
    // The first 2,560 samples went out alone or mixed; those past them have not been put out yet.
    if (_speakerBuffer.size() > kSpeakerDelaySamples && _pcmCallback)
        _pcmCallback(std::span<const float>(_speakerBuffer).subspan(kSpeakerDelaySamples));
    _speakerBuffer.clear();
    _micBuffer.clear();
}

void AudioMixer::countMissingMic(size_t missing) {
    _counts.silenceSamples += missing;
    if (!_micDelivered) {
        _micTimelinePending = true;
        return;
    }
    _micLateSamples += missing;
    if (_micLateSamples <= kSpeakerDelaySamples) return;
    // Longer away than the shift allows for: a stalled device rather than a late block.
    restartMicTimeline();
    _micTimelinePending = true;
}

void AudioMixer::tryMix() {
    float output[kChunkSize];
    while (_speakerBuffer.size() >= kSpeakerDelaySamples + kChunkSize) {
        size_t mic = std::min(_micBuffer.size(), kChunkSize);
        if (mic < kChunkSize && _speakerBuffer.size() < kSpeakerDelaySamples + kChunkSize + kMicWaitSamples) break;
        mixAlignedMic(_micBuffer.data(), mic, _speakerBuffer.data() + kSpeakerDelaySamples, output);
        _micBuffer.erase(_micBuffer.begin(), _micBuffer.begin() + std::ptrdiff_t(mic));
        _speakerBuffer.erase(_speakerBuffer.begin(), _speakerBuffer.begin() + kChunkSize);
        if (mic < kChunkSize) countMissingMic(kChunkSize - mic);
        if (_pcmCallback) _pcmCallback(std::span<const float>(output, kChunkSize));
    }
}

void AudioMixer::mixAlignedMic(const float* mic, size_t micSamples, const float* speaker, float* output) const {
    for (size_t i = 0; i < kChunkSize; ++i) output[i] = mixSample(i < micSamples ? mic[i] : 0.0f, speaker[i]);
}

}  // namespace host
