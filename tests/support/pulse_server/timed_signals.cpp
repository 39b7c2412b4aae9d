#include "timed_signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <pulse/simple.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "pulse_streams.h"

namespace testing_support {
namespace {

using std::chrono::steady_clock;

steady_clock::duration samplesToDuration(int64_t samples, int rate) {
    return std::chrono::duration_cast<steady_clock::duration>(std::chrono::nanoseconds(samples * 1000000000 / rate));
}

}  // namespace

SignalPlayer::SignalPlayer(TimedSignal signal, std::string sink) : signal_(std::move(signal)), sink_(std::move(sink)) {}

SignalPlayer::~SignalPlayer() { stop(); }

bool SignalPlayer::start(std::string* error) {
    // Half a second ahead rides out a loaded machine descheduling this thread; a longer stall
    // leaves a gap of silence, and the samples after it still sound at their own moments.
    pa_simple* s = openFloatPlayback(sink_, "timed signal", kRate, 500, error, AfterUnderrun::KeepTime);
    if (!s) return false;
    thread_ = std::thread([this, s] { run(s); });
    return true;
}

void SignalPlayer::run(pa_simple* s) {
    // The stream plays from the moment it is made and keeps time from then on: sample n sounds at
    // origin + n / rate, by the sink's clock. Each latency report gives that origin, but on a busy
    // machine one can be off by tens of milliseconds, for seconds at a time: the first ones come
    // before the server's first timing reply (and those before any data is queued are cut at
    // zero), one is late when this thread is descheduled between asking and reading the clock, and
    // the report's smoothing is thrown by a stall. So the origin is the median of the reports of
    // the first 0.4 s, the first 0.1 s left out, and is then kept: what error remains shifts every
    // later sample alike. Until then each chunk goes by the latest report.
    // As the pipe source's writer, this thread runs ahead of ordinary threads where it may: a
    // report read by a descheduled thread puts the origin late by as long as it waited.
    sched_param priority{};
    priority.sched_priority = sched_get_priority_min(SCHED_FIFO);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
    const SteadyTime begun = steady_clock::now();
    const SteadyTime collectFrom = begun + std::chrono::milliseconds(100);
    const SteadyTime collectUntil = begun + std::chrono::milliseconds(400);
    std::vector<steady_clock::duration> reports;
    std::optional<SteadyTime> origin;
    std::vector<float> chunk(size_t(kRate / 200));  // 5 ms
    for (int64_t written = 0; !stop_; written += int64_t(chunk.size())) {
        int err = 0;
        SteadyTime chunkOrigin;
        if (origin) {
            chunkOrigin = *origin;
        } else {
            const pa_usec_t latency = pa_simple_get_latency(s, &err);
            const SteadyTime now = steady_clock::now();
            chunkOrigin = now + std::chrono::microseconds(latency) - samplesToDuration(written, kRate);
            if (now >= collectFrom && latency > 0 && latency != pa_usec_t(-1))
                reports.push_back(chunkOrigin.time_since_epoch());
            if (now >= collectUntil && !reports.empty()) {
                std::nth_element(reports.begin(), reports.begin() + ptrdiff_t(reports.size() / 2), reports.end());
                origin = SteadyTime(reports[reports.size() / 2]);
            }
        }
        for (size_t i = 0; i < chunk.size(); ++i)
            chunk[i] = signal_(chunkOrigin + samplesToDuration(written + int64_t(i), kRate));
        if (pa_simple_write(s, chunk.data(), chunk.size() * sizeof(float), &err) < 0) break;
    }
    pa_simple_free(s);
}

void SignalPlayer::stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

PipeSourceWriter::PipeSourceWriter(std::string fifoPath, int rate, TimedSignal signal, int periodMs)
    : path_(std::move(fifoPath)), rate_(rate), signal_(std::move(signal)), periodMs_(periodMs) {}

PipeSourceWriter::~PipeSourceWriter() { stop(); }

bool PipeSourceWriter::open(std::string* error) {
    // The source holds the reading end, so this open does not wait.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        *error = path_ + ": " + std::strerror(errno);
        return false;
    }
    thread_ = std::thread([this] { run(); });
    return true;
}

void PipeSourceWriter::startWriting() { writing_ = true; }

void PipeSourceWriter::stall(std::chrono::milliseconds duration, bool handOnBacklog) {
    stallLoses_ = !handOnBacklog;
    stallUntil_ = (steady_clock::now() + duration).time_since_epoch().count();
}

void PipeSourceWriter::run() {
    // A device's clock keeps time however busy the machine is; so does this writer where it may
    // (as root, or within an RLIMIT_RTPRIO): it sleeps most of the time, and when it wakes it runs
    // ahead of ordinary threads. Elsewhere a busy machine makes its periods come late.
    sched_param priority{};
    priority.sched_priority = sched_get_priority_min(SCHED_FIFO);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
    const int chunk = rate_ * periodMs_ / 1000;
    std::vector<int16_t> samples(static_cast<size_t>(chunk), 0);
    std::vector<int16_t> pending;  // periods not yet in the pipe
    size_t lost = 0, mostWaiting = 0;
    int64_t written = 0;
    SteadyTime origin{};
    // The period starting at `from` (in samples since the origin) into `samples`. A device's
    // buffer is whole the moment its period ends: the next period is made ahead, so that making
    // it (milliseconds for half a second of samples) does not make it late.
    bool nextMade = false;
    auto make = [&](int64_t from) {
        for (int i = 0; i < chunk; ++i) {
            const float v = signal_(origin + samplesToDuration(from + i, rate_));
            samples[size_t(i)] = int16_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
        }
        nextMade = true;
    };
    while (!stop_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!writing_) continue;
        const SteadyTime now = steady_clock::now();
        if (origin == SteadyTime{}) origin = now;
        const SteadyTime stallUntil{SteadyTime::duration(stallUntil_.load())};
        if (now < stallUntil) continue;
        // Every period whose last moment has passed: a late wake-up catches up.
        while (origin + samplesToDuration(written + chunk, rate_) <= now) {
            if (stallLoses_ && origin + samplesToDuration(written, rate_) < stallUntil) {
                written += chunk;
                nextMade = false;
                continue;
            }
            if (!nextMade) make(written);
            written += chunk;
            nextMade = false;
            pending.insert(pending.end(), samples.begin(), samples.end());
        }
        // A pipe holds 0.7 s at 48 kHz: what does not fit (a large period the source has not yet
        // read the last of, a stall's backlog) waits for room, as in a device's buffer, rather than
        // being lost; a source that reads nothing for longer than its two seconds loses the oldest.
        const size_t buffer = 2 * size_t(rate_);
        if (pending.size() > buffer) {
            lost += pending.size() - buffer;
            pending.erase(pending.begin(), pending.end() - std::ptrdiff_t(buffer));
        }
        const ssize_t n = pending.empty() ? 0 : ::write(fd_, pending.data(), pending.size() * sizeof(int16_t));
        if (n > 0) pending.erase(pending.begin(), pending.begin() + n / ssize_t(sizeof(int16_t)));
        mostWaiting = std::max(mostWaiting, pending.size());
        if (!nextMade) make(written);
    }
    if (mostWaiting > 0 || lost > 0)
        std::fprintf(stderr, "pipe source writer: at most %zu samples waited for room in the pipe, %zu lost\n",
                     mostWaiting, lost);
}

void PipeSourceWriter::stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace testing_support
