#include "audio_mixer.h"

#include <algorithm>
#include <cmath>

namespace host {

AudioMixer::AudioMixer(bool expectMic, Clock clock)
    : _speakerLeadLeft(kSpeakerDelaySamples),
      _clock(clock ? std::move(clock) : Clock(&std::chrono::steady_clock::now)),
      _expectMic(expectMic) {}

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
    const TimePoint arrival = _clock();
    std::lock_guard guard(_mutex);
    if (!_expectMic) return;  // switched off while this block waited for the lock
    if (samples.empty()) return;
    _micClock.add(arrival, samples.size());
    if (_micPlaced && _micLateSamples > 0) {
        // Their chunks went out with silence in their place.
        size_t late = std::min(_micLateSamples, samples.size());
        samples = samples.subspan(late);
        _micLateSamples -= late;
        _counts.droppedSamples += late;
    }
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
    if (samples.empty()) return;
    const TimePoint arrival = _clock();
    std::lock_guard guard(_mutex);
    _speakerClock.add(arrival, samples.size());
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
    _micPlaced = false;
    _micClock.reset();
}

void AudioMixer::placeMicByClock() {
    // Each buffer ends with the newest sample of its stream. The microphone sample at index j
    // meets the system sample at j + 2,560, so the microphone's samples move by what puts the
    // samples of one moment at the same index, but never further ahead than the microphone may
    // run (when the system audio stalled for long).
    const double apart = _micClock.newestSample() - _speakerClock.newestSample();
    const int64_t shift = std::min<int64_t>(int64_t(_speakerBuffer.size()) - int64_t(_micBuffer.size()) +
                                                std::llround(apart * StreamClock::kSamplesPerSecond),
                                            int64_t(kChunkSize + kMaxBacklogSamples));
    if (shift >= 0) {
        _micBuffer.insert(_micBuffer.begin(), size_t(shift), 0.0f);
        _counts.silenceSamples += uint64_t(shift);
    } else {
        // Captured before the system audio that is still to be mixed: their time has gone out.
        const size_t early = std::min(_micBuffer.size(), size_t(-shift));
        _micBuffer.erase(_micBuffer.begin(), _micBuffer.begin() + std::ptrdiff_t(early));
        _counts.droppedSamples += early;
        if (_micBuffer.empty()) return;
    }
    _micPlaced = true;
    _micLateSamples = 0;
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
    if (!_micPlaced) return;  // placed by the clock when it comes
    _micLateSamples += missing;
    if (_micLateSamples <= kSpeakerDelaySamples) return;
    // Longer away than the shift allows for: a stalled device rather than a late block.
    restartMicTimeline();
}

void AudioMixer::tryMix() {
    // Placed once the system audio is about to be mixed, so that both clocks have seen a few blocks.
    if (!_micPlaced && !_micBuffer.empty() && _speakerBuffer.size() >= kSpeakerDelaySamples + kChunkSize)
        placeMicByClock();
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
