#pragma once
// Puts the system audio and the microphone (both 16 kHz mono floats) into one stream. While the
// microphone is expected it mixes 640-sample chunks, the system audio taken 2,560 samples later
// than the microphone; otherwise system audio passes through unchanged. The system audio is one
// unbroken timeline across switches: the 2,560 samples that open each microphone period have no
// microphone samples to meet, so they pass through alone.
//
// The two streams meet on the clock: when the microphone is first placed (the recording's start,
// a switch on) its samples are placed by when they were captured (StreamClock) against the system
// audio's, so its sample of a moment meets the system sample of that moment, 2,560 samples on,
// whichever stream started first and however late the microphone came. From there both are
// counted. The two devices' clocks never run at quite the same rate (the loopback's runs about
// 0.15 ms a second fast), so the counted place slowly parts from the one the clocks give; placed
// by the clocks again, the microphone would jump by all of that at once. So where a stream's
// timeline is cut (a pause cuts both, a stalled microphone its own) the microphone keeps its
// counted place, moved only by how much more one stream missed than the other: each stream's
// clock before the cut is compared with its clock after it over as many samples on both sides,
// so that what the clocks get wrong alike on both sides cancels out.
//
// The system audio is never held for the microphone longer than the microphone's own deliveries
// need: the 2,560-sample shift lets the microphone be up to 160 ms behind, and the mixer waits for
// what its largest recent deliveries bring on top of that (at least one chunk, at most enough for
// blocks of 500 ms; a device's buffer may come in pieces, one right after another, and counts
// whole). Before the microphone has been heard from, and while its first placement settles, it
// waits as long as blocks of 500 ms need. Past that the chunk goes out with silence where
// microphone samples are missing, and microphone samples that arrive for a chunk already put out
// are dropped (both are counted). A microphone that delivers nothing for longer than the shift
// past that wait (a stalled device, a descheduled reader) has its timeline cut: with its next data
// it is placed again, as at a pause. One whose samples keep coming after the mix has passed their
// place (delayed on their way) is placed by the clocks, later, rather than lost.
// A stalled device or a descheduled reader hands on its backlog as a burst of blocks, the oldest
// first: the first block alone looks captured when it arrived, so for a second after a placement
// the samples move as the clocks learn from the rest that they are older, and those whose system
// audio went out as silence meanwhile are dropped; the silence before them is not mixed while
// they may still move over it, and a piece of a burst starts no mix.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "stream_clock.h"

namespace host {

class AudioMixer {
public:
    using PcmCallback = std::function<void(std::span<const float>)>;
    using TimePoint = std::chrono::steady_clock::time_point;
    using Clock = std::function<TimePoint()>;

    static constexpr size_t kChunkSize = 640;             // 40 ms
    static constexpr size_t kSpeakerDelaySamples = 2560;  // 160 ms
    // How much system audio, past a whole chunk, waits for the microphone at least, and at most:
    // enough for blocks of up to 500 ms and a margin for their jitter.
    static constexpr size_t kMicWaitSamples = kChunkSize;
    static constexpr size_t kMaxMicBlockSamples = 8000;  // 500 ms
    static constexpr size_t kMicWaitMarginSamples = 2 * kChunkSize;
    static constexpr size_t kMaxMicWaitSamples = kMaxMicBlockSamples + kMicWaitMarginSamples - kSpeakerDelaySamples;
    // How far the microphone may run ahead of the system audio before its oldest samples are
    // dropped, once it has been that far ahead for this long with no system audio coming.
    static constexpr size_t kMaxBacklogSamples = 16000;  // 1 s
    static constexpr std::chrono::seconds kSpeakerStallTime{1};
    // For this long after the microphone was placed, its samples move when the clocks put them at
    // least `kMicMoveSamples` from where they sit; after it, when placed across a cut, once more
    // when they put them at least `kMicFinalMoveSamples` away.
    static constexpr std::chrono::seconds kMicSettleTime{1};
    static constexpr size_t kMicMoveSamples = 80;      // 5 ms
    static constexpr size_t kMicFinalMoveSamples = 8;  // 0.5 ms
    // A microphone whose samples after a cut still all belong where the mix has passed this long
    // after they began to come is placed by the clocks instead.
    static constexpr std::chrono::milliseconds kMicDelayedTime{500};

    // What happened to the microphone so far (read with the lock held).
    struct MicCounts {
        uint64_t silenceSamples = 0;  // missing microphone samples mixed as silence
        uint64_t droppedSamples = 0;  // microphone samples dropped: late, or too far ahead
    };

    // `clock` tells when a block arrives: the steady clock unless a test gives its own.
    explicit AudioMixer(bool expectMic, Clock clock = {});

    // The callback runs on the feeding thread with the mixer's lock held: it must not feed the mixer.
    void setPcmCallback(PcmCallback callback);
    void feedMicData(std::span<const float> samples);
    void feedSpeakerData(std::span<const float> samples);
    // Switching off puts out the system audio not yet mixed and forgets both inputs, so nothing
    // stale is mixed when the microphone comes back.
    void switchMicEnable(bool enable);
    // Both captures have stopped delivering (a pause): the microphone samples that come after it
    // are placed behind those held from before it, moved by how much longer it was away.
    void capturesPaused();
    bool expectMic() const { return _expectMic; }
    MicCounts micCounts();
    // How much system audio past a whole chunk waits for the microphone now.
    size_t micWaitSamples();
    // Runs `step` with the lock held: no output block is handled meanwhile.
    template <typename Step> void whileHeld(Step&& step) {
        std::lock_guard guard(_mutex);
        step();
    }

    static float mixSample(float mic, float speaker);

private:
    void tryMix();
    void mixAlignedMic(const float* mic, size_t micSamples, const float* speaker, float* output) const;
    // Counts missing microphone samples of one chunk and decides whether the microphone stalled.
    void countMissingMic(size_t missing);
    // Some microphone samples have no place yet, and both clocks can tell where they go.
    bool micAwaitsPlace() const;
    // Places the microphone's samples that are not in place yet (those past `_micInPlace`):
    // across a cut where it stood before, else against the system audio's by when they were
    // captured.
    void placeMicByClock();
    // Puts `shift` samples of silence before those samples (dropping their oldest for a negative
    // one) and marks them placed.
    void placeMic(int64_t shift);
    // Cuts the microphone's timeline where it stands (a pause, a stall); by count its next sample
    // belongs at `nextAt` in `_micBuffer`.
    void cutMicTimeline(int64_t nextAt);
    // Where the next microphone sample belongs by count while placed.
    int64_t micNextByCount() const;
    // A pause while the microphone awaits its place since an earlier cut.
    void cutSpeakerTimeline();
    // How many samples longer the microphone was away than the system audio at the last cut.
    int64_t micMissedMoreAtCut() const;
    // How far behind the system audio the oldest sample of a microphone block came (in samples);
    // the wait follows the largest.
    void learnMicDelivery(TimePoint arrival, size_t lateness);
    // Moves the placed samples where the clocks, having seen more blocks, put them; `last`: the
    // time to settle is over, this is the last move.
    void settleMicPlace(bool last);
    // Removes mixed or surplus samples from the front of `_micBuffer`, keeping its marks.
    void eraseMicFront(size_t count);
    void forgetMicLead();
    // Counts down the system samples still to pass through alone since the microphone came on.
    void passLeadingSpeakerSamples(std::span<const float>& samples);
    void restartMicTimeline();

    std::vector<float> _micBuffer;
    std::vector<float> _speakerBuffer;
    size_t _speakerLeadLeft;
    // Microphone samples mixed as silence since its last data; that many of its next samples are late.
    size_t _micLateSamples = 0;
    // The microphone's samples have their place against the system audio's (placeMicByClock).
    bool _micPlaced = false;
    // While not placed: how many samples at the front of `_micBuffer` are in place all the same
    // (those from before a pause); the mix takes them without waiting for the placement.
    size_t _micInPlace = 0;
    // While placed: where in `_micBuffer` the silence put before the placed samples begins (those
    // in front of it are from before a pause), how much of it is left, and until when the clocks
    // may still move them (TimePoint::min() once settled).
    size_t _micLeadAt = 0;
    size_t _micLeadSilence = 0;
    TimePoint _micSettlesUntil = TimePoint::min();
    // When the block being fed arrived.
    TimePoint _now{};
    // How many samples at the front of `_speakerBuffer` came before the last pause.
    size_t _speakerBeforePause = 0;
    // When each stream's samples were captured (since the last pause; the microphone's also
    // since it was last placed).
    StreamClock _micClock;
    StreamClock _speakerClock;
    // The last cut of the microphone's timeline while it was placed (a pause, a stall): how long
    // each stream was away (for the system audio also what earlier pauses took while the
    // microphone awaited its place). Cleared when the microphone is placed afresh (a switch on).
    struct Cut {
        StreamCut mic;
        StreamCut speaker;
        double speakerMissed = 0;
    };
    std::optional<Cut> _cut;
    // Where in `_micBuffer` (or before it, when negative) the microphone sample after the cut
    // belongs by count, and how far from there the placement moved it.
    int64_t _micNextAt = 0;
    int64_t _micMissedMoreUsed = 0;
    // The largest lateness of the microphone's oldest samples behind the system audio per second
    // of arrivals (the current second last), and the wait they make.
    static constexpr size_t kDeliverySeconds = 5;
    std::array<size_t, kDeliverySeconds> _micLateness{};
    TimePoint _latenessSecondEnds = TimePoint::min();
    bool _micDelivered = false;
    size_t _micWaitSamples = kMaxMicWaitSamples;
    // Until when the microphone's placement by the clocks alone (no cut to keep its place by)
    // settles: the silence before it waits the longest meanwhile.
    TimePoint _micFirstSettles = TimePoint::min();
    // The samples of the microphone's current delivery (blocks that come right after each other)
    // and when its last block came.
    static constexpr std::chrono::milliseconds kMicPieceGap{2};
    size_t _micDeliverySamples = 0;
    TimePoint _micLastArrival = TimePoint::min();
    // Since when the microphone has run too far ahead with no system audio coming (min: it has not).
    TimePoint _micOverLimitSince = TimePoint::min();
    Clock _clock;
    MicCounts _counts;
    std::mutex _mutex;
    PcmCallback _pcmCallback;
    std::atomic<bool> _expectMic;
};

}  // namespace host
