#pragma once
// Plays a recording faster or slower at its own pitch (waveform-similarity overlap-add): the
// output is made of windows of the input, 20 ms long and overlapping by half, each taken where
// it best continues the window before it within 8 ms of where the rate puts it. Voices keep their
// pitch at 0.75x to 2x; at 1x the input passes through untouched.
#include <QtGlobal>
#include <functional>
#include <vector>

namespace app {

class TempoStretch {
public:
    // Reads `count` interleaved frames from `first` on into `out`; silence outside the recording.
    using Source = std::function<void(qint64 first, qint64 count, float* out)>;

    TempoStretch(int channels, int sampleRate);

    // Starts over at input frame `from` at `rate`, with `end` the recording's length in frames.
    void start(qint64 from, qint64 end, double rate);
    // Up to `frames` output frames into `out` (interleaved); fewer only at the recording's end.
    qint64 produce(float* out, qint64 frames, const Source& source);
    // Everything up to the recording's end was handed on.
    bool finished() const { return exhausted_ && readyAt_ * channels_ >= qint64(ready_.size()); }
    double rate() const { return rate_; }

private:
    void step(const Source& source);
    // The input frames [from, from + count) as a pointer into the read-ahead.
    const float* input(qint64 from, qint64 count, const Source& source);
    qint64 bestStart(qint64 ideal, qint64 natural, const Source& source);

    int channels_;
    int hop_;                   // output frames per window: half a window
    int window_;                // frames per window
    int search_;                // how far from its ideal place a window may be taken
    std::vector<float> shape_;  // the window's fade in and out (Hann), summing to one over overlaps
    qint64 end_ = 0;
    double rate_ = 1.0;
    double ideal_ = 0;          // where the rate puts the next window
    qint64 previous_ = -1;      // where the last window was taken; -1 before the first
    bool exhausted_ = false;    // the input is used up; what is ready is the last output
    std::vector<float> tail_;   // the last window's second half, faded out, to overlap the next
    std::vector<float> ready_;  // output frames made and not yet handed on
    qint64 readyAt_ = 0;
    std::vector<float> ahead_;  // the read-ahead of the input
    qint64 aheadFrom_ = 0, aheadFrames_ = 0;
    qint64 aheadLength_;
    std::vector<float> mono_;  // the stretch searched, its channels mixed
};

}  // namespace app
