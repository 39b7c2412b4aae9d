/*
 * Implements the tone player and the source recorder over the PulseAudio simple API. Each opens
 * its stream on the calling thread in start, then hands the blocking writes or reads to one worker
 * thread, which frees the stream when it ends. The workers share timing with callers through a
 * mutex: the player records when the first tone sample was written, and the recorder keeps the
 * earliest start time that every read's arrival allows. stop sets an atomic flag and joins the
 * worker, and the destructors call stop.
 */
#include "pulse_streams.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <cmath>

namespace testing_support {

TonePlayer::TonePlayer(double frequency, double amplitude, std::string sink, int sampleRate, int bufferMs)
    : frequency_(frequency), amplitude_(amplitude), sink_(std::move(sink)), rate_(sampleRate), bufferMs_(bufferMs) {}

TonePlayer::~TonePlayer() { stop(); }

pa_simple* openFloatPlayback(const std::string& sink, const char* name, int rate, int bufferMs, std::string* error,
                             AfterUnderrun afterUnderrun) {
    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, uint32_t(rate), 1};
    // The target length in bytes for bufferMs of mono float: 48000 Hz and 500 ms give 24000
    // samples, 96000 bytes. The other limits are left to the server as -1.
    const auto bufferBytes = uint32_t(int64_t(rate) * bufferMs / 1000 * int64_t(sizeof(float)));
    // Without a prebuffer the stream plays from the moment it is made and never pauses for a
    // refill: the server's read position goes on through a gap and cuts off what arrives behind it.
    const uint32_t prebuf = afterUnderrun == AfterUnderrun::KeepTime ? 0 : uint32_t(-1);
    pa_buffer_attr attr{uint32_t(-1), bufferBytes, prebuf, uint32_t(-1), uint32_t(-1)};
    int err = 0;
    // An empty sink name passes null, which selects the server's default sink. The null server
    // argument makes the library use PULSE_SERVER.
    pa_simple* s = pa_simple_new(nullptr, "tallivox-test", PA_STREAM_PLAYBACK, sink.empty() ? nullptr : sink.c_str(),
                                 name, &spec, nullptr, &attr, &err);
    if (!s) *error = pa_strerror(err);
    return s;
}

bool TonePlayer::start(std::string* error) {
    pa_simple* s = openFloatPlayback(sink_, "tone", rate_, bufferMs_, error);
    if (!s) return false;
    // The worker owns s from here on, and run frees it when the loop ends.
    thread_ = std::thread([this, s] { run(s); });
    return true;
}

void TonePlayer::run(void* handle) {
    auto* s = static_cast<pa_simple*>(handle);
    // At 48000 Hz a chunk is 240 samples.
    const int chunk = rate_ / 200;  // 5 ms
    std::vector<float> buffer(size_t(chunk), 0.0f);
    long long n = 0;
    bool started = false;
    while (!stop_) {
        // Read once per chunk, so each chunk is either all tone or all silence.
        bool on = toneOn_;
        // On the first chunk with the tone on, the reported latency is added to the current time
        // to estimate when that chunk reaches the sink. Later on or off switches do not move these
        // times.
        if (on && !started) {
            int err = 0;
            pa_usec_t latency = pa_simple_get_latency(s, &err);
            std::lock_guard guard(mutex_);
            toneWritten_ = std::chrono::steady_clock::now();
            toneStart_ = toneWritten_ + std::chrono::microseconds(latency);
            started = true;
        }
        // n counts every sample written, silence included, so the sine's phase follows elapsed
        // stream time rather than restarting at each switch-on.
        for (int i = 0; i < chunk; ++i, ++n)
            buffer[size_t(i)] = on ? float(amplitude_ * std::sin(2.0 * M_PI * frequency_ * double(n) / rate_)) : 0.0f;
        int err = 0;
        // The write blocks while the server's buffer is full, which paces the loop; a write error
        // ends the loop.
        if (pa_simple_write(s, buffer.data(), buffer.size() * sizeof(float), &err) < 0) break;
    }
    pa_simple_free(s);
}

std::chrono::steady_clock::time_point TonePlayer::toneWrittenAt() {
    std::lock_guard guard(mutex_);
    return toneWritten_;
}

std::chrono::steady_clock::time_point TonePlayer::toneStartedAt() {
    std::lock_guard guard(mutex_);
    return toneStart_;
}

void TonePlayer::stop() {
    // The worker checks stop_ once per chunk, so the join waits for the write in progress to
    // finish.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

SourceRecorder::SourceRecorder(std::string source) : source_(std::move(source)) {}

SourceRecorder::~SourceRecorder() { stop(); }

bool SourceRecorder::start(std::string* error) {
    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, uint32_t(kRate), 1};
    // A fragsize of kRate / 50 * 4 = 1280 bytes is 20 ms of float samples, so the server delivers
    // data in small pieces.
    pa_buffer_attr attr{uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(kRate / 50 * 4)};
    int err = 0;
    pa_simple* s = pa_simple_new(nullptr, "tallivox-test", PA_STREAM_RECORD, source_.c_str(), "listen", &spec, nullptr,
                                 &attr, &err);
    if (!s) {
        *error = pa_strerror(err);
        return false;
    }
    thread_ = std::thread([this, s] {
        // Each read fills 160 samples (10 ms) and blocks until they have arrived.
        std::vector<float> buffer(kRate / 100);
        int err = 0;
        while (!stop_ && pa_simple_read(s, buffer.data(), buffer.size() * sizeof(float), &err) >= 0) {
            const auto arrived = std::chrono::steady_clock::now();
            std::lock_guard guard(mutex_);
            samples_.insert(samples_.end(), buffer.begin(), buffer.end());
            // The arrival time minus the duration of everything recorded so far is a latest
            // possible time for sample 0. Keeping the minimum over all reads tightens it: 1600
            // samples arriving at T give T minus 100 ms.
            const auto taken = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(double(samples_.size()) / kRate));
            origin_ = std::min(origin_, arrived - taken);
        }
        pa_simple_free(s);
    });
    return true;
}

void SourceRecorder::stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

// Returns a copy taken under the lock, so callers can read it while recording goes on.
std::vector<float> SourceRecorder::samples() {
    std::lock_guard guard(mutex_);
    return samples_;
}

std::chrono::steady_clock::time_point SourceRecorder::timeOfSample(size_t index) {
    std::lock_guard guard(mutex_);
    return origin_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(double(index) / kRate));
}

size_t SourceRecorder::sampleAt(std::chrono::steady_clock::time_point moment) {
    std::lock_guard guard(mutex_);
    // Before the first read origin_ is still max, so any moment maps to sample 0. Otherwise ceil
    // gives the first sample taken at or after the moment: 10.01 ms after origin gives
    // ceil(160.16) = 161.
    if (origin_ == std::chrono::steady_clock::time_point::max() || moment <= origin_) return 0;
    return size_t(std::ceil(std::chrono::duration<double>(moment - origin_).count() * kRate));
}

}  // namespace testing_support
