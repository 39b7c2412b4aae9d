#pragma once
// Where a stream of 16 kHz samples sits on the steady clock. A block's newest sample was captured
// at the latest when the block arrived, and blocks arrive late by varying amounts: a reader woken
// late, or a device that hands on a stall's samples in one burst, makes one block's arrival tens or
// hundreds of milliseconds late, while the next block of the burst, with more samples, is on time
// again. The stream's start, a block's arrival less the duration of all samples so far, is
// therefore taken from the block that gives the earliest one: a late block never moves it. Only
// the blocks of the last second count, so a stream that stalled and lost samples (its start is
// later from then on) is followed once that second has passed. (The loopback hands on what it
// renders ahead of its clock, a few milliseconds at most: the same for every stretch.)
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace host {

class StreamClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    static constexpr double kSamplesPerSecond = 16000.0;
    // How much of the stream the earliest start is taken from.
    static constexpr int64_t kWindowSamples = 16000;
    // How far back a longer look reaches (see newestSampleLongLook).
    static constexpr int64_t kLongWindowSamples = 4 * 16000;

    void reset() {
        _samples = 0;
        _starts.clear();
    }
    void add(TimePoint arrival, size_t samples) {
        _samples += int64_t(samples);
        const double start = seconds(arrival) - double(_samples) / kSamplesPerSecond;
        // Kept in order of both their samples and their starts: the front is the earliest start.
        while (!_starts.empty() && _starts.back().start >= start) _starts.pop_back();
        _starts.push_back({_samples, start});
        while (_starts.front().samples + kLongWindowSamples < _samples) _starts.pop_front();
    }
    bool known() const { return !_starts.empty(); }
    // When the newest sample was captured, in seconds of the steady clock.
    double newestSample() const { return earliestStartOver(kWindowSamples) + double(_samples) / kSamplesPerSecond; }
    // The same from the blocks of the last four seconds: when the last second's blocks all came
    // late (the backlog of a second-long stall, handed on in a burst), the blocks before it still
    // tell. Off by the samples the stream lost in those seconds, and by a slow device's drift
    // (0.6 ms at 0.15 ms a second).
    double newestSampleLongLook() const { return _starts.front().start + double(_samples) / kSamplesPerSecond; }
    // The same, taken only from the blocks that brought the last `samples` samples (at least the
    // newest block). Only when known().
    double newestSampleOver(int64_t samples) const {
        if (samples > kWindowSamples) return newestSample();
        // The starts rise from front to back, so the first one within reach is the earliest.
        for (const Start& s : _starts)
            if (s.samples + samples > _samples || s.samples == _samples)
                return s.start + double(_samples) / kSamplesPerSecond;
        return newestSample();
    }
    // When the first sample since the last reset was captured. Only when known().
    double firstSample() const { return earliestStartOver(kWindowSamples); }
    // Samples added since the last reset.
    int64_t samples() const { return _samples; }

private:
    // The earliest start of the blocks within `window` samples of the newest (the newest included).
    double earliestStartOver(int64_t window) const {
        for (const Start& s : _starts)
            if (s.samples + window >= _samples) return s.start;
        return _starts.back().start;
    }

    static double seconds(TimePoint t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

    struct Start {
        int64_t samples;  // the stream's samples up to the block
        double start;
    };

    int64_t _samples = 0;
    std::deque<Start> _starts;
};

// How long a stream was away at a cut of its timeline (a pause, a stalled device): its clock
// before the cut against its clock after it. The side after the cut is taken from the blocks that
// arrive within a tenth of a second of its first, and at least its first dozen blocks (a backlog
// handed on at once counts whole: its first blocks alone look late), the side before it from as
// many samples before the cut, so that what makes blocks late alike on both sides cancels out.
// Only blocks near the cut count, because a device whose clock runs fast or slow moves the
// earliest start along a window, and that error is the drift over the time taken (0.02 ms for a
// device 0.15 ms a second off, over a tenth of a second). A side whose blocks were all late (a
// busy moment right at the cut) is told by a wider look at its clock putting its samples clearly
// earlier than drift could: then that look counts. The side before the cut looks back four seconds
// as well: a stall of the program's reading hands on both streams' backlogs in a burst, and when
// the cut falls in it, the blocks of the last second may all be the burst's.
class StreamCut {
public:
    using TimePoint = StreamClock::TimePoint;
    static constexpr std::chrono::milliseconds kSideTime{100};
    static constexpr int kSideBlocks = 12;
    static constexpr std::chrono::milliseconds kLongestSide{1000};
    // How much earlier a wider look must put the samples to count: far more than four seconds' drift.
    static constexpr double kClearlyEarlier = 0.002;

    // `before` is the clock as the cut found it (known).
    explicit StreamCut(const StreamClock& before) : _before(before) {}
    // After each block that the clock after the cut takes, with its arrival.
    void follow(const StreamClock& after, TimePoint arrival) {
        if (!_firstArrival) _firstArrival = arrival;
        const auto since = arrival - *_firstArrival;
        ++_blocks;
        const bool near = since <= kSideTime || (_blocks <= kSideBlocks && since <= kLongestSide);
        const Side now{after.samples(), after.firstSample()};
        if (!_after || near || now.firstSample < _after->firstSample - kClearlyEarlier) _after = now;
    }
    // When the first block after the cut arrived.
    std::optional<TimePoint> firstArrival() const { return _firstArrival; }
    // Seconds from the end of the last sample before the cut to the start of the first after it,
    // as far as the blocks followed so far tell (0 before the first).
    double missed() const {
        if (!_after) return 0.0;
        const double near = _before.newestSampleOver(_after->samples);
        const double wide = std::min(_before.newestSample(), _before.newestSampleLongLook());
        return _after->firstSample - (wide < near - kClearlyEarlier ? wide : near);
    }

private:
    struct Side {
        int64_t samples;
        double firstSample;
    };
    StreamClock _before;
    std::optional<TimePoint> _firstArrival;
    int _blocks = 0;
    std::optional<Side> _after;
};

}  // namespace host
