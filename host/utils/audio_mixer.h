#pragma once
// Puts the system audio and the microphone (both 16 kHz mono floats) into one stream. While the
// microphone is expected it mixes 640-sample chunks, the system audio taken 2,560 samples later
// than the microphone; otherwise system audio passes through unchanged. The system audio is one
// unbroken timeline across switches: the 2,560 samples that open each microphone period have no
// microphone samples to meet, so they pass through alone.
//
// The two streams meet on the clock: at the start of a microphone period (the recording's start,
// a switch on, or its return after it stalled) and again after every pause, the microphone's
// samples are placed by when they were captured (StreamClock) against the system audio's, so its
// sample of a moment meets the system sample of that moment, 2,560 samples on, whichever stream
// started first and however late the microphone came. From there both are counted. A pause cuts
// the two streams at slightly different moments, so counting on across it would move the
// microphone a little at every pause; the samples from before it stay where they were, and those
// after it are placed anew, right behind them.
//
// The system audio is never held for the microphone: the 2,560-sample shift lets the microphone
// be up to 160 ms behind, and one more chunk is waited for. Past that the chunk goes out with
// silence where microphone samples are missing, and microphone samples that arrive for a chunk
// already put out are dropped (both are counted). A microphone that delivers nothing for longer
// than the shift (a slow start, a stalled device) is placed by the clock again with its next data.
// A stalled device or a descheduled reader then hands on its backlog as a burst of blocks, the
// oldest first: the first block alone looks captured when it arrived, so for a second after a
// placement the samples move forward as the clock learns from the rest that they are older, and
// those whose system audio went out as silence meanwhile are dropped.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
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
    // How much system audio, past a whole chunk, may wait for the microphone.
    static constexpr size_t kMicWaitSamples = kChunkSize;
    // How far the microphone may run ahead of the system audio before its oldest samples are dropped.
    static constexpr size_t kMaxBacklogSamples = 16000;  // 1 s
    // For this long after the microphone was placed by the clock, its samples move forward when
    // its clock shows them captured at least `kMicMoveSamples` earlier than they were placed for.
    static constexpr std::chrono::seconds kMicSettleTime{1};
    static constexpr size_t kMicMoveSamples = 80;  // 5 ms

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
    // are placed by the clock again, behind those held from before it.
    void capturesPaused();
    bool expectMic() const { return _expectMic; }
    MicCounts micCounts();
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
    // Places the microphone's samples that are not in place yet (those past `_micInPlace`)
    // against the system audio's by when they were captured.
    void placeMicByClock();
    // Moves the placed samples forward when the microphone's clock has learned they are older.
    void settleMicPlace();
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
    // in front of it are from before a pause), how much of it is left, and until when the clock
    // may still move them.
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
    Clock _clock;
    MicCounts _counts;
    std::mutex _mutex;
    PcmCallback _pcmCallback;
    std::atomic<bool> _expectMic;
};

}  // namespace host
