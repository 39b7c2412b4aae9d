#pragma once
// Where a stream of 16 kHz samples sits on the steady clock. A block's newest sample was captured
// about when the block arrived, but blocks arrive late by varying amounts, and the loopback hands
// on what it renders ahead in bursts: one block's arrival can be tens of milliseconds off. The
// stream's start, a block's arrival less the duration of all samples so far, averaged over recent
// blocks, is steady against that. A start far off the average (the stream paused, or stalled and
// lost samples) begins a new average.
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace host {

class StreamClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    static constexpr double kSamplesPerSecond = 16000.0;
    static constexpr int kAveragedBlocks = 64;
    static constexpr double kJumpSeconds = 0.1;

    void reset() {
        _samples = 0;
        _blocks = 0;
    }
    void add(TimePoint arrival, size_t samples) {
        _samples += int64_t(samples);
        const double start = seconds(arrival) - double(_samples) / kSamplesPerSecond;
        if (_blocks > 0 && std::abs(start - _start) > kJumpSeconds) _blocks = 0;
        if (_blocks < kAveragedBlocks) ++_blocks;
        _start += (start - _start) / _blocks;
    }
    bool known() const { return _blocks > 0; }
    // When the newest sample was captured, in seconds of the steady clock.
    double newestSample() const { return _start + double(_samples) / kSamplesPerSecond; }

private:
    static double seconds(TimePoint t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

    int64_t _samples = 0;
    int _blocks = 0;
    double _start = 0;
};

}  // namespace host
