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
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>

namespace host {

class StreamClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    static constexpr double kSamplesPerSecond = 16000.0;
    // How much of the stream the earliest start is taken from.
    static constexpr int64_t kWindowSamples = 16000;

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
        while (_starts.front().samples + kWindowSamples < _samples) _starts.pop_front();
    }
    bool known() const { return !_starts.empty(); }
    // When the newest sample was captured, in seconds of the steady clock.
    double newestSample() const { return _starts.front().start + double(_samples) / kSamplesPerSecond; }

private:
    static double seconds(TimePoint t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

    struct Start {
        int64_t samples;  // the stream's samples up to the block
        double start;
    };

    int64_t _samples = 0;
    std::deque<Start> _starts;
};

}  // namespace host
