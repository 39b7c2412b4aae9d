#pragma once
// Test streams on the private server: a tone played to an output and a recording of an input.
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct pa_simple;

namespace testing_support {

// How a playback stream goes on after it ran dry: the server's default waits until its buffer is
// full again and then plays on from the sample it stopped at, so everything after sounds later;
// a stream that keeps time plays silence for the gap and drops what comes too late for its moment.
enum class AfterUnderrun { WaitForRefill, KeepTime };

// A playback stream of mono floats to a sink (the default output when empty) with `bufferMs` held
// ahead by the server; nothing, with the server's reason in `error`, when it cannot be opened.
pa_simple* openFloatPlayback(const std::string& sink, const char* name, int rate, int bufferMs, std::string* error,
                             AfterUnderrun afterUnderrun = AfterUnderrun::WaitForRefill);

// Plays silence, or a sine while the tone is on, to a sink (the default output when empty).
// The server holds `bufferMs` of the tone ahead: the deep default rides out a loaded machine
// descheduling the player (a shallow buffer runs dry and the sink fills the gap with silence,
// which lowers the level a test measures); a latency measurement asks for a shallow one.
class TonePlayer {
public:
    static constexpr int kDeepBufferMs = 500;
    static constexpr int kShallowBufferMs = 20;
    TonePlayer(double frequency, double amplitude, std::string sink = {}, int sampleRate = 48000,
               int bufferMs = kDeepBufferMs);
    ~TonePlayer();
    bool start(std::string* error);
    void stop();
    void setToneOn(bool on) { toneOn_ = on; }
    // When the first tone sample was handed to the server, and when it is due at the output by the
    // stream's own latency report (steady clock).
    std::chrono::steady_clock::time_point toneWrittenAt();
    std::chrono::steady_clock::time_point toneStartedAt();

private:
    void run(void* simple);

    double frequency_, amplitude_;
    std::string sink_;
    int rate_;
    int bufferMs_;
    std::atomic<bool> toneOn_{true};
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::chrono::steady_clock::time_point toneWritten_{};
    std::chrono::steady_clock::time_point toneStart_{};
};

// Records a source (for example "speakers.monitor") as 16 kHz mono floats.
class SourceRecorder {
public:
    static constexpr int kRate = 16000;
    explicit SourceRecorder(std::string source);
    ~SourceRecorder();
    bool start(std::string* error);
    void stop();
    std::vector<float> samples();
    // When the server took a sample, on the steady clock, and the first sample it took at or after
    // a moment. Samples are taken one every 1/kRate s; a read returns them some time after, later
    // still when this recorder's thread waited for a processor, never sooner. So the recording's
    // start is the earliest that any read's arrival allows, and a descheduled read changes nothing.
    std::chrono::steady_clock::time_point timeOfSample(size_t index);
    size_t sampleAt(std::chrono::steady_clock::time_point moment);

private:
    std::string source_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<float> samples_;
    std::chrono::steady_clock::time_point origin_ = std::chrono::steady_clock::time_point::max();
};

}  // namespace testing_support
