#pragma once
// Test sources whose samples are a function of the steady clock: the value a sample has is the
// signal at the moment the server takes it in. Two of them given one signal put sounds that happen
// at the same moment into the system audio and into the microphone, so a test can see where a
// recording places each.
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

struct pa_simple;

namespace testing_support {

using SteadyTime = std::chrono::steady_clock::time_point;
using TimedSignal = std::function<float(SteadyTime)>;

// Plays a timed signal to a sink (the default output when empty): each sample gets the signal of
// the moment it is played, through stalls and gaps. After the player's first 0.4 s it is off by an
// error that is the same for every sample (a few milliseconds; its thread runs ahead of ordinary
// threads where the system allows, so that a busy machine adds little), plus the
// drift of the sink's clock from the steady clock, which it does not follow (on a busy machine a
// fifth of a millisecond a second: following the sink's own reports of its position instead
// brings back their errors of tens of milliseconds).
class SignalPlayer {
public:
    static constexpr int kRate = 48000;
    explicit SignalPlayer(TimedSignal signal, std::string sink = {});
    ~SignalPlayer();
    SignalPlayer(const SignalPlayer&) = delete;
    SignalPlayer& operator=(const SignalPlayer&) = delete;
    bool start(std::string* error);
    void stop();

private:
    void run(pa_simple* stream);

    TimedSignal signal_;
    std::string sink_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Feeds a pipe source (module-pipe-source, 16-bit mono) in real time, as a microphone captures:
// nothing until startWriting(), then each moment's signal as the moment passes, a period of
// `periodMs` at a time (as a device hands on its buffers). A pipe source reads only while some
// recording of it runs: keep one running (a SourceRecorder) so that a recording that starts or
// resumes gets the samples of that moment, as from a device, and not a burst of older ones.
class PipeSourceWriter {
public:
    PipeSourceWriter(std::string fifoPath, int rate, TimedSignal signal, int periodMs = 5);
    ~PipeSourceWriter();
    PipeSourceWriter(const PipeSourceWriter&) = delete;
    PipeSourceWriter& operator=(const PipeSourceWriter&) = delete;
    // Opens the pipe (the source must exist); the source then has a writer that is silent.
    bool open(std::string* error);
    void startWriting();
    // Writes nothing for `duration` from now, as a stalled device or a descheduled writer: with
    // `handOnBacklog` the stall's periods then go into the pipe at once, else they are lost.
    void stall(std::chrono::milliseconds duration, bool handOnBacklog);
    void stop();

private:
    void run();

    std::string path_;
    int rate_;
    TimedSignal signal_;
    int periodMs_;
    int fd_ = -1;
    std::atomic<bool> writing_{false};
    // The stall's end on the steady clock, and whether its periods are lost.
    std::atomic<SteadyTime::rep> stallUntil_{0};
    std::atomic<bool> stallLoses_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace testing_support
