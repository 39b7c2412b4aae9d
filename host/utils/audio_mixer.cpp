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

size_t AudioMixer::micWaitSamples() {
    std::lock_guard guard(_mutex);
    return _micWaitSamples;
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
    if (_cut) _cut->mic.follow(_micClock, arrival);
    // How far the block's oldest sample is behind the newest system sample: at least the length
    // of its delivery (the pieces of one device buffer come one right after another), and once
    // placed, where it goes by count against the system audio's end (a microphone delayed on its
    // way comes that much later than its length).
    const bool piece = _micLastArrival != TimePoint::min() && arrival - _micLastArrival <= kMicPieceGap;
    _micDeliverySamples = piece ? _micDeliverySamples + samples.size() : samples.size();
    _micLastArrival = arrival;
    const int64_t behind =
        _micPlaced ? int64_t(_speakerBuffer.size()) - (int64_t(_micBuffer.size()) - int64_t(_micLateSamples)) : 0;
    learnMicDelivery(arrival, std::max(_micDeliverySamples, size_t(std::max<int64_t>(behind, 0))));
    _now = arrival;
    if (_micPlaced && _micLateSamples > 0) {
        // Their chunks went out with silence in their place.
        size_t late = std::min(_micLateSamples, samples.size());
        samples = samples.subspan(late);
        _micLateSamples -= late;
        _counts.droppedSamples += late;
    }
    _micBuffer.insert(_micBuffer.end(), samples.begin(), samples.end());
    if (_micPlaced && _micSettlesUntil != TimePoint::min()) settleMicPlace(arrival > _micSettlesUntil);
    // The system audio stalled: the microphone may not pile up behind it. Dropping its oldest
    // samples moves the rest forward, so only when the system audio brings nothing for a while:
    // after the program's reading of both captures stalled, the microphone's backlog may come
    // just before the system audio's, which brings the samples it meets.
    const size_t limit = kChunkSize + kMaxBacklogSamples;
    if (_micBuffer.size() <= limit) {
        _micOverLimitSince = TimePoint::min();
    } else if (_micOverLimitSince == TimePoint::min()) {
        _micOverLimitSince = arrival;
    } else if (arrival - _micOverLimitSince > kSpeakerStallTime) {
        size_t excess = _micBuffer.size() - limit;
        // Those in place move forward with the rest; where the next one belongs moves with them.
        if (!_micPlaced) _micNextAt -= int64_t(std::min(excess, _micInPlace));
        eraseMicFront(excess);
        _counts.droppedSamples += excess;
    }
    // A piece that follows another right away starts no mix: the rest of the delivery may still
    // move what came so far; the next system-audio block mixes.
    if (!piece || !_micPlaced) tryMix();
}

void AudioMixer::feedSpeakerData(std::span<const float> samples) {
    if (samples.empty()) return;
    const TimePoint arrival = _clock();
    std::lock_guard guard(_mutex);
    _micOverLimitSince = TimePoint::min();
    _speakerClock.add(arrival, samples.size());
    if (_cut) _cut->speaker.follow(_speakerClock, arrival);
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

void AudioMixer::learnMicDelivery(TimePoint arrival, size_t lateness) {
    if (arrival >= _latenessSecondEnds) {
        // A new second (or several, after a stall): the oldest seconds are forgotten.
        size_t passed = 1;
        if (_latenessSecondEnds != TimePoint::min())
            passed += size_t(std::chrono::duration_cast<std::chrono::seconds>(arrival - _latenessSecondEnds).count());
        passed = std::min(passed, kDeliverySeconds);
        std::rotate(_micLateness.begin(), _micLateness.begin() + std::ptrdiff_t(passed), _micLateness.end());
        std::fill(_micLateness.end() - std::ptrdiff_t(passed), _micLateness.end(), size_t(0));
        _latenessSecondEnds = arrival + std::chrono::seconds(1);
    }
    _micLateness.back() = std::max(_micLateness.back(), lateness);
    _micDelivered = true;
    // The largest of the last seconds. (After a stall's backlog it is the longest for a while:
    // that costs nothing while the microphone comes on time.)
    const size_t needed = *std::max_element(_micLateness.begin(), _micLateness.end()) + kMicWaitMarginSamples;
    _micWaitSamples = std::clamp(needed > kSpeakerDelaySamples ? needed - kSpeakerDelaySamples : size_t(0),
                                 kMicWaitSamples, kMaxMicWaitSamples);
}

void AudioMixer::restartMicTimeline() {
    _micLateSamples = 0;
    _micPlaced = false;
    _micInPlace = 0;
    forgetMicLead();
    _micClock.reset();
    _cut.reset();
}

void AudioMixer::cutMicTimeline(int64_t nextAt) {
    // The system audio's clock is cut with the microphone's also when it goes on unbroken (a
    // stalled microphone): both are read by one thread, so when that thread falls behind, both
    // clocks see their blocks come later after the cut than before it, and only what the
    // microphone missed beyond that is its own.
    if (_micClock.known() && _speakerClock.known()) {
        _cut.emplace(Cut{StreamCut(_micClock), StreamCut(_speakerClock), 0.0});
        _micNextAt = nextAt;
    } else {
        _cut.reset();  // nothing to keep the place by: placed by the clocks afresh
    }
    _micPlaced = false;
    _micInPlace = _micBuffer.size();
    _micLateSamples = 0;
    forgetMicLead();
    _micClock.reset();
    _speakerClock.reset();
}

void AudioMixer::cutSpeakerTimeline() {
    // The microphone awaits its place since an earlier cut: the system audio's time away now adds
    // to what it missed then (when it came in between; else that gap goes on).
    if (!_speakerClock.known()) return;
    _cut->speakerMissed += _cut->speaker.missed();
    _cut->speaker = StreamCut(_speakerClock);
}

int64_t AudioMixer::micNextByCount() const {
    // After those held, or after those the mix still owes (late), which the cut leaves as silence.
    return int64_t(_micBuffer.size()) - int64_t(_micLateSamples);
}

int64_t AudioMixer::micMissedMoreAtCut() const {
    const double speaker = _cut->speakerMissed + _cut->speaker.missed();
    return std::llround((_cut->mic.missed() - speaker) * StreamClock::kSamplesPerSecond);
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
    // count from the resume, as far from it as the clocks before the pause put it.
    if (_micPlaced) {
        cutMicTimeline(micNextByCount());
    } else if (_cut && _micClock.known()) {
        // All the microphone brought since the last cut belonged before its place and was
        // dropped: the next sample follows the newest of them.
        cutMicTimeline(_micNextAt + micMissedMoreAtCut() + _micClock.samples());
    } else if (_cut) {
        cutSpeakerTimeline();
    }
    _speakerBeforePause = _speakerBuffer.size();
    _micClock.reset();
    _speakerClock.reset();
}

bool AudioMixer::micAwaitsPlace() const {
    return !_micPlaced && _micBuffer.size() > _micInPlace && _micClock.known() && _speakerClock.known();
}

void AudioMixer::placeMicByClock() {
    if (_cut) {
        // Right behind the samples before the cut, moved by how much longer the microphone was
        // away than the system audio. The newest sample is the clock's last since the cut (some
        // before it may have been dropped already).
        _micMissedMoreUsed = micMissedMoreAtCut();
        const int64_t newest = _micNextAt + _micMissedMoreUsed + _micClock.samples() - 1;
        const bool behindTheMix = newest < int64_t(std::max(_speakerBeforePause, _micInPlace));
        if (!behindTheMix || _now - _cut->mic.firstArrival().value_or(_now) <= kMicDelayedTime) {
            placeMic(newest + 1 - int64_t(_micBuffer.size()));
            return;
        }
        // Its samples keep coming after the mix has passed where they belong: they are delayed
        // on their way, not lost, and from now on sit where the clocks put them.
        _cut.reset();
    }
    // Each buffer ends with the newest sample of its stream. The microphone sample at index j
    // meets the system sample at j + 2,560, so the samples not yet in place move by what puts the
    // samples of one moment at the same index.
    const double apart = _micClock.newestSample() - _speakerClock.newestSample();
    placeMic(int64_t(_speakerBuffer.size()) - int64_t(_micBuffer.size()) +
             std::llround(apart * StreamClock::kSamplesPerSecond));
    _micFirstSettles = _now + kMicSettleTime;
}

void AudioMixer::placeMic(int64_t shift) {
    // The samples not yet in place move as a whole, right behind those in place, with `shift`
    // samples of silence in between, but never further ahead than the microphone may run (when
    // the system audio stalled for long).
    shift = std::min<int64_t>(shift, int64_t(kChunkSize + kMaxBacklogSamples));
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

void AudioMixer::settleMicPlace(bool last) {
    // The placed samples, and the silence still before them, sit where the clocks put them when
    // they were placed. Clocks that have since seen more blocks know better: a burst's later
    // blocks tell the microphone's samples were captured earlier, the system audio's blocks tell
    // the same of its samples, and each side of a cut is compared over more samples. The samples
    // move forward (over the silence, then over their oldest samples, whose system audio has gone
    // out) or back (behind more silence) when the clocks now put them far from where they sit,
    // and, after a cut, once more by any part of a millisecond when the time to settle is over.
    if (_micLateSamples > 0 || _micBuffer.size() <= _micLeadAt + _micLeadSilence) return;
    if (!_micClock.known() || !_speakerClock.known()) return;
    int64_t silence;  // the silence the clocks now put before the placed samples
    int64_t missedMore = 0;
    if (_cut) {
        missedMore = micMissedMoreAtCut();
        silence = int64_t(_micLeadSilence) + missedMore - _micMissedMoreUsed;
    } else {
        const double apart = _micClock.newestSample() - _speakerClock.newestSample();
        const int64_t placed = int64_t(_micBuffer.size() - _micLeadAt - _micLeadSilence);
        silence = int64_t(_speakerBuffer.size()) - int64_t(_micLeadAt) - placed +
                  std::llround(apart * StreamClock::kSamplesPerSecond);
    }
    const TimePoint settlesUntil = last ? TimePoint::min() : _micSettlesUntil;
    // Across a cut every part of a millisecond counts, or it would add up over many cuts; a place
    // taken by the clocks alone is where the microphone sits from then on, and a small move would
    // only cost samples.
    const size_t least = last && _cut ? kMicFinalMoveSamples : kMicMoveSamples;
    if (std::abs(int64_t(_micLeadSilence) - silence) < int64_t(least)) {
        _micSettlesUntil = settlesUntil;
        return;
    }
    // Placed anew, behind those from before a pause.
    const auto leadStart = _micBuffer.begin() + std::ptrdiff_t(_micLeadAt);
    _micBuffer.erase(leadStart, leadStart + std::ptrdiff_t(_micLeadSilence));
    _counts.silenceSamples -= _micLeadSilence;
    _micPlaced = false;
    _micInPlace = _micLeadAt;
    placeMic(silence);
    _micMissedMoreUsed = missedMore;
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
    _cut.reset();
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
    // Longer away than the shift allows for: a stalled device or reader rather than a late block.
    // Whether its samples were lost or come late, its clock tells once they come.
    cutMicTimeline(micNextByCount());
}

void AudioMixer::tryMix() {
    float output[kChunkSize];
    while (_speakerBuffer.size() >= kSpeakerDelaySamples + kChunkSize) {
        // Placed once the chunk to mix needs them, so that both clocks have seen as many blocks as
        // they can: at a start, when the system audio is first mixed; after a pause, when the
        // samples from before it run out.
        if (_micInPlace < kChunkSize && micAwaitsPlace()) placeMicByClock();
        size_t mic = std::min(_micPlaced ? _micBuffer.size() : _micInPlace, kChunkSize);
        // The silence before samples just placed is not theirs yet while they may still move
        // forward over it (the rest of a burst tells they are older): it waits like missing ones.
        const bool leadMayMove = _micPlaced && _micLeadSilence > 0 && _micSettlesUntil != TimePoint::min();
        const size_t ready = leadMayMove ? std::min(_micLeadAt, kChunkSize) : mic;
        // Before the first placement has settled nothing is known of how the microphone delivers:
        // its silence waits the longest.
        const size_t wait = leadMayMove && _now < _micFirstSettles ? kMaxMicWaitSamples : _micWaitSamples;
        if (ready < kChunkSize && _speakerBuffer.size() < kSpeakerDelaySamples + kChunkSize + wait) break;
        // A microphone that has not delivered at all after the longest wait may never: no more
        // waiting for it than for an on-time one until it does.
        if (!_micDelivered) _micWaitSamples = kMicWaitSamples;
        mixAlignedMic(_micBuffer.data(), mic, _speakerBuffer.data() + kSpeakerDelaySamples, output);
        eraseMicFront(mic);
        _micNextAt -= int64_t(kChunkSize);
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
