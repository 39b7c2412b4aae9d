// Where the microphone sits against the system audio, and how much of it a recording keeps, on a
// machine kept at about 40 runnable tasks (busy loops fill up what other programs leave).
// Simulated: the mixer alone on a simulated clock (tests/unit/audio/mixer_schedules.h).
//   Sim/Pauses: 50 pauses of 0.3 s between stretches of 4 s, the system audio's clock 150 ppm
//     fast: how far the microphone moved from its counted place after the 50 pauses and at the
//     worst pause (ms), beside the same with equal clocks (anchor).
//   Sim/Blocks: a microphone in blocks of 200, 250 and 500 ms, each handed on in pieces of
//     4,096 bytes: the share of its samples mixed, their place against the 20 ms microphone's
//     (anchor), and the most system audio held back for it (ms).
// Real: the recording path on a private sound server, a pipe-source microphone and a timed
// pattern in both sources (tests/support/pulse_server/timed_pattern.h).
//   Real/Pauses: 50 pauses of 0.3 s between stretches of 1.6 s: the microphone's distance from
//     the system audio per stretch, how far the last and the farthest stretch sit from the first
//     (ms), beside a recording without pauses measured in 40 windows of a second (anchor: its
//     spread).
//   Real/Blocks: a microphone in blocks of 20 (anchor), 250 and 500 ms: the share of a steady tone
//     kept, the place against the anchor's, and how much later the system audio reaches the
//     library than with the microphone off (median, ms).
//   Real/Stalls: the program stops reading both captures for 0.5 s and 1 s, the microphone
//     stalls 1 s and hands on its backlog: the microphone's place after against before (ms),
//     beside a recording without a stall measured the same way (anchor).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include "../../tests/unit/audio/mixer_schedules.h"
#include "../support/median.h"
#include "../support/private_home.h"
#include "channel/method_channel.h"
#include "factory/channels.h"
#include "main_window.h"
#include "platform/pulse_connection.h"
#include "pulse_server.h"
#include "pulse_streams.h"
#include "timed_pattern.h"
#include "timed_signals.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace mixer_schedules;

constexpr size_t kBytesPerSecond = 32000;
constexpr int kLoad = 40;

// Keeps about kLoad tasks runnable: spinning threads make up what the rest of the machine leaves.
class LoadKeeper {
public:
    LoadKeeper() {
        control_ = std::thread([this] {
            while (!stop_) {
                double sum = 0;
                for (int i = 0; i < 10 && !stop_; ++i) {
                    sum += running();
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
                const int want = std::max(0, int(std::lround(kLoad - (sum / 10 - double(spinners_.size())))));
                while (int(spinners_.size()) < want) spinners_.push_back(std::make_unique<Spinner>());
                while (int(spinners_.size()) > want) spinners_.pop_back();
            }
            spinners_.clear();
        });
    }
    ~LoadKeeper() {
        stop_ = true;
        control_.join();
    }
    static double loadAverage() {
        double load[1];
        return getloadavg(load, 1) == 1 ? load[0] : -1;
    }

private:
    struct Spinner {
        std::atomic<bool> stop{false};
        std::thread thread{[this] {
            volatile uint64_t x = 0;
            while (!stop) x = x + 1;
        }};
        ~Spinner() {
            stop = true;
            thread.join();
        }
    };
    static int running() {
        FILE* f = std::fopen("/proc/stat", "r");
        if (!f) return 0;
        char line[256];
        int n = 0;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "procs_running %d", &n) == 1) break;
        std::fclose(f);
        return n;
    }
    std::atomic<bool> stop_{false};
    std::vector<std::unique_ptr<Spinner>> spinners_;
    std::thread control_;
};

bool spinUntil(const std::function<bool()>& done, int ms) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// ---- simulated clock ----

std::vector<std::pair<size_t, size_t>> pausedStretches() {
    std::vector<std::pair<size_t, size_t>> stretches;
    for (size_t k = 0, at = 0; k < 51; ++k) {
        const size_t length = 64000 + (k * 7919) % 3000;
        stretches.push_back({at, at + length});
        at += length + 4800 + (k * 104729) % 4000;
    }
    return stretches;
}

void SimPauses(benchmark::State& state) {
    const auto stretches = pausedStretches();
    auto measure = [&](double fast, double* after, double* worst) {
        const PausedRun run = runPaused({"paused", stretches, 93, 320, 0, fast});
        double sum = 0, most = 0;
        for (double jump : micJumpsAtPauses(run, stretches, fast)) {
            sum += jump;
            most = std::max(most, std::abs(jump));
        }
        *after = sum / 16.0;
        *worst = most / 16.0;
    };
    double after = 0, worst = 0, anchorAfter = 0, anchorWorst = 0;
    for (auto _ : state) {
        measure(150e-6, &after, &worst);
        measure(0.0, &anchorAfter, &anchorWorst);
    }
    state.counters["after_50_ms"] = after;
    state.counters["worst_pause_ms"] = worst;
    state.counters["anchor_after_50_ms"] = anchorAfter;
    state.counters["anchor_worst_pause_ms"] = anchorWorst;
}
BENCHMARK(SimPauses)->Iterations(1)->Unit(benchmark::kSecond);

void SimBlocks(benchmark::State& state) {
    const size_t block = size_t(state.range(0)) * 16;
    auto runBlocks = [](size_t micBlock, double* kept, double* place, double* held) {
        LateMicCase c{"blocks", 160, micBlock, 0};
        c.total = 16000 * 10;
        c.micPiece = micBlock > 683 ? 683 : 0;
        const LateMicRun run = runLateMic(c);
        std::vector<double> speakerTimes(run.speakerOut.size());
        for (size_t p = 0; p < speakerTimes.size(); ++p) speakerTimes[p] = double(p);
        size_t mixed = 0;
        for (size_t p = AudioMixer::kSpeakerDelaySamples; p < run.micOut.size(); ++p) mixed += run.micOut[p] != 0.0f;
        // All but what waits in the mixer at the end (a block, the shift and two chunks).
        const size_t deliverable = c.total - micBlock - AudioMixer::kSpeakerDelaySamples - 2 * AudioMixer::kChunkSize;
        *kept = 100.0 * double(std::min(mixed, deliverable)) / double(deliverable);
        *place = medianMicLate(run.micOut, speakerTimes, 16000, run.micOut.size()) / 16.0;
        *held = double(run.worstLag) / 16.0;
    };
    double kept = 0, place = 0, held = 0, anchorKept = 0, anchorPlace = 0, anchorHeld = 0;
    for (auto _ : state) {
        runBlocks(block, &kept, &place, &held);
        runBlocks(320, &anchorKept, &anchorPlace, &anchorHeld);
    }
    state.counters["kept_pct"] = kept;
    state.counters["place_vs_anchor_ms"] = place - anchorPlace;
    state.counters["system_held_ms"] = held;
    state.counters["anchor_kept_pct"] = anchorKept;
    state.counters["anchor_system_held_ms"] = anchorHeld;
}
BENCHMARK(SimBlocks)->Arg(200)->Arg(250)->Arg(500)->Iterations(1)->Unit(benchmark::kSecond);

// ---- the real recording path ----

// One recording on the private server with a pipe-source microphone; the sources play the timed
// pattern. With `pauses`, the recording is paused that many times for 0.3 s after each stretch of
// `stretchMs`; with `stallMs`, after the first stretch either the program stops reading both
// captures or the microphone stalls and hands on its backlog.
struct RealPlan {
    int stretches = 1;
    int stretchMs = 4000;
    int micBlockMs = 20;
    int stallMs = 0;
    bool programStalls = false;
    bool micOn = true;
    // Measure a recording without pauses in this many windows instead.
    int windows = 0;
};

struct RealResult {
    std::vector<std::optional<int>> lags;  // per stretch or window, ms
    double kept = 0;                       // share of the microphone's steady tone, %
    double pcmLateMs = 0;                  // median of how late the library gets the recording
    bool ok = false;
};

class RealRig {
public:
    bool start(QString* error) {
        if (!server_.start(error)) return false;
        window_ = std::make_unique<host::MainWindow>();
        host::registerAudioMethodChannel(window_.get());
        app_ = std::make_unique<channel::MethodChannel>(window_->messenger().appSide(), "native_audio_factory");
        app_->setMethodCallHandler([this](const channel::MethodCall& c, const channel::MethodResult& r) {
            if (c.method == "onPcmData" && c.arguments.isBytes()) {
                pcm_ += c.arguments.asBytes().size();
                arrivals_.push_back({Clock::now(), pcm_});
            }
            r.success();
        });
        return call("init", channel::makeMap({{"blackHolePath", "x"}, {"reserveStageAudio", false}}));
    }

    RealResult record(const RealPlan& plan) {
        RealResult result;
        const QString name = QString("bench_mic%1").arg(++recordings_);
        const QString fifo = dir_.filePath(name + ".fifo");
        server_.pactl({"load-module", "module-pipe-source", "source_name=" + name, "file=" + fifo, "format=s16le",
                       "rate=48000", "channels=1"});
        server_.pactl({"set-default-source", name});
        server_.raiseThreads("pipe-source");  // as a device's source thread runs
        const auto origin = Clock::now();
        testing_support::PipeSourceWriter mic(
            fifo.toStdString(), 48000, testing_support::patternTone(origin, testing_support::kPatternMicTone, true),
            plan.micBlockMs);
        std::string error;
        testing_support::SourceRecorder keepReading(name.toStdString());
        if (!mic.open(&error) || !keepReading.start(&error)) return result;
        mic.startWriting();
        pcm_ = 0;
        arrivals_.clear();
        const QString wav = dir_.filePath(name + ".wav");
        if (!call("startRecorder", channel::makeMap({{"recorderMic", plan.micOn},
                                                     {"recorderPath", dir_.path().toStdString()},
                                                     {"wavFilePath", wav.toStdString()},
                                                     {"opusFilePath", dir_.filePath(name + ".opus").toStdString()}})))
            return result;
        const auto started = Clock::now();
        testing_support::SignalPlayer system(testing_support::patternTone(origin, testing_support::kPatternSystemTone),
                                             "VelmoraRecorder");
        if (!system.start(&error)) return result;
        std::vector<size_t> bounds{0};
        const size_t stretchBytes = size_t(plan.stretchMs) * kBytesPerSecond / 1000;
        for (int k = 0; k + 1 < plan.stretches; ++k) {
            spinUntil([&] { return pcm_ >= bounds.back() + stretchBytes; }, 60000);
            call("pauseRecorder", {});
            bounds.push_back(pcm_);
            spinUntil([] { return false; }, 300);
            call("resumeRecorder", {});
        }
        if (plan.stallMs > 0) {
            spinUntil([&] { return pcm_ >= stretchBytes; }, 60000);
            bounds.push_back(pcm_);
            if (plan.programStalls) {
                const std::shared_ptr<host::PulseConnection> captures = host::PulseConnection::capture();
                host::PulseConnection::Lock hold(*captures);
                std::this_thread::sleep_for(std::chrono::milliseconds(plan.stallMs));
            } else {
                mic.stall(std::chrono::milliseconds(plan.stallMs), true);
            }
        }
        const size_t lastBytes = stretchBytes + size_t(plan.stallMs) * kBytesPerSecond / 1000;
        spinUntil([&] { return pcm_ >= bounds.back() + lastBytes; }, 90000);
        const bool stopped = call("stopRecorder", {});
        system.stop();
        keepReading.stop();
        mic.stop();
        bounds.push_back(pcm_);

        QFile file(wav);
        if (!stopped || !file.open(QIODevice::ReadOnly)) return result;
        const QByteArray bytes = file.readAll();
        std::vector<float> samples;
        for (qsizetype at = 44; at + 1 < bytes.size(); at += 2)
            samples.push_back(float(int16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8)) / 32768.0f);
        const testing_support::PatternTones tones = testing_support::patternTonesOf(samples);
        auto ms = [](size_t b) { return int(b * 1000 / kBytesPerSecond); };
        if (plan.windows > 0) {
            const int from = 500, to = ms(bounds.back()) - 200, step = (to - from) / plan.windows;
            for (int k = 0; k < plan.windows; ++k)
                result.lags.push_back(
                    testing_support::micLagMs(tones, from + k * step, from + (k + 1) * step, 0, ms(bounds.back())));
        } else {
            for (size_t k = 0; k + 1 < bounds.size(); ++k) {
                const int from = ms(bounds[k]), to = ms(bounds[k + 1]);
                const int micFrom = k == 0 ? from : plan.stallMs > 0 ? from + plan.stallMs + 700 : from + 200;
                result.lags.push_back(
                    testing_support::micLagMs(tones, std::max(from + 500, micFrom), to - 200, micFrom, to));
            }
        }
        const std::vector<bool> carrier =
            testing_support::toneOnPerMs(samples, testing_support::kPatternMicCarrier, 0.045);
        if (carrier.size() > 1600)
            result.kept = 100.0 * double(std::count(carrier.begin() + 500, carrier.end() - 1000, true)) /
                          double(carrier.size() - 1500);
        std::vector<double> late;
        for (const auto& [at, total] : arrivals_)
            late.push_back(std::chrono::duration<double, std::milli>(at - started).count() -
                           double(total) * 1000.0 / kBytesPerSecond);
        result.pcmLateMs = late.empty() ? -1 : median(late);
        result.ok = true;
        (void)server_.pactl({"unload-module", "module-pipe-source"});
        return result;
    }

private:
    bool call(const std::string& method, channel::Value arguments) {
        auto future = app_->invoke(method, std::move(arguments));
        spinUntil([&] { return future.isFinished(); }, 60000);
        return future.isFinished() && future.result().ok();
    }

    testing_support::PulseServer server_;
    QTemporaryDir dir_;
    std::unique_ptr<host::MainWindow> window_;
    std::unique_ptr<channel::MethodChannel> app_;
    size_t pcm_ = 0;
    std::vector<std::pair<Clock::time_point, size_t>> arrivals_;
    int recordings_ = 0;
};

// Made by the first benchmark that needs it; main() ends it while the application still exists.
std::unique_ptr<RealRig>& sharedRig() {
    static std::unique_ptr<RealRig> shared;
    return shared;
}

RealRig* rig(benchmark::State& state) {
    std::unique_ptr<RealRig>& shared = sharedRig();
    static bool failed = false;
    if (!shared && !failed) {
        shared = std::make_unique<RealRig>();
        QString error;
        if (!shared->start(&error)) {
            failed = true;
            shared.reset();
            state.SkipWithError(qPrintable(error));
        }
    }
    return shared.get();
}

double spreadMs(const std::vector<std::optional<int>>& lags, int* found) {
    int lo = 1 << 30, hi = -(1 << 30);
    *found = 0;
    for (const auto& lag : lags) {
        if (!lag) continue;
        ++*found;
        lo = std::min(lo, *lag);
        hi = std::max(hi, *lag);
    }
    return *found ? double(hi - lo) : -1;
}

void RealPauses(benchmark::State& state) {
    RealRig* r = rig(state);
    if (!r) return;
    RealResult paused, plain;
    for (auto _ : state) {
        paused = r->record({51, 1600});
        // Windows of about a second: each needs 800 ms of the pattern to compare.
        plain = r->record({1, 40 * 1000 + 700, 20, 0, false, true, 40});
    }
    int found = 0, plainFound = 0;
    double farthest = 0;
    for (const auto& lag : paused.lags)
        if (lag && paused.lags[0]) farthest = std::max(farthest, std::abs(double(*lag - *paused.lags[0])));
    const double spread = spreadMs(paused.lags, &found);
    state.counters["last_vs_first_ms"] =
        paused.lags.back() && paused.lags[0] ? double(*paused.lags.back() - *paused.lags[0]) : NAN;
    state.counters["farthest_vs_first_ms"] = farthest;
    state.counters["stretches_found"] = found;
    state.counters["spread_ms"] = spread;
    state.counters["anchor_spread_ms"] = spreadMs(plain.lags, &plainFound);
    state.counters["anchor_windows_found"] = plainFound;
    state.counters["load"] = LoadKeeper::loadAverage();
}
BENCHMARK(RealPauses)->Iterations(1)->Unit(benchmark::kSecond);

void RealBlocks(benchmark::State& state) {
    RealRig* r = rig(state);
    if (!r) return;
    const int blockMs = int(state.range(0));
    RealResult blocks, anchor, off;
    for (auto _ : state) {
        blocks = r->record({1, 6000, blockMs});
        anchor = r->record({1, 6000, 20});
        off = r->record({1, 6000, 20, 0, false, false});
    }
    state.counters["kept_pct"] = blocks.kept;
    state.counters["anchor_kept_pct"] = anchor.kept;
    state.counters["place_vs_anchor_ms"] =
        blocks.lags[0] && anchor.lags[0] ? double(*blocks.lags[0] - *anchor.lags[0]) : NAN;
    state.counters["pcm_later_than_mic_off_ms"] = blocks.pcmLateMs - off.pcmLateMs;
    state.counters["anchor_pcm_later_than_mic_off_ms"] = anchor.pcmLateMs - off.pcmLateMs;
    state.counters["load"] = LoadKeeper::loadAverage();
}
BENCHMARK(RealBlocks)->Arg(250)->Arg(500)->Iterations(1)->Unit(benchmark::kSecond);

void RealStalls(benchmark::State& state) {
    RealRig* r = rig(state);
    if (!r) return;
    const int stallMs = int(state.range(0));
    const bool program = state.range(1) != 0;
    RealResult stalled, anchor;
    for (auto _ : state) {
        stalled = r->record({1, 4000, 20, stallMs, program});
        anchor = r->record({1, 8000, 20, 0, false, true, 2});
    }
    auto moved = [](const RealResult& res) {
        return res.lags.size() == 2 && res.lags[0] && res.lags[1] ? double(*res.lags[1] - *res.lags[0]) : NAN;
    };
    state.counters["after_vs_before_ms"] = moved(stalled);
    state.counters["anchor_second_vs_first_half_ms"] = moved(anchor);
    state.counters["load"] = LoadKeeper::loadAverage();
}
BENCHMARK(RealStalls)->Args({500, 1})->Args({1000, 1})->Args({1000, 0})->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    usePrivateHome();
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName("Tallivox");
    LoadKeeper load;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sharedRig().reset();
    return 0;
}
