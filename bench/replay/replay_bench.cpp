// How late the user hears the system's sound while a recording runs, on a private sound server.
// A train of clicks (each with its own level, so that a late one is still known) is played into the
// default output. Played straight to the speakers, each is timed at the speakers' monitor: the
// direct path, the anchor. During a recording it goes into the loopback and comes back through
// the re-play; it is timed at the loopback's monitor (what goes in) and at the speakers' monitor
// (what the user hears). The recording runs in a program of its own (this one, started with
// --replay-rig), so that a stall can stop it whole (SIGSTOP), as a loaded machine or a debugger
// does. Rounds of both kinds alternate; the figures are medians and maxima over all rounds.
//   Calm/44100, Calm/48000, Busy/44100, Busy/48000 (4 busy loops): the delay from the clicks' due
//     moments, median and maximum, direct and heard, and heard minus direct (goal: at most 60 ms);
//     clicks never heard; holes (1 ms or more of silence) in a quiet tone under the clicks.
//   Stalls: 60 s of recording with three 1 s stops of the recording program; after each, the
//     delay is back within the goal (clicks due from 0.2 s after the stop ended).
#include <benchmark/benchmark.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../support/median.h"
#include "../support/private_home.h"
#include "channel/method_channel.h"
#include "factory/audio_channel.h"
#include "factory/channels.h"
#include "main_window.h"
#include "pulse_server.h"
#include "pulse_streams.h"
#include "replay_model.h"
#include "replay_probes.h"
#include "timed_signals.h"
#include "tone_breaks.h"

namespace {

using namespace replay_bench;
using testing_support::toneBreaks;
using testing_support::ToneBreaks;
using Clock = std::chrono::steady_clock;
using testing_support::SteadyTime;

constexpr int kRecorderRate = 48000;
constexpr double kClickPeriod = 0.25;
constexpr double kClickLength = 0.003;
constexpr int kLevels = 16;  // clicks k and k + 16 share a level: 4 s tell them apart
constexpr double kToneLevel = 0.01;
constexpr double kGoalMs = 60;

double clickLevel(int64_t k) { return 0.1 + 0.05 * double(k % kLevels); }

// Clicks due at origin + k * period, under a quiet steady tone.
struct ClickTrain {
    SteadyTime origin = Clock::now() + std::chrono::seconds(1);
    float operator()(SteadyTime t) const {
        const double s = std::chrono::duration<double>(t - origin).count();
        const double tone = kToneLevel * std::sin(2 * M_PI * 187.0 * s);
        if (s < 0) return float(tone);
        const auto k = int64_t(s / kClickPeriod);
        const double phase = s - double(k) * kClickPeriod;
        if (phase >= kClickLength) return float(tone);
        return float(tone + clickLevel(k) * std::sin(2 * M_PI * 1000.0 * phase));
    }
    SteadyTime due(int64_t k) const {
        return origin +
               std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(double(k) * kClickPeriod));
    }
};

// Records a source with short reads; each sample gets the moment the source took it in, from the
// stream's own latency (so a late read of this thread does not count).
class TimedRecorder {
public:
    explicit TimedRecorder(std::string source) : source_(std::move(source)) {}
    ~TimedRecorder() { stop(); }
    bool start(std::string* error) {
        pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, uint32_t(kRecorderRate), 1};
        // Short fragments also keep the null sink rendering in short blocks, close to its clock.
        pa_buffer_attr attr{uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(kRecorderRate / 500 * 4)};
        int err = 0;
        pa_simple* s = pa_simple_new(nullptr, "replay-bench", PA_STREAM_RECORD, source_.c_str(), "listen", &spec,
                                     nullptr, &attr, &err);
        if (!s) {
            *error = source_ + ": " + pa_strerror(err);
            return false;
        }
        thread_ = std::thread([this, s] {
            std::vector<float> chunk(kRecorderRate / 500);
            int e = 0;
            while (!stop_ && pa_simple_read(s, chunk.data(), chunk.size() * sizeof(float), &e) >= 0) {
                const pa_usec_t latency = pa_simple_get_latency(s, &e);
                const SteadyTime last = Clock::now() - std::chrono::microseconds(latency);
                std::lock_guard guard(mutex_);
                samples_.insert(samples_.end(), chunk.begin(), chunk.end());
                // Where this read puts the first sample: the median of all reads is the timing.
                firstSampleAt_.push_back(
                    (last - samplesDuration(int64_t(samples_.size()) - 1)).time_since_epoch().count());
                readEnds_.push_back(samples_.size());
            }
            pa_simple_free(s);
        });
        return true;
    }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    size_t size() {
        std::lock_guard guard(mutex_);
        return samples_.size();
    }
    // Time the source gave no samples for (it was suspended) between the sample `before` and the
    // sample `after`: how much later the reads after place the first sample than the reads before
    // (medians of up to 100 reads each side, from the stream's own latency).
    double timeLostMs(size_t before, size_t after) {
        std::lock_guard guard(mutex_);
        std::vector<double> early, late;
        for (size_t i = 0; i < readEnds_.size(); ++i) {
            const double at = std::chrono::duration<double, std::milli>(Clock::duration(firstSampleAt_[i])).count();
            if (readEnds_[i] <= before) early.push_back(at);
            if (readEnds_[i] > after && late.size() < 100) late.push_back(at);
        }
        if (early.size() > 100) early.erase(early.begin(), early.end() - 100);
        return early.empty() || late.empty() ? 0 : median(late) - median(early);
    }
    std::vector<float> samples() {
        std::lock_guard guard(mutex_);
        return samples_;
    }
    // Times of each click heard: the moment its first sample passed, by its level's number.
    std::vector<std::pair<int, SteadyTime>> clicks() {
        std::lock_guard guard(mutex_);
        std::vector<std::pair<int, SteadyTime>> found;
        if (samples_.empty()) return found;
        const SteadyTime first = firstSampleTime();
        size_t quiet = 0;
        for (size_t i = 0; i < samples_.size(); ++i) {
            const float v = std::abs(samples_[i]);
            if (v < 0.04f) {
                ++quiet;
                continue;
            }
            if (quiet >= size_t(kRecorderRate / 50)) {
                const size_t end = std::min(samples_.size(), i + size_t(kRecorderRate * kClickLength));
                float peak = 0;
                for (size_t j = i; j < end; ++j) peak = std::max(peak, std::abs(samples_[j]));
                // A click cut short (by a hole or a drop) has no level to go by: not counted as heard.
                size_t loud = 0;
                for (size_t j = i; j < end; ++j) loud += std::abs(samples_[j]) > 0.5f * peak ? 1 : 0;
                const int level = int(std::lround((double(peak) - 0.1) / 0.05));
                if (level >= 0 && level < kLevels && loud >= size_t(0.55 * kRecorderRate * kClickLength))
                    found.emplace_back(level, first + samplesDuration(int64_t(i)));
            }
            quiet = 0;
        }
        return found;
    }
    // Stretches of 1 ms or more without any sound, from `from` to `until` outside the excluded spans.
    int holes(SteadyTime from, SteadyTime until, const std::vector<std::pair<SteadyTime, SteadyTime>>& excluded = {}) {
        std::lock_guard guard(mutex_);
        const SteadyTime first = firstSampleTime();
        int count = 0;
        size_t run = 0;
        for (size_t i = 0; i < samples_.size(); ++i) {
            const SteadyTime at = first + samplesDuration(int64_t(i));
            bool skipped = at < from || at >= until;
            for (const auto& [a, b] : excluded) skipped = skipped || (at >= a && at < b);
            if (skipped) {
                run = 0;
                continue;
            }
            if (std::abs(samples_[i]) < 1e-4f) {
                if (++run == size_t(kRecorderRate / 1000)) ++count;
            } else {
                run = 0;
            }
        }
        return count;
    }

private:
    // With the lock held: when the first sample passed.
    SteadyTime firstSampleTime() {
        if (firstSampleAt_.empty()) return {};
        std::vector<Clock::rep> sorted = firstSampleAt_;
        auto mid = sorted.begin() + std::ptrdiff_t(sorted.size() / 2);
        std::nth_element(sorted.begin(), mid, sorted.end());
        return SteadyTime(Clock::duration(*mid));
    }
    static Clock::duration samplesDuration(int64_t n) {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(n * 1000000000 / kRecorderRate));
    }
    std::string source_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<float> samples_;
    std::vector<Clock::rep> firstSampleAt_;
    std::vector<size_t> readEnds_;  // the samples recorded after each read
};

// Each click heard, matched to its due moment: the due click of its level nearest before it.
struct Delays {
    std::vector<double> ms;  // one per click heard
    int missed = 0;          // clicks due in the window that were never heard
};

Delays delaysOf(const std::vector<std::pair<int, SteadyTime>>& heard, const ClickTrain& train, SteadyTime from,
                SteadyTime until, const std::vector<std::pair<SteadyTime, SteadyTime>>& excluded = {}) {
    Delays d;
    std::map<int64_t, double> byClick;
    for (const auto& [level, at] : heard) {
        const double s = std::chrono::duration<double>(at - train.origin).count();
        // A click may be timed up to 0.1 s early by the measurement's own errors.
        auto k = int64_t(std::floor((s + 0.1) / kClickPeriod));
        while (k >= 0 && k % kLevels != level) --k;
        if (k < 0) continue;
        const double ms = std::chrono::duration<double, std::milli>(at - train.due(k)).count();
        if (!byClick.count(k)) byClick[k] = ms;
    }
    auto isExcluded = [&](SteadyTime t) {
        for (const auto& [a, b] : excluded)
            if (t >= a && t < b) return true;
        return false;
    };
    for (int64_t k = 0; train.due(k) < until; ++k) {
        if (train.due(k) < from || isExcluded(train.due(k))) continue;
        auto it = byClick.find(k);
        if (it == byClick.end())
            ++d.missed;
        else
            d.ms.push_back(it->second);
    }
    return d;
}

double maxOf(const std::vector<double>& v) { return v.empty() ? -1 : *std::max_element(v.begin(), v.end()); }

// The recording program: started, it prints "recording" once the recording runs; it stops the
// recording when its input closes.
class RecordingProgram {
public:
    bool start(std::string* error) {
        process_.setProgram(QCoreApplication::applicationFilePath());
        process_.setArguments({"--replay-rig"});
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired() && process_.state() != QProcess::NotRunning) {
            process_.waitForReadyRead(100);
            if (process_.readAll().contains("recording")) return true;
        }
        *error = "the recording did not start";
        return false;
    }
    void stall(int ms) {
        ::kill(pid_t(process_.processId()), SIGSTOP);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        ::kill(pid_t(process_.processId()), SIGCONT);
    }
    void stop() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(30000)) process_.kill();
        process_.waitForFinished(5000);
    }

private:
    QProcess process_;
};

struct RoundFigures {
    std::vector<double> direct, input, heard;
    int directMissed = 0, inputMissed = 0, heardMissed = 0, directHoles = 0, inputHoles = 0, heardHoles = 0;
};

// One round straight to the speakers.
bool directRound(testing_support::PulseServer& server, double seconds, RoundFigures& f, std::string* error) {
    ClickTrain train;
    TimedRecorder speakers("speakers.monitor");
    testing_support::SignalPlayer player(train, "speakers");
    if (!speakers.start(error)) return false;
    // An idle null sink renders up to 2 s ahead; woken, it keeps to the recorder's short blocks.
    server.wakeSink("speakers");
    if (!player.start(error)) return false;
    std::this_thread::sleep_for(std::chrono::duration<double>(1.0 + seconds));
    player.stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    speakers.stop();
    const SteadyTime until =
        train.origin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    Delays d = delaysOf(speakers.clicks(), train, train.origin, until);
    f.direct.insert(f.direct.end(), d.ms.begin(), d.ms.end());
    f.directMissed += d.missed;
    f.directHoles += speakers.holes(train.origin, until);
    return true;
}

// One round through a recording, with stops of the recording program at the given seconds.
bool replayRound(double seconds, const std::vector<double>& stallsAt, RoundFigures& f, std::string* error) {
    RecordingProgram program;
    if (!program.start(error)) return false;
    ClickTrain train;
    TimedRecorder input("VelmoraRecorder.monitor");
    TimedRecorder speakers("speakers.monitor");
    testing_support::SignalPlayer player(train);  // the default output: the loopback
    if (!input.start(error) || !speakers.start(error) || !player.start(error)) {
        program.stop();
        return false;
    }
    std::vector<std::pair<SteadyTime, SteadyTime>> stalls;
    std::this_thread::sleep_until(train.origin);
    for (double at : stallsAt) {
        std::this_thread::sleep_until(train.origin +
                                      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(at)));
        const SteadyTime from = Clock::now();
        program.stall(1000);
        // Clicks due during a stop, and in the 0.2 s after it, are left out.
        stalls.emplace_back(from, Clock::now() + std::chrono::milliseconds(200));
    }
    std::this_thread::sleep_until(train.origin +
                                  std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
    player.stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    input.stop();
    speakers.stop();
    program.stop();
    const SteadyTime until =
        train.origin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    Delays in = delaysOf(input.clicks(), train, train.origin, until, stalls);
    Delays heard = delaysOf(speakers.clicks(), train, train.origin, until, stalls);
    f.input.insert(f.input.end(), in.ms.begin(), in.ms.end());
    f.heard.insert(f.heard.end(), heard.ms.begin(), heard.ms.end());
    f.inputMissed += in.missed;
    f.heardMissed += heard.missed;
    // Holes counted from 1 s into the recording, and not in the stops.
    f.inputHoles += input.holes(train.origin, until, stalls);
    f.heardHoles += speakers.holes(train.origin, until, stalls);
    return true;
}

void report(benchmark::State& state, const char* name, const RoundFigures& f) {
    const double direct = median(f.direct), heard = median(f.heard);
    state.counters["direct_median_ms"] = direct;
    state.counters["direct_max_ms"] = maxOf(f.direct);
    state.counters["input_median_ms"] = median(f.input);
    state.counters["heard_median_ms"] = heard;
    state.counters["heard_max_ms"] = maxOf(f.heard);
    state.counters["extra_median_ms"] = heard - direct;
    state.counters["extra_max_ms"] = maxOf(f.heard) - direct;
    state.counters["goal_ms"] = kGoalMs;
    state.counters["clicks_heard"] = double(f.heard.size());
    state.counters["clicks_missed"] = f.heardMissed;
    state.counters["direct_missed"] = f.directMissed;
    state.counters["input_missed"] = f.inputMissed;
    state.counters["holes"] = f.heardHoles;
    state.counters["direct_holes"] = f.directHoles;
    state.counters["input_holes"] = f.inputHoles;
    std::printf(
        "%s: delay from due, direct median %.1f max %.1f ms | loopback input median %.1f ms | heard median "
        "%.1f max %.1f ms | beyond direct median %.1f max %.1f ms (goal %.0f) | missed %d (direct %d, loopback input "
        "%d) | "
        "holes %d (direct %d, loopback input %d) | load %.1f\n",
        name, direct, maxOf(f.direct), median(f.input), heard, maxOf(f.heard), heard - direct, maxOf(f.heard) - direct,
        kGoalMs, f.heardMissed, f.directMissed, f.inputMissed, f.heardHoles, f.directHoles, f.inputHoles,
        loadAverage());
    std::fflush(stdout);
}

// `busy` spinning threads, or with `topUpTo` as many as bring the machine to that many runnable
// threads.
void runScenario(benchmark::State& state, const char* kind, int rate, int busy, int rounds, double seconds,
                 const std::vector<double>& stallsAt, int topUpTo = 0) {
    testing_support::PulseServer server;
    server.setSpeakersRate(rate);
    QString serverError;
    if (!server.start(&serverError)) {
        state.SkipWithError(qPrintable(serverError));
        return;
    }
    RoundFigures f;
    for (auto _ : state) {
        BusyLoops loops(topUpTo > 0 ? busyLoopsFor(topUpTo) : busy);
        for (int r = 0; r < rounds; ++r) {
            std::string error;
            if (!directRound(server, stallsAt.empty() ? seconds : 10.0, f, &error) ||
                !replayRound(seconds, stallsAt, f, &error)) {
                state.SkipWithError(error.c_str());
                return;
            }
        }
    }
    const std::string name = std::string(kind) + "/" + std::to_string(rate);
    report(state, name.c_str(), f);
}

void Calm(benchmark::State& state) { runScenario(state, "Calm", int(state.range(0)), 0, 3, 8.0, {}); }
BENCHMARK(Calm)->Arg(44100)->Arg(48000)->Iterations(1)->Unit(benchmark::kSecond);

void Busy(benchmark::State& state) { runScenario(state, "Busy", int(state.range(0)), 4, 3, 8.0, {}); }
BENCHMARK(Busy)->Arg(44100)->Arg(48000)->Iterations(1)->Unit(benchmark::kSecond);

void Stalls(benchmark::State& state) {
    runScenario(state, "Stalls", int(state.range(0)), 0, 1, 60.0, {15.0, 30.0, 45.0});
}
BENCHMARK(Stalls)->Arg(48000)->Iterations(1)->Unit(benchmark::kSecond);

void Load40(benchmark::State& state) { runScenario(state, "Load40", int(state.range(0)), 0, 3, 8.0, {}, 40); }
BENCHMARK(Load40)->Arg(44100)->Arg(48000)->Iterations(1)->Unit(benchmark::kSecond);

constexpr double kToneFrequency = 1000.0;  // 48 samples a period at the listeners' 48 kHz

size_t samplesFor(double seconds) { return size_t(seconds * kRecorderRate); }

// Holes in a steady tone played into the loopback for a minute: heard through the program's
// re-play on the speakers and, at the same time, through the bare client re-play (parec 10 ms into
// pacat 40 ms) on a second output of the same rate, "bare"; the loopback's monitor shows what went
// in. `load` 0 leaves the machine as it is, else busy threads make up that many runnable threads.
void runHoles(benchmark::State& state, int rate, int load) {
    testing_support::PulseServer server;
    server.setSpeakersRate(rate);
    QString serverError;
    if (!server.start(&serverError) || !server.pactl({"load-module", "module-null-sink", "sink_name=bare",
                                                      QString("rate=%1").arg(rate), "channels=2"})) {
        state.SkipWithError(serverError.isEmpty() ? "no second output" : qPrintable(serverError));
        return;
    }
    constexpr double kSeconds = 60.0;
    ToneBreaks program, bare, input;
    int loops = 0;
    double runnable = 0;
    for (auto _ : state) {
        std::string error;
        RecordingProgram recording;
        if (!recording.start(&error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        testing_support::TonePlayer tone(kToneFrequency, 0.5);  // the default output: the loopback
        BareReplay bareReplay("VelmoraRecorder.monitor", "bare");
        TimedRecorder heard("speakers.monitor"), heardBare("bare.monitor"), in("VelmoraRecorder.monitor");
        if (!tone.start(&error) || !bareReplay.start(&error) || !heard.start(&error) || !heardBare.start(&error) ||
            !in.start(&error)) {
            recording.stop();
            state.SkipWithError(error.c_str());
            return;
        }
        BusyLoops busy(busyLoopsFor(load));
        loops = busy.count();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const size_t from[] = {heard.size(), heardBare.size(), in.size()};
        LoadWatch watch;
        std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
        runnable = watch.finish();
        const size_t n = samplesFor(kSeconds);
        program = toneBreaks(heard.samples(), kRecorderRate, kToneFrequency, from[0], from[0] + n);
        bare = toneBreaks(heardBare.samples(), kRecorderRate, kToneFrequency, from[1], from[1] + n);
        input = toneBreaks(in.samples(), kRecorderRate, kToneFrequency, from[2], from[2] + n);
        heard.stop();
        heardBare.stop();
        in.stop();
        bareReplay.stop();
        tone.stop();
        recording.stop();
    }
    const double ratio = bare.perMinute() > 0 ? program.perMinute() / bare.perMinute() : -1;
    state.counters["holes_per_min"] = program.perMinute();
    state.counters["bare_holes_per_min"] = bare.perMinute();
    state.counters["ratio"] = ratio;
    state.counters["input_holes_per_min"] = input.perMinute();
    state.counters["runnable"] = runnable;
    std::printf(
        "Holes/%d/%s: program %.1f a minute (longest %.0f ms) | bare client %.1f a minute (longest %.0f ms) | "
        "program/bare %.2f (goal 1.0) | loopback input %.1f a minute | %.0f s, runnable threads %.0f (%d busy), "
        "load average %.1f\n",
        rate, load > 0 ? qPrintable(QString("load%1").arg(load)) : "as is", program.perMinute(), program.longestMs,
        bare.perMinute(), bare.longestMs, ratio, input.perMinute(), program.seconds, runnable, loops, loadAverage());
    std::fflush(stdout);
}

void Holes(benchmark::State& state) { runHoles(state, int(state.range(0)), int(state.range(1))); }
BENCHMARK(Holes)
    ->Args({44100, 0})
    ->Args({48000, 0})
    ->Args({44100, 40})
    ->Args({48000, 40})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// A tone already playing on the speakers when a recording starts: it moves into the loopback and
// comes back through the re-play. The longest hole the user hears around the start, in five
// starts, next to the re-play's own delay beyond the direct path, timed with clicks in the same run.
void StartGap(benchmark::State& state) {
    const int rate = int(state.range(0));
    const int load = int(state.range(1));
    testing_support::PulseServer server;
    server.setSpeakersRate(rate);
    QString serverError;
    if (!server.start(&serverError)) {
        state.SkipWithError(qPrintable(serverError));
        return;
    }
    std::vector<double> gaps, suspended;
    int holes = 0;
    RoundFigures anchor;
    for (auto _ : state) {
        BusyLoops busy(busyLoopsFor(load));
        std::string error;
        if (!directRound(server, 8.0, anchor, &error) || !replayRound(8.0, {}, anchor, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        for (int round = 0; round < 5; ++round) {
            testing_support::TonePlayer tone(kToneFrequency, 0.5);  // the default output: the speakers
            TimedRecorder heard("speakers.monitor");
            RecordingProgram recording;
            if (!heard.start(&error) || !tone.start(&error)) {
                state.SkipWithError(error.c_str());
                return;
            }
            // The speakers in the short blocks their listener asks for, as a device plays.
            server.wakeSink("speakers");
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const size_t from = heard.size();
            if (!recording.start(&error)) {
                state.SkipWithError(error.c_str());
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            const size_t to = heard.size();
            const ToneBreaks breaks = toneBreaks(heard.samples(), kRecorderRate, kToneFrequency, from, to);
            // A suspended output gives no samples: its time comes on top of the silence heard.
            const double lost = std::max(0.0, heard.timeLostMs(from, to - samplesFor(0.5)));
            gaps.push_back(breaks.longestMs + lost);
            suspended.push_back(lost);
            holes += breaks.holes;
            recording.stop();
            tone.stop();
            heard.stop();
        }
    }
    const double latency = median(anchor.heard) - median(anchor.direct);
    state.counters["gap_median_ms"] = median(gaps);
    state.counters["gap_max_ms"] = maxOf(gaps);
    state.counters["replay_extra_ms"] = latency;
    state.counters["speakers_still_max_ms"] = maxOf(suspended);
    std::printf(
        "StartGap/%d/%s: longest hole at the start median %.1f max %.1f ms in %zu starts (%d holes; of it the "
        "speakers stood still median %.1f max %.1f ms) | the re-play's delay beyond the direct path %.1f ms (goal: no "
        "longer) | load average %.1f\n",
        rate, load > 0 ? qPrintable(QString("load%1").arg(load)) : "as is", median(gaps), maxOf(gaps), gaps.size(),
        holes, median(suspended), maxOf(suspended), latency, loadAverage());
    std::fflush(stdout);
}
BENCHMARK(StartGap)->Args({44100, 0})->Args({48000, 0})->Args({48000, 40})->Iterations(1)->Unit(benchmark::kSecond);

// The loopback suspended for a while (its monitor's positions stop while time goes on), with a
// tone playing into it: how much longer than the suspension the user hears nothing.
void GapRecovery(benchmark::State& state) {
    const int load = int(state.range(0));
    testing_support::PulseServer server;
    QString serverError;
    if (!server.start(&serverError)) {
        state.SkipWithError(qPrintable(serverError));
        return;
    }
    std::map<double, double> extraMs;
    for (auto _ : state) {
        std::string error;
        RecordingProgram recording;
        if (!recording.start(&error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        testing_support::TonePlayer tone(kToneFrequency, 0.5);
        TimedRecorder heard("speakers.monitor");
        if (!tone.start(&error) || !heard.start(&error)) {
            recording.stop();
            state.SkipWithError(error.c_str());
            return;
        }
        BusyLoops busy(busyLoopsFor(load));
        std::this_thread::sleep_for(std::chrono::seconds(2));
        for (double gap : {0.1, 1.0, 5.0}) {
            const size_t from = heard.size();
            server.pactl({"suspend-sink", "VelmoraRecorder", "1"});
            const SteadyTime suspended = Clock::now();
            std::this_thread::sleep_for(std::chrono::duration<double>(gap));
            const SteadyTime resumed = Clock::now();
            server.pactl({"suspend-sink", "VelmoraRecorder", "0"});
            // Heard again at the latest 3 s after the resume, or the hole runs to the end.
            std::this_thread::sleep_for(std::chrono::seconds(3));
            const ToneBreaks breaks =
                toneBreaks(heard.samples(), kRecorderRate, kToneFrequency, from, heard.size(), 200);
            extraMs[gap] = breaks.longestMs - std::chrono::duration<double, std::milli>(resumed - suspended).count();
        }
        heard.stop();
        tone.stop();
        recording.stop();
    }
    std::printf("GapRecovery/%s: silence beyond the loopback's suspension", load > 0 ? "load40" : "as is");
    for (const auto& [gap, ms] : extraMs) {
        state.counters["extra_ms_after_" + std::to_string(int(gap * 1000)) + "ms"] = ms;
        std::printf(" | %.1f s: %.0f ms", gap, ms);
    }
    std::printf(" (goal %.0f ms) | load average %.1f\n", kGoalMs, loadAverage());
    std::fflush(stdout);
}
BENCHMARK(GapRecovery)->Arg(0)->Arg(40)->Iterations(1)->Unit(benchmark::kSecond);

// The re-play on a simulated clock (tests/support/replay_model.h): the loopback's monitor stands
// still (its positions stop while time goes on) for 0.1, 1 and 5 s, or the re-play's thread is held
// up that long while the monitor goes on (as when the program is stopped): how long after the
// monitor comes back the user hears it, how much of it was left out, and the delay after.
void SimulatedGaps(benchmark::State& state) {
    for (auto _ : state)
        for (double gap : {0.1, 1.0, 5.0}) {
            testing_support::ReplayModelScenario still, stopped;
            still.seconds = stopped.seconds = 14;
            still.sourceGaps = {{4.0, gap}};
            stopped.threadStalls = {{4.0, gap}};
            const auto a = testing_support::runReplayModel(still), b = testing_support::runReplayModel(stopped);
            const std::string key = std::to_string(int(gap * 1000)) + "ms";
            const double heardAfter = a.heardAgainAfterMs.empty() ? -1 : a.heardAgainAfterMs[0];
            state.counters["still_" + key + "_heard_after_ms"] = heardAfter;
            state.counters["still_" + key + "_left_out_ms"] = a.droppedByReplayMs;
            state.counters["stopped_" + key + "_delay_after_ms"] = b.lastDelayMs;
            std::printf(
                "SimulatedGaps: %.1f s: monitor still: heard again %.1f ms after it came back, %.1f ms of it left "
                "out, %d hole(s), delay after %.1f ms | re-play held up: %d hole(s), %.0f ms silent, delay after "
                "%.1f ms (before it %.1f) (goal: heard again within %.0f ms)\n",
                gap, heardAfter, a.droppedByReplayMs, a.holes, a.lastDelayMs, b.holes, b.silentMs, b.lastDelayMs,
                testing_support::runReplayModel({}).lastDelayMs, kGoalMs);
        }
    std::fflush(stdout);
}
BENCHMARK(SimulatedGaps)->Iterations(1)->Unit(benchmark::kSecond);

// The recording program: the host's audio channel with the library's side answering every call.
int runRecordingProgram(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName("Tallivox");
    auto window = std::make_unique<host::MainWindow>();
    host::registerAudioMethodChannel(window.get());
    channel::MethodChannel library(window->messenger().appSide(), "native_audio_factory");
    library.setMethodCallHandler([](const channel::MethodCall&, const channel::MethodResult& r) { r.success(); });
    auto call = [&](const std::string& method, channel::Value args) {
        auto f = library.invoke(method, std::move(args));
        QDeadlineTimer deadline(30000);
        while (!f.isFinished() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return f.isFinished() && f.result().ok() && f.result().value == channel::Value(true);
    };
    QTemporaryDir dir;
    if (!call("init", channel::makeMap({{"blackHolePath", "x"}, {"reserveStageAudio", false}})) ||
        !call("startRecorder", channel::makeMap({{"recorderMic", false},
                                                 {"recorderPath", dir.path().toStdString()},
                                                 {"wavFilePath", dir.filePath("a.wav").toStdString()},
                                                 {"opusFilePath", dir.filePath("a.opus").toStdString()}}))) {
        std::fprintf(stderr, "replay rig: the recording did not start\n");
        return 1;
    }
    std::printf("recording\n");
    std::fflush(stdout);
    bool ended = false;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char c;
        if (::read(STDIN_FILENO, &c, 1) <= 0) ended = true;
    });
    while (!ended) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    call("stopRecorder", {});
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--replay-rig") == 0) return runRecordingProgram(argc, argv);
    usePrivateHome();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
