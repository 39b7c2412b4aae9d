#pragma once
// Recordings on a simulated clock for the mixer: the two streams' blocks on their own schedules,
// fed to two mixers at once, one with numbered system audio and a silent microphone, the other
// the reverse, so each output sample tells which system sample and which microphone sample it
// holds. Shared by the mixer's tests and its benchmark.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <span>
#include <vector>

#include "utils/audio_mixer.h"

namespace mixer_schedules {

using host::AudioMixer;

struct Collector {
    std::vector<std::vector<float>> blocks;
    std::vector<float> all() const {
        std::vector<float> out;
        for (auto& b : blocks) out.insert(out.end(), b.begin(), b.end());
        return out;
    }
};

inline void attach(AudioMixer& mixer, Collector& c) {
    mixer.setPcmCallback([&c](std::span<const float> s) { c.blocks.emplace_back(s.begin(), s.end()); });
}

inline std::vector<float> ramp(size_t from, size_t count, float step) {
    std::vector<float> v(count);
    for (size_t i = 0; i < count; ++i) v[i] = float(from + i) * step;
    return v;
}

// The time a block arrives, counted in samples: set before each feed. A block that arrives as
// its last sample is captured has the time of the stream's samples so far.
struct SampleClock {
    int64_t samples = 0;
    AudioMixer::Clock clock() {
        return [this] { return AudioMixer::TimePoint(std::chrono::nanoseconds(samples * 1000000000 / 16000)); };
    }
};

// A recording in real time: the system audio arrives in blocks of `speakerBlock`, the microphone
// in blocks of `micBlock` on its own schedule, each block as its last sample is captured. Two
// mixers see the same schedule: one gets a numbered system audio and a silent microphone, the
// other the reverse, so each output sample tells which system sample and which microphone sample
// it holds.
struct LateMicCase {
    const char* name;
    size_t speakerBlock, micBlock;
    size_t micStart;                  // when the microphone's first data is captured
    size_t gapAt = 0, gapLength = 0;  // a stretch of the microphone's data that is late or lost
    bool gapDelivered = false;        // true: delivered in one burst after the gap; false: never captured
    size_t speakerStart = 0;          // when the system audio's first sample is captured
    size_t total = 16000 * 5;
    bool burstInBlocks = false;  // the late stretch comes as blocks of `micBlock`, all at once
    size_t micPiece = 0;         // each block is handed on in pieces of this many samples, at once
};

struct LateMicRun {
    std::vector<float> speakerOut, micOut;  // the outputs of the two mixers
    size_t worstLag = 0;                    // most system samples fed and not yet put out
    std::vector<size_t> micDelivered;       // numbers of the microphone samples delivered
    std::vector<int64_t> micNumberAt;       // the number of the microphone sample captured at a time, or -1
    AudioMixer::MicCounts counts;
};

constexpr float kSpeakerStep = 1e-6f;
inline float micValue(size_t j) { return 0.5f + float(j % 4096) * 1e-4f; }

// The capture time of the microphone sample in a mixed output sample (silent system audio): the
// one nearest `near` of the times that micValue() gives that value.
inline double micMomentNear(float out, double near) {
    const auto residue = int64_t(std::llround((double(out) / 0.6 - 0.5) / 1e-4));
    const int64_t turns = std::llround((near - double(residue)) / 4096.0);
    return double(residue + turns * 4096);
}

// The two mixers of one schedule, on one clock.
struct NumberedMixers {
    SampleClock time;
    AudioMixer speakerSide{true, time.clock()}, micSide{true, time.clock()};
    Collector speakerOut, micOut;

    NumberedMixers() {
        attach(speakerSide, speakerOut);
        attach(micSide, micOut);
    }
    void feedSpeaker(const std::vector<float>& numbered) {
        speakerSide.feedSpeakerData(numbered);
        micSide.feedSpeakerData(std::vector<float>(numbered.size(), 0.0f));
    }
    void feedMic(std::span<const float> numbered) {
        speakerSide.feedMicData(std::vector<float>(numbered.size(), 0.0f));
        micSide.feedMicData(numbered);
    }
    void capturesPaused() {
        speakerSide.capturesPaused();
        micSide.capturesPaused();
    }
    // The end of the recording: what is pending comes out.
    void finish() {
        speakerSide.switchMicEnable(false);
        micSide.switchMicEnable(false);
    }
};

inline LateMicRun runLateMic(const LateMicCase& c) {
    NumberedMixers mixers;
    SampleClock& time = mixers.time;
    LateMicRun run;
    run.micNumberAt.assign(c.speakerStart + c.total, -1);
    size_t speakerFed = 0, micCaptured = c.micStart, micNumber = 0;
    std::vector<float> held;  // the late stretch, waiting for its burst
    std::vector<size_t> heldNumbers;
    for (size_t now = 0; now < c.speakerStart + c.total; ++now) {
        time.samples = int64_t(now + 1);
        const size_t speakerCaptured = now + 1 > c.speakerStart ? now + 1 - c.speakerStart : 0;
        if (speakerCaptured > 0 && (speakerCaptured % c.speakerBlock == 0 || speakerCaptured == c.total)) {
            size_t n = speakerCaptured - speakerFed;
            mixers.feedSpeaker(ramp(speakerFed, n, kSpeakerStep));
            speakerFed += n;
            run.worstLag = std::max(run.worstLag, speakerFed - mixers.speakerOut.all().size());
        }
        if (now + 1 < c.micStart || (now + 1 - c.micStart) % c.micBlock != 0) continue;
        // One microphone block captured between micCaptured and now.
        std::vector<float> block;
        std::vector<size_t> numbers;
        for (size_t t = micCaptured; t <= now; ++t) {
            bool inGap = c.gapLength && t >= c.gapAt && t < c.gapAt + c.gapLength;
            if (inGap && !c.gapDelivered) continue;
            run.micNumberAt[t] = int64_t(micNumber);
            (inGap ? held : block).push_back(micValue(micNumber));
            (inGap ? heldNumbers : numbers).push_back(micNumber++);
        }
        micCaptured = now + 1;
        if (!held.empty() && now + 1 >= c.gapAt + c.gapLength) {
            for (size_t at = 0; c.burstInBlocks && at < held.size(); at += c.micBlock) {
                const size_t n = std::min(c.micBlock, held.size() - at);
                mixers.feedMic(std::vector<float>(held.begin() + ptrdiff_t(at), held.begin() + ptrdiff_t(at + n)));
                run.micDelivered.insert(run.micDelivered.end(), heldNumbers.begin() + ptrdiff_t(at),
                                        heldNumbers.begin() + ptrdiff_t(at + n));
            }
            if (!c.burstInBlocks) {
                block.insert(block.begin(), held.begin(), held.end());
                numbers.insert(numbers.begin(), heldNumbers.begin(), heldNumbers.end());
            }
            held.clear();
            heldNumbers.clear();
        }
        if (block.empty()) continue;
        const size_t piece = c.micPiece ? c.micPiece : block.size();
        for (size_t at = 0; at < block.size(); at += piece)
            mixers.feedMic(std::span<const float>(block).subspan(at, std::min(piece, block.size() - at)));
        run.micDelivered.insert(run.micDelivered.end(), numbers.begin(), numbers.end());
    }
    mixers.finish();
    run.counts = mixers.micSide.micCounts();
    run.speakerOut = mixers.speakerOut.all();
    run.micOut = mixers.micOut.all();
    return run;
}

// How much later than the system sample of its moment a microphone sample comes out, in samples
// (2,560 samples on is 0), for output samples [from, to) of two numbered mixers' outputs whose
// system samples were captured at their index: the median over those holding a microphone sample
// (each taken as the one nearest to `near`).
inline double medianMicLate(const std::vector<float>& micOut, const std::vector<double>& speakerTimes, size_t from,
                            size_t to, double near = 0) {
    std::vector<double> offs;
    for (size_t p = std::max(from, AudioMixer::kSpeakerDelaySamples); p < std::min(to, micOut.size()); ++p) {
        if (micOut[p] == 0.0f) continue;
        const double speakerTime = speakerTimes[p - AudioMixer::kSpeakerDelaySamples];
        offs.push_back(speakerTime - micMomentNear(micOut[p], speakerTime - near));
    }
    if (offs.empty()) return NAN;
    std::nth_element(offs.begin(), offs.begin() + std::ptrdiff_t(offs.size() / 2), offs.end());
    return offs[offs.size() / 2];
}

// Both streams of a recording on their own schedules: the system audio in blocks of 96 samples,
// the microphone in blocks of 320, each captured on time and reaching the mixer when `arrival`
// (given whether it is the microphone's, its last capture time and its number) says; blocks that
// arrive together come in order, the system audio's first.
struct ScheduledRun {
    std::vector<float> micOut;
    std::vector<double> speakerTimes;
    size_t speakerOut = 0;
};

inline ScheduledRun runScheduled(size_t total,
                                 const std::function<size_t(bool mic, size_t capturedUpTo, size_t k)>& arrival) {
    struct Block {
        size_t arrival;
        bool mic;
        size_t from, to;  // capture times of its samples
    };
    std::vector<Block> blocks;
    for (bool mic : {false, true}) {
        const size_t size = mic ? 320 : 96;
        for (size_t k = 0; (k + 1) * size <= total; ++k)
            blocks.push_back({arrival(mic, (k + 1) * size, k), mic, k * size, (k + 1) * size});
    }
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const Block& a, const Block& b) { return a.arrival < b.arrival; });
    NumberedMixers mixers;
    ScheduledRun run;
    for (const Block& b : blocks) {
        mixers.time.samples = int64_t(b.arrival);
        if (b.mic) {
            std::vector<float> block;
            for (size_t t = b.from; t < b.to; ++t) block.push_back(micValue(t));
            mixers.feedMic(block);
        } else {
            for (size_t t = b.from; t < b.to; ++t) run.speakerTimes.push_back(double(t));
            mixers.feedSpeaker(ramp(b.from, b.to - b.from, kSpeakerStep));
        }
    }
    mixers.finish();
    run.micOut = mixers.micOut.all();
    run.speakerOut = mixers.speakerOut.all().size();
    return run;
}

// A fixed scatter of lateness per block, 0 to 3 ms.
inline size_t blockLateness(bool mic, size_t k) { return (k * 2654435761u + (mic ? 2 : 1) * 40503u) % 49; }

// A recording paused between its stretches [from, to) of the clock (in samples). The system audio
// arrives in blocks of `speakerBlock` and is cut exactly at each pause; the microphone hands on
// whole periods of `micPeriod` (the clock's multiples of it), so a pause loses the period it cuts
// and a resume brings the whole period it falls into, samples from the pause included. As in
// runLateMic, two mixers see the same schedule: the system audio is numbered in its order, the
// microphone's samples carry their capture time (micValue).
struct PausedCase {
    const char* name;
    std::vector<std::pair<size_t, size_t>> stretches;
    size_t speakerBlock, micPeriod;
    // After each resume, the microphone's periods of this stretch arrive late, one block each,
    // back to back with the first period after it (a device or reader woken late).
    size_t micLateAfterResume = 0;
    // How much faster than the clock (and the microphone) the system audio's device runs: it
    // captures sample n at n / (1 + speakerFast).
    double speakerFast = 0;
    // At each resume the microphone first hands on this much that it captured during the pause,
    // in one block (a source that was still read while its recording was paused).
    size_t micFromPause = 0;
};

struct PausedRun {
    std::vector<float> speakerOut, micOut;
    std::vector<double> speakerTimes;  // capture time of each system sample, in order
};

inline PausedRun runPaused(const PausedCase& c) {
    NumberedMixers mixers;
    PausedRun run;
    std::vector<std::vector<float>> late;
    const double speakerRate = 1.0 + c.speakerFast;
    // The system samples captured before a moment of the clock.
    auto speakerCaptured = [&](size_t now) { return size_t(std::ceil(double(now) * speakerRate - 1e-9)); };
    for (size_t s = 0; s < c.stretches.size(); ++s) {
        const auto [from, to] = c.stretches[s];
        size_t speakerFrom = speakerCaptured(from);
        if (s > 0 && c.micFromPause > 0) {
            mixers.time.samples = int64_t(from);
            std::vector<float> held;
            for (size_t t = from - c.micFromPause; t < from / c.micPeriod * c.micPeriod; ++t)
                held.push_back(micValue(t));
            mixers.feedMic(held);
        }
        for (size_t now = from + 1; now <= to; ++now) {
            mixers.time.samples = int64_t(now);
            if ((now - from) % c.speakerBlock == 0 || now == to) {
                const size_t upTo = speakerCaptured(now);
                for (size_t n = speakerFrom; n < upTo; ++n) run.speakerTimes.push_back(double(n) / speakerRate);
                mixers.feedSpeaker(ramp(speakerFrom, upTo - speakerFrom, kSpeakerStep));
                speakerFrom = upTo;
            }
            if (now % c.micPeriod != 0 || now < c.micPeriod) continue;
            std::vector<float> period;
            for (size_t t = now - c.micPeriod; t < now; ++t) period.push_back(micValue(t));
            if (s > 0 && now < from + c.micLateAfterResume) {
                late.push_back(period);
                continue;
            }
            for (const std::vector<float>& block : late) mixers.feedMic(block);
            late.clear();
            mixers.feedMic(period);
        }
        if (s + 1 < c.stretches.size()) mixers.capturesPaused();
    }
    mixers.finish();
    run.speakerOut = mixers.speakerOut.all();
    run.micOut = mixers.micOut.all();
    return run;
}

// How far the microphone moved at each pause of a paused run, in samples of the clock, beyond what
// counting on would move it: how much later than the system sample of its moment it comes out
// at the first output sample of each stretch against the last of the one before, both past the
// stretch's first 80 ms (where the microphone's samples from before the pause may meet its system
// audio). NaN where a stretch shows no microphone.
inline std::vector<double> micJumpsAtPauses(const PausedRun& run,
                                            const std::vector<std::pair<size_t, size_t>>& stretches,
                                            double speakerFast) {
    struct Seen {
        size_t from = 0, first = 0, last = 0;
        double firstOff = NAN, lastOff = NAN;
    };
    std::vector<Seen> seen(stretches.size());
    size_t stretch = 0;
    for (size_t p = AudioMixer::kSpeakerDelaySamples; p < run.micOut.size(); ++p) {
        const double speakerTime = run.speakerTimes[p - AudioMixer::kSpeakerDelaySamples];
        if (p == AudioMixer::kSpeakerDelaySamples ||
            (stretch + 1 < stretches.size() && speakerTime >= double(stretches[stretch + 1].first))) {
            if (p > AudioMixer::kSpeakerDelaySamples) ++stretch;
            seen[stretch].from = p;
        }
        if (run.micOut[p] == 0.0f || p < seen[stretch].from + 2 * AudioMixer::kChunkSize) continue;
        const double off = speakerTime - micMomentNear(run.micOut[p], speakerTime);
        Seen& in = seen[stretch];
        if (std::isnan(in.firstOff)) {
            in.first = p;
            in.firstOff = off;
        }
        in.last = p;
        in.lastOff = off;
    }
    // Counted on, each output sample takes a system sample that much nearer (or further).
    const double perSample = 1.0 / (1.0 + speakerFast) - 1.0;
    std::vector<double> jumps;
    for (size_t k = 1; k < stretches.size(); ++k)
        jumps.push_back(seen[k].firstOff - seen[k - 1].lastOff - perSample * double(seen[k].first - seen[k - 1].last));
    return jumps;
}

}  // namespace mixer_schedules
