#include "tempo_stretch.h"

#include <algorithm>
#include <cmath>

namespace app {

namespace {
constexpr int kCoarseStride = 4;  // the first search looks at every 4th place and sample
}

TempoStretch::TempoStretch(int channels, int sampleRate)
    : channels_(std::max(channels, 1)),
      hop_(std::max(sampleRate / 100, 4)),
      window_(2 * hop_),
      search_(std::max(sampleRate * 8 / 1000, 2)),
      aheadLength_(std::max(sampleRate / 2, 1)) {
    // A periodic Hann window: two of them half a window apart add up to one.
    shape_.resize(size_t(window_));
    for (int n = 0; n < window_; ++n) shape_[size_t(n)] = float(0.5 - 0.5 * std::cos(2 * M_PI * n / window_));
}

void TempoStretch::start(qint64 from, qint64 end, double rate) {
    end_ = end;
    rate_ = rate;
    ideal_ = double(from);
    previous_ = -1;
    exhausted_ = from >= end;
    tail_.assign(size_t(hop_ * channels_), 0.0f);
    ready_.clear();
    readyAt_ = 0;
    aheadFrames_ = 0;
}

qint64 TempoStretch::produce(float* out, qint64 frames, const Source& source) {
    if (rate_ == 1.0) {
        const auto from = qint64(ideal_);
        const qint64 n = std::clamp<qint64>(end_ - from, 0, frames);
        if (n > 0) source(from, n, out);
        ideal_ = double(from + n);
        exhausted_ = from + n >= end_;
        return n;
    }
    qint64 done = 0;
    while (done < frames) {
        if (readyAt_ * channels_ >= qint64(ready_.size())) {
            if (exhausted_) break;
            step(source);
            readyAt_ = 0;
        }
        const qint64 n = std::min(frames - done, qint64(ready_.size()) / channels_ - readyAt_);
        std::copy_n(ready_.data() + readyAt_ * channels_, n * channels_, out + done * channels_);
        readyAt_ += n;
        done += n;
    }
    return done;
}

void TempoStretch::step(const Source& source) {
    if (ideal_ >= double(end_)) {
        // The input is used up: the last window's fade-out ends the output.
        ready_ = tail_;
        exhausted_ = true;
        return;
    }
    const auto ideal = qint64(std::llround(ideal_));
    const qint64 chosen = previous_ < 0 ? ideal : bestStart(ideal, previous_ + hop_, source);
    const float* x = input(chosen, window_, source);
    ready_.resize(size_t(hop_ * channels_));
    for (int n = 0; n < hop_; ++n)
        for (int c = 0; c < channels_; ++c) {
            const size_t i = size_t(n * channels_ + c), j = size_t((hop_ + n) * channels_ + c);
            ready_[i] = tail_[i] + shape_[size_t(n)] * x[i];
            tail_[i] = shape_[size_t(hop_ + n)] * x[j];
        }
    previous_ = chosen;
    ideal_ += hop_ * rate_;
}

const float* TempoStretch::input(qint64 from, qint64 count, const Source& source) {
    if (from < aheadFrom_ || from + count > aheadFrom_ + aheadFrames_) {
        const qint64 frames = std::max(count, aheadLength_);
        ahead_.resize(size_t(frames * channels_));
        source(from, frames, ahead_.data());
        aheadFrom_ = from;
        aheadFrames_ = frames;
    }
    return ahead_.data() + (from - aheadFrom_) * channels_;
}

// The place near `ideal` whose window sounds most like `natural`, the input that followed the
// last window: a window taken there joins the output without a seam in the waveform.
qint64 TempoStretch::bestStart(qint64 ideal, qint64 natural, const Source& source) {
    const qint64 from = std::min(ideal - search_, natural);
    const qint64 to = std::max(ideal + search_, natural) + window_;
    const float* block = input(from, to - from, source);
    mono_.resize(size_t(to - from));
    for (qint64 i = 0; i < to - from; ++i) {
        float sum = 0;
        for (int c = 0; c < channels_; ++c) sum += block[i * channels_ + c];
        mono_[size_t(i)] = sum;
    }
    const float* like = mono_.data() + (natural - from);
    auto score = [&](qint64 start, int stride) {
        const float* candidate = mono_.data() + (start - from);
        double together = 0, energy = 0;
        for (int i = 0; i < window_; i += stride) {
            together += double(candidate[i]) * like[i];
            energy += double(candidate[i]) * candidate[i];
        }
        return energy > 0 ? together / std::sqrt(energy) : 0.0;
    };
    // A coarse look over the whole range, then every place around the best one; the ideal place
    // wins a tie, so silence is taken where the rate puts it.
    qint64 best = ideal;
    double bestScore = score(ideal, kCoarseStride);
    for (qint64 s = ideal - search_; s <= ideal + search_; s += kCoarseStride)
        if (const double v = score(s, kCoarseStride); v > bestScore) best = s, bestScore = v;
    const qint64 coarse = best;
    bestScore = score(best, 1);
    for (qint64 s = std::max(coarse - kCoarseStride + 1, ideal - search_);
         s <= std::min(coarse + kCoarseStride - 1, ideal + search_); ++s)
        if (const double v = score(s, 1); v > bestScore) best = s, bestScore = v;
    return best;
}

}  // namespace app
