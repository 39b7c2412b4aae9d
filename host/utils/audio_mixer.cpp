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
    _now = arrival;
    if (_micPlaced && _micLateSamples > 0) {
        // Their chunks went out with silence in their place.
        size_t late = std::min(_micLateSamples, samples.size());
        samples = samples.subspan(late);
        _micLateSamples -= late;
        _counts.droppedSamples += late;
    }
    _micBuffer.insert(_micBuffer.end(), samples.begin(), samples.end());
    if (_micPlaced && arrival <= _micSettlesUntil) settleMicPlace();
    // The system audio stalled: the microphone may not pile up behind it.
    const size_t limit = kChunkSize + kMaxBacklogSamples;
    if (_micBuffer.size() > limit) {
        size_t excess = _micBuffer.size() - limit;
        eraseMicFront(excess);
        _counts.droppedSamples += excess;
    }
    tryMix();
}

void AudioMixer::feedSpeakerData(std::span<const float> samples) {
    if (samples.empty()) return;
    const TimePoint arrival = _clock();
    std::lock_guard guard(_mutex);
    _speakerClock.add(arrival, samples.size());
    _now = arrival;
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
    _micInPlace = 0;
    forgetMicLead();
    _micClock.reset();
}

void AudioMixer::forgetMicLead() {
    _micLeadAt = 0;
    _micLeadSilence = 0;
    _micSettlesUntil = TimePoint::min();
}

void AudioMixer::eraseMicFront(size_t count) {
    _micBuffer.erase(_micBuffer.begin(), _micBuffer.begin() + std::ptrdiff_t(count));
    if (!_micPlaced) {
        _micInPlace -= std::min(_micInPlace, count);
        return;
    }
    const size_t beforeLead = std::min(_micLeadAt, count);
    _micLeadAt -= beforeLead;
    _micLeadSilence -= std::min(_micLeadSilence, count - beforeLead);
}

void AudioMixer::capturesPaused() {
    std::lock_guard guard(_mutex);
    // Samples still waiting for their place get it now, while the clocks know when they came.
    if (micAwaitsPlace()) placeMicByClock();
    // What came before the pause keeps its place; what comes after it is placed on clocks that
    // count from the resume.
    if (_micPlaced) {
        _micPlaced = false;
        _micInPlace = _micBuffer.size();
        _micLateSamples = 0;
        forgetMicLead();
    }
    _speakerBeforePause = _speakerBuffer.size();
    _micClock.reset();
    _speakerClock.reset();
}

bool AudioMixer::micAwaitsPlace() const {
    return !_micPlaced && _micBuffer.size() > _micInPlace && _micClock.known() && _speakerClock.known();
}

void AudioMixer::placeMicByClock() {
    // Each buffer ends with the newest sample of its stream. The microphone sample at index j
    // meets the system sample at j + 2,560, so the samples not yet in place move by what puts the
    // samples of one moment at the same index, but never further ahead than the microphone may
    // run (when the system audio stalled for long). They move as a whole, right behind those in
    // place, with silence in between.
    const double apart = _micClock.newestSample() - _speakerClock.newestSample();
    const int64_t shift = std::min<int64_t>(int64_t(_speakerBuffer.size()) - int64_t(_micBuffer.size()) +
                                                std::llround(apart * StreamClock::kSamplesPerSecond),
                                            int64_t(kChunkSize + kMaxBacklogSamples));
    // None goes before the system audio from after the last pause, nor onto the samples in place:
    // the oldest samples that would were captured while the recording was paused, or before
    // system audio that is mixed already, and are dropped.
    const int64_t lowest = int64_t(std::max(_speakerBeforePause, _micInPlace)) - int64_t(_micInPlace);
    const auto placedEnd = _micBuffer.begin() + std::ptrdiff_t(_micInPlace);
    if (shift < lowest) {
        const size_t early = std::min(_micBuffer.size() - _micInPlace, size_t(lowest - shift));
        _micBuffer.erase(placedEnd, placedEnd + std::ptrdiff_t(early));
        _counts.droppedSamples += early;
        if (_micBuffer.size() == _micInPlace) return;
    }
    const size_t silence = size_t(std::max(shift, lowest));
    _micBuffer.insert(_micBuffer.begin() + std::ptrdiff_t(_micInPlace), silence, 0.0f);
    _counts.silenceSamples += silence;
    _micPlaced = true;
    _micLeadAt = _micInPlace;
    _micLeadSilence = silence;
    _micInPlace = 0;
    _micLateSamples = 0;
    _micSettlesUntil = _now + kMicSettleTime;
}

void AudioMixer::settleMicPlace() {
    // The placed samples, and the silence still before them, sit where the clocks put their newest
    // sample when they were placed. A clock that has since seen the rest of a burst tells that the
    // samples were captured earlier: they move forward, over the silence and then over their
    // oldest samples, whose system audio has gone out. Never back: no block arrives before its
    // samples were captured.
    if (_micLateSamples > 0 || _micBuffer.size() <= _micLeadAt + _micLeadSilence) return;
    if (!_micClock.known() || !_speakerClock.known()) return;
    const double apart = _micClock.newestSample() - _speakerClock.newestSample();
    const int64_t placed = int64_t(_micBuffer.size() - _micLeadAt - _micLeadSilence);
    const int64_t silence = int64_t(_speakerBuffer.size()) - int64_t(_micLeadAt) - placed +
                            std::llround(apart * StreamClock::kSamplesPerSecond);
    if (int64_t(_micLeadSilence) - silence <= int64_t(kMicMoveSamples)) return;
    // Placed anew, behind those from before a pause.
    const auto leadStart = _micBuffer.begin() + std::ptrdiff_t(_micLeadAt);
    _micBuffer.erase(leadStart, leadStart + std::ptrdiff_t(_micLeadSilence));
    _counts.silenceSamples -= _micLeadSilence;
    _micPlaced = false;
    _micInPlace = _micLeadAt;
    const TimePoint settlesUntil = _micSettlesUntil;
    placeMicByClock();
    _micSettlesUntil = settlesUntil;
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
    _speakerBeforePause = 0;
    _micBuffer.clear();
    _micInPlace = 0;
    forgetMicLead();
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
    float output[kChunkSize];
    while (_speakerBuffer.size() >= kSpeakerDelaySamples + kChunkSize) {
        // Placed once the chunk to mix needs them, so that both clocks have seen as many blocks as
        // they can: at a start, when the system audio is first mixed; after a pause, when the
        // samples from before it run out.
        if (_micInPlace < kChunkSize && micAwaitsPlace()) placeMicByClock();
        size_t mic = std::min(_micPlaced ? _micBuffer.size() : _micInPlace, kChunkSize);
        if (mic < kChunkSize && _speakerBuffer.size() < kSpeakerDelaySamples + kChunkSize + kMicWaitSamples) break;
        mixAlignedMic(_micBuffer.data(), mic, _speakerBuffer.data() + kSpeakerDelaySamples, output);
        eraseMicFront(mic);
        _speakerBuffer.erase(_speakerBuffer.begin(), _speakerBuffer.begin() + kChunkSize);
        _speakerBeforePause -= std::min(_speakerBeforePause, kChunkSize);
        if (mic < kChunkSize) countMissingMic(kChunkSize - mic);
        if (_pcmCallback) _pcmCallback(std::span<const float>(output, kChunkSize));
    }
}

void AudioMixer::mixAlignedMic(const float* mic, size_t micSamples, const float* speaker, float* output) const {
    for (size_t i = 0; i < kChunkSize; ++i) output[i] = mixSample(i < micSamples ? mic[i] : 0.0f, speaker[i]);
}

}  // namespace host
