// Benchmarks of the recording pipeline.
//   Pipeline/OpusOnly: CPU per second of audio, 44.1 kHz stereo blocks through conversion,
//     resampling, mixing, the WAV file and Opus, against Opus encoding of the same audio alone.
//   RateAccuracy: 16 kHz samples made from 60 s of 44.1 kHz input (goal 960,000 +- 1).
//   ToneToFirstPcm: from a tone handed to the default output to the first onPcmData block holding
//     it at the library's channel handler, on a private sound server (goal under 100 ms).
#include <benchmark/benchmark.h>
#include <opus/opus.h>
#include <samplerate.h>
#include <time.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "../support/private_home.h"
#include "../support/thread_cpu.h"
#include "factory/audio_channel.h"
#include "factory/audio_factory.h"
#include "factory/channels.h"
#include "main_window.h"
#include "pulse_server.h"
#include "pulse_streams.h"
#include "recorder/speaker_capture.h"
#include "utils/audio_format.h"
#include "utils/opus_util.h"
#include "utils/samplerate_util.h"

namespace {

// A capture read of kBlockFrames stereo 16-bit frames is 1024 × 4 = 4096 bytes.
constexpr int kCaptureRate = 44100;
constexpr int kBlockFrames = 1024;

// One second of "system audio": a chord with a little noise, 44.1 kHz stereo 16-bit.
std::vector<int16_t> captureSecond() {
    // Holds 44,100 interleaved frames, which is 88,200 samples.
    std::vector<int16_t> v(size_t(kCaptureRate) * 2);
    // A linear congruential generator with a fixed seed, so every run gets the same audio.
    uint32_t noise = 1;
    for (int f = 0; f < kCaptureRate; ++f) {
        noise = noise * 1664525u + 1013904223u;
        double t = double(f) / kCaptureRate;
        // The noise term is (24-bit value / 2^24 − 0.5) × 0.02, which lies within ±0.01. The peak
        // is therefore at most 0.3 + 0.2 + 0.01 = 0.51, well inside int16 once scaled by 32767.
        double s = 0.3 * std::sin(2 * M_PI * 440 * t) + 0.2 * std::sin(2 * M_PI * 1250 * t) +
                   0.02 * (double(noise >> 8) / double(1 << 24) - 0.5);
        v[size_t(2 * f)] = int16_t(s * 32767);
        // The right channel is 0.8 of the left, so the two channels differ.
        v[size_t(2 * f + 1)] = int16_t(s * 0.8 * 32767);
    }
    return v;
}

// The same second as the encoder sees it: 16 kHz mono 16-bit.
std::vector<int16_t> encoderSecond(const std::vector<int16_t>& capture) {
    std::vector<float> floats;
    host::int16ToFloats(capture, floats);
    host::SamplerateUtil resampler;
    // A failed conversion gives an empty vector rather than stopping the benchmark.
    auto mono = resampler.convertToMono16k(floats, kCaptureRate, 2).value_or(std::vector<float>{});
    // Pads with silence or trims to exactly one second at 16 kHz, so OpusRig gets exactly 25
    // frames.
    mono.resize(16000, 0.0f);
    std::vector<int16_t> pcm;
    host::floatsToInt16(mono, pcm);
    return pcm;
}

struct PipelineRig {
    // The directory is named per process id so that concurrent runs do not collide; the destructor
    // removes it.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tallivox-bench-" + std::to_string(getpid()));
    host::SpeakerCapture capture{"unused"};
    std::unique_ptr<host::AudioFactory> factory;
    std::vector<int16_t> second = captureSecond();
    size_t pcmBytes = 0, records = 0;

    PipelineRig() {
        std::filesystem::create_directories(dir);
        factory = std::make_unique<host::AudioFactory>((dir / "a.wav").string(), (dir / "a.opus").string(), false,
                                                       nullptr, &capture);
        // The callbacks only count, so the sinks add next to nothing to the measured time.
        factory->setPcmCallback([this](std::span<const uint8_t> b) { pcmBytes += b.size(); });
        factory->setOpusCallback([this](std::span<const uint8_t>) { ++records; });
    }
    ~PipelineRig() {
        // Closed before the directory is removed, so the WAV and Opus files are released first.
        factory->close();
        std::filesystem::remove_all(dir);
    }
    // One second of capture reads.
    void runSecond() {
        const auto* bytes = reinterpret_cast<const uint8_t*>(second.data());
        // total is 176,400 bytes, which is 43 full blocks of 4096 plus a last read of 272 bytes.
        const size_t blockBytes = kBlockFrames * 4, total = second.size() * 2;
        for (size_t at = 0; at < total; at += blockBytes) {
            capture.handleInputData(bytes + at, std::min(blockBytes, total - at));
        }
    }
};

struct OpusRig {
    std::vector<int16_t> pcm = encoderSecond(captureSecond());
    std::unique_ptr<host::OpusUtil> opus = host::OpusUtil::create(16000, 1);
    size_t bytes = 0;
    void runSecond() {
        // 640 samples are 40 ms at 16 kHz and 1280 bytes, so one second gives 25 records.
        for (size_t at = 0; at + 640 <= pcm.size(); at += 640) {
            auto record =
                opus->encodeFrame(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(pcm.data() + at), 1280));
            bytes += record.size();
        }
    }
};

void Pipeline(benchmark::State& state) {
    PipelineRig rig;
    for (auto _ : state) rig.runSecond();
    // As a rate, this is seconds of audio handled per second of wall time.
    state.counters["audio_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(Pipeline)->Unit(benchmark::kMillisecond);

void OpusOnly(benchmark::State& state) {
    OpusRig rig;
    for (auto _ : state) rig.runSecond();
    state.counters["audio_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(OpusOnly)->Unit(benchmark::kMillisecond);

// Both in turn in one run, so they see the same machine state; the ratio is the figure of merit.
void PipelineOverOpus(benchmark::State& state) {
    PipelineRig pipeline;
    OpusRig opus;
    double pipelineCpu = 0, opusCpu = 0;
    for (auto _ : state) {
        // Each half is timed by its own threadCpuMs readings, in seconds, and turned back into ms
        // per audio second at the end.
        double t0 = threadCpuMs() / 1e3;
        pipeline.runSecond();
        double t1 = threadCpuMs() / 1e3;
        opus.runSecond();
        double t2 = threadCpuMs() / 1e3;
        pipelineCpu += t1 - t0;
        opusCpu += t2 - t1;
    }
    double n = double(state.iterations());
    state.counters["pipeline_ms_per_audio_s"] = pipelineCpu / n * 1e3;
    state.counters["opus_ms_per_audio_s"] = opusCpu / n * 1e3;
    // Example: 12 ms of pipeline and 8 ms of Opus per audio second give a ratio of 1.5.
    state.counters["ratio"] = pipelineCpu / opusCpu;
}
BENCHMARK(PipelineOverOpus)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void RateAccuracy(benchmark::State& state) {
    const std::vector<float> block(kBlockFrames * 2, 0.25f);
    // 60 × 44,100 = 2,646,000 frames make 2583 full blocks (2,644,992 frames), which leaves a rest
    // of 1008 frames.
    const size_t blocks60s = size_t(60.0 * kCaptureRate) / kBlockFrames;
    const size_t rest = size_t(60 * kCaptureRate) - blocks60s * kBlockFrames;
    double persistent = 0, perBlock = 0;
    for (auto _ : state) {
        host::SamplerateUtil resampler;
        size_t out = 0, oneShot = 0;
        std::vector<float> mono(kBlockFrames), outBuf(kBlockFrames);
        for (size_t b = 0; b <= blocks60s; ++b) {
            size_t frames = b < blocks60s ? kBlockFrames : rest;
            // The pass with b equal to blocks60s carries the rest, and it ends the loop when the
            // rest is zero.
            if (frames == 0) break;
            // One resampler is kept for all blocks, so its state runs on across block edges.
            out += resampler.convertToMono16k(std::span<const float>(block).first(frames * 2), kCaptureRate, 2)->size();
            // For comparison: a fresh one-shot conversion of every block.
            SRC_DATA d{};
            d.data_in = mono.data();
            d.input_frames = long(frames);
            d.data_out = outBuf.data();
            // Room for the output at the ratio plus one frame: 1024 × 16,000 / 44,100 ≈ 371.5,
            // which gives 372.
            d.output_frames = long(double(frames) * 16000.0 / kCaptureRate + 1.0);
            d.src_ratio = 16000.0 / kCaptureRate;
            // Each block is a complete conversion on its own, so nothing carries over into the
            // next one.
            d.end_of_input = 1;
            src_simple(&d, SRC_LINEAR, 1);
            oneShot += size_t(d.output_frames_gen);
        }
        // Each iteration converts the same input, so the last one's counts stand for all.
        persistent = double(out);
        perBlock = double(oneShot);
    }
    state.counters["samples_per_60s"] = persistent;
    // 60 s × 16,000 = 960,000 is the exact number of samples expected.
    state.counters["error_samples"] = persistent - 960000.0;
    state.counters["one_shot_per_block"] = perBlock;
}
BENCHMARK(RateAccuracy)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole path on a private server: tone into the default output (the loopback during a
// recording), capture, resampling, mixing, WAV, Opus, and the channel up to the library's handler.
void ToneToFirstPcm(benchmark::State& state) {
    testing_support::PulseServer server;
    QString error;
    if (!server.start(&error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    auto window = std::make_unique<host::MainWindow>();
    host::registerAudioMethodChannel(window.get());
    // The app side of the window's audio channel, which receives the onPcmData calls of the
    // recording.
    channel::MethodChannel app(window->messenger().appSide(), "native_audio_factory");
    std::atomic<bool> armed{false};
    std::chrono::steady_clock::time_point heardAt;
    app.setMethodCallHandler([&](const channel::MethodCall& call, const channel::MethodResult& r) {
        if (call.method == "onPcmData" && armed && call.arguments.isBytes()) {
            const auto& b = call.arguments.asBytes();
            for (size_t i = 0; i + 1 < b.size(); i += 2) {
                // Samples are little-endian: b[i] is the low byte. A magnitude above 8000 counts
                // as the tone; disarming makes later blocks ignored and ends the wait.
                if (std::abs(int16_t(b[i] | b[i + 1] << 8)) > 8000) {
                    heardAt = std::chrono::steady_clock::now();
                    armed = false;
                    break;
                }
            }
        }
        // Every call gets an answer, whatever its method.
        r.success();
    });
    auto spinUntil = [](const std::function<bool()>& done, int ms) {
        QDeadlineTimer deadline(ms);
        while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        return done();
    };
    auto callApp = [&](const std::string& method, channel::Value args) {
        auto f = app.invoke(method, std::move(args));
        spinUntil([&] { return f.isFinished(); }, 30000);
        // True only when the call finished within 30 s and answered exactly true.
        return f.isFinished() && f.result().ok() && f.result().value == channel::Value(true);
    };
    QTemporaryDir dir;
    // Starts a recording without the microphone; the benchmark is skipped unless both calls answer
    // true.
    if (!callApp("init", channel::makeMap({{"blackHolePath", "x"}, {"reserveStageAudio", false}})) ||
        !callApp("startRecorder", channel::makeMap({{"recorderMic", false},
                                                    {"recorderPath", dir.path().toStdString()},
                                                    {"wavFilePath", dir.filePath("a.wav").toStdString()},
                                                    {"opusFilePath", dir.filePath("a.opus").toStdString()}}))) {
        state.SkipWithError("recording did not start");
        return;
    }
    double worst = 0, sum = 0, dueSum = 0;
    for (auto _ : state) {
        testing_support::TonePlayer tone(1000.0, 0.5, {}, 48000, testing_support::TonePlayer::kShallowBufferMs);
        // The tone stream starts silent and is switched on only after arming, so the first loud
        // block is the one timed.
        tone.setToneOn(false);
        std::string e;
        if (!tone.start(&e)) {
            state.SkipWithError(e.c_str());
            break;
        }
        spinUntil([] { return false; }, 400);  // the stream settles, silence flows
        armed = true;
        tone.setToneOn(true);
        bool heard = spinUntil([&] { return !armed; }, 5000);
        tone.stop();
        if (!heard) {
            state.SkipWithError("tone never reached onPcmData");
            break;
        }
        // Counted from the moment the tone was handed to the server: this includes the tone
        // stream's own 20 ms buffer, so it bounds the recording's part from above.
        double latency = std::chrono::duration<double>(heardAt - tone.toneWrittenAt()).count();
        // With manual time, this latency is the iteration's time; it is clamped so it is never
        // negative.
        state.SetIterationTime(std::max(latency, 0.0));
        worst = std::max(worst, latency);
        sum += latency;
        // Measured from toneStartedAt, this feeds mean_from_due_ms next to the written-at figure.
        dueSum += std::chrono::duration<double>(heardAt - tone.toneStartedAt()).count();
    }
    // At least 1, so an early break cannot divide by zero.
    double n = double(std::max<int64_t>(1, state.iterations()));
    state.counters["mean_ms"] = sum / n * 1e3;
    state.counters["worst_ms"] = worst * 1e3;
    state.counters["mean_from_due_ms"] = dueSum / n * 1e3;
    callApp("stopRecorder", {});
}
BENCHMARK(ToneToFirstPcm)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Runs before the application object is made.
    usePrivateHome();
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName("Tallivox");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
