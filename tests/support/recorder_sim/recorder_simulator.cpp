/*
 * Simulates a recorder device on a pseudo-terminal: the program under test opens the terminal's
 * other end, and a background thread reads its frames, checks each against the rules it enforces,
 * and answers on a schedule. Incoming bytes go through a FrameReader into handleFrame, which sends
 * commands through checkCommand and handleCommand and audio through handleAudio. Both build an
 * answer that is queued with a due time and written by flushOutput. Faults added by a test, often
 * from text through Fault::parse, reshape, delay or withhold answers. All state sits under lock_;
 * notify wakes both test threads waiting on changed_ and the reader's ppoll through the eventfd,
 * and start must come before the other calls that need the thread.
 */
#include "recorder_simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <regex>

namespace recorder_sim {
namespace {

// Bytes of a partial frame that get no new input for this long are dropped and reported as a
// violation.
constexpr int kIncompleteFrameMs = 500;
// Most bytes taken by one read from the terminal; the read buffer in run has this size.
constexpr size_t kReadChunk = 4096;

// Upper-case hex of at most `limit` bytes, then the total when more were cut off: 100 bytes with
// the default limit give 192 digits followed by "...(100 bytes)".
std::string hexOf(const Bytes& bytes, size_t limit = 96) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0F];
    }
    if (bytes.size() > limit) out += "...(" + std::to_string(bytes.size()) + " bytes)";
    return out;
}

// The names Fault::parse accepts; parse tries each kind from 0 up to Flood, so only kinds in that
// range can be named in text.
const char* kindName(FaultKind kind) {
    switch (kind) {
    case FaultKind::Silence: return "silence";
    case FaultKind::Delay: return "delay";
    case FaultKind::BadChecksum: return "badchecksum";
    case FaultKind::Truncated: return "truncated";
    case FaultKind::Split: return "split";
    case FaultKind::StrayBefore: return "straybefore";
    case FaultKind::StrayAfter: return "strayafter";
    case FaultKind::TwoFrames: return "twoframes";
    case FaultKind::NonObjectJson: return "nonobject";
    case FaultKind::SpecialBytes: return "specialbytes";
    case FaultKind::RefuseCode: return "refuse";
    case FaultKind::Status: return "status";
    case FaultKind::Unplug: return "unplug";
    case FaultKind::StopReading: return "stopreading";
    case FaultKind::Flood: return "flood";
    }
    return "?";
}

// Only an integer JSON number passes; a number with a fraction such as 1.5 fails.
bool isInt(const Json& v) { return v.is_number_integer(); }

// Keys in the order the object iterates them; checkCommand compares the whole list, so the order
// matters.
std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

// Comma-separated with no spaces; an empty list gives an empty string.
std::string joined(const std::vector<std::string>& keys) {
    std::string out;
    for (const auto& k : keys) out += (out.empty() ? "" : ",") + k;
    return out;
}

}  // namespace

// Reads "target:kind[=value][,key=value...]", e.g. "opt=72028:delay=300,gap=5,times=2" gives a
// Command fault for opt 72028, kind Delay, value 300, gapMs 5 and times 2. An unknown target, kind
// or option key, or an option without "=", gives nothing, as does a number std::stoi cannot read,
// through the catch below.
std::optional<Fault> Fault::parse(const std::string& text) {
    // Only the first colon splits, so the kind part may hold further text.
    auto colon = text.find(':');
    if (colon == std::string::npos) return std::nullopt;
    std::string target = text.substr(0, colon), rest = text.substr(colon + 1);
    Fault f;
    try {
        if (target == "audio")
            f.target = Target::Audio;
        else if (target == "any")
            f.target = Target::AnyFrame;
        else if (target.rfind("opt=", 0) == 0)
            f.target = Target::Command, f.selector = std::stoi(target.substr(4));
        else if (target.rfind("frame=", 0) == 0)
            f.target = Target::NthFrame, f.selector = std::stoi(target.substr(6));
        else
            return std::nullopt;

        // Everything after the first comma is options; the kind and its value come before it.
        std::string options;
        if (auto comma = rest.find(','); comma != std::string::npos)
            options = rest.substr(comma + 1), rest = rest.substr(0, comma);
        std::string name = rest;
        // Without "=" the fault's value keeps its default.
        if (auto eq = rest.find('='); eq != std::string::npos)
            name = rest.substr(0, eq), f.value = std::stoi(rest.substr(eq + 1));
        bool known = false;
        for (int k = 0; k <= int(FaultKind::Flood); ++k)
            if (name == kindName(FaultKind(k))) f.kind = FaultKind(k), known = true;
        if (!known) return std::nullopt;
        // Each pass takes one option off the front: "gap=5,times=2" gives "gap=5", then "times=2",
        // then ends.
        while (!options.empty()) {
            std::string option = options.substr(0, options.find(','));
            // When no comma is left, the option is the whole remaining text and the loop ends.
            options = option.size() < options.size() ? options.substr(option.size() + 1) : std::string();
            auto eq = option.find('=');
            if (eq == std::string::npos) return std::nullopt;
            std::string key = option.substr(0, eq);
            int value = std::stoi(option.substr(eq + 1));
            if (key == "gap")
                f.gapMs = value;
            else if (key == "times")
                f.times = value;
            else
                return std::nullopt;
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return f;
}

RecorderSimulator::RecorderSimulator(DeviceInfo info) : info_(std::move(info)) {}

RecorderSimulator::~RecorderSimulator() { stop(); }

// Opens the master end, unlocks the slave, and starts the thread; on failure error_ holds the
// reason and no thread runs. The master is made non-blocking so a write the terminal cannot take
// returns at once (flushOutput tries again later) instead of stalling the thread with the lock
// held.
bool RecorderSimulator::start() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        error_ = std::string("no pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0) {
        error_ = std::string("ptsname: ") + std::strerror(errno);
        return false;
    }
    slavePath_ = name;
    // Held for the simulator's life and never read: the terminal outlives the program's closes.
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
        error_ = std::string("open ") + name + ": " + std::strerror(errno);
        return false;
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    // Polled beside the master, so notify and stop can cut ppoll's wait short.
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The origin of every log line's time.
    started_ = Clock::now();
    logLine("started on " + slavePath_);
    thread_ = std::thread([this] { run(); });
    return true;
}

// stopping_ is set under the lock so run sees it at its next check; the eventfd write ends a ppoll
// in progress. The descriptors are closed only after the join, since run uses them, and a second
// call finds nothing left to do.
void RecorderSimulator::stop() {
    {
        std::lock_guard g(lock_);
        stopping_ = true;
    }
    if (wakeFd_ >= 0) {
        uint64_t one = 1;
        (void)!::write(wakeFd_, &one, sizeof one);
    }
    if (thread_.joinable()) thread_.join();
    std::lock_guard g(lock_);
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
    master_ = slave_ = wakeFd_ = -1;
}

// Only works once start has made the thread; false also when the system refuses real-time
// scheduling.
bool RecorderSimulator::raiseThreadPriority() {
    if (!thread_.joinable()) return false;
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO);
    return pthread_setschedparam(thread_.native_handle(), SCHED_FIFO, &param) == 0;
}

// Callers hold lock_: the condition variable wakes waitFor and unplug, the eventfd wakes run's
// ppoll so it recomputes its wait.
void RecorderSimulator::notify() {
    changed_.notify_all();
    if (wakeFd_ >= 0) {
        uint64_t one = 1;
        (void)!::write(wakeFd_, &one, sizeof one);
    }
}

void RecorderSimulator::setDeviceInfo(const DeviceInfo& info) {
    std::lock_guard g(lock_);
    info_ = info;
}
void RecorderSimulator::setFileStatus(FileStatus status) {
    std::lock_guard g(lock_);
    fileStatus_ = status;
}
void RecorderSimulator::addFault(const Fault& fault) {
    std::lock_guard g(lock_);
    faults_.push_back(fault);
}
void RecorderSimulator::clearFaults() {
    std::lock_guard g(lock_);
    faults_.clear();
}
// Zero turns link timing off; the link counts as free from now, so no earlier backlog carries
// over.
void RecorderSimulator::setLinkRate(int bytesPerSecond) {
    std::lock_guard g(lock_);
    linkRate_ = std::max(0, bytesPerSecond);
    linkFreeAt_ = Clock::now();
}
// Extra delay for audio answers only; handleAudio passes it to answer.
void RecorderSimulator::setAckLatency(int ms) {
    std::lock_guard g(lock_);
    ackLatencyMs_ = std::max(0, ms);
}
// Called from logLine while lock_ is held, on whichever thread logs.
void RecorderSimulator::setLogSink(std::function<void(const LogLine&)> sink) {
    std::lock_guard g(lock_);
    logSink_ = std::move(sink);
}
void RecorderSimulator::setSessionSink(std::function<void(const Session&)> sink) {
    std::lock_guard g(lock_);
    sessionSink_ = std::move(sink);
}

// Due at once and not marked as an answer's end, so it does not count toward turnaround or
// lateness.
void RecorderSimulator::sendRaw(const Bytes& bytes) {
    std::lock_guard g(lock_);
    outgoing_.push_back({Clock::now(), bytes, false});
    logLine("tx raw " + hexOf(bytes));
    notify();
}

// Without a running thread the terminal closes here; otherwise the thread closes it between polls
// and this waits for that, so the master is never closed while run is reading from or polling it.
void RecorderSimulator::unplug() {
    std::unique_lock lk(lock_);
    if (!thread_.joinable()) {
        unplugLocked();
        return;
    }
    unplugRequested_ = true;
    notify();
    changed_.wait(lk, [this] { return unplugged_ || stopping_; });
}

// Caller holds lock_. Closing both ends shows the program a gone device; queued answers and any
// flood are dropped. A second call does nothing.
void RecorderSimulator::unplugLocked() {
    if (unplugged_) return;
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    master_ = slave_ = -1;
    unplugged_ = true;
    outgoing_.clear();
    floodLeft_ = 0;
    logLine("unplugged");
    notify();
}

bool RecorderSimulator::unplugged() const {
    std::lock_guard g(lock_);
    return unplugged_;
}

// Undoes a StopReading fault; bytes the program wrote meanwhile wait in the terminal and are read
// now.
void RecorderSimulator::resumeReading() {
    std::lock_guard g(lock_);
    readingStopped_ = false;
    logLine("reading resumed");
    notify();
}

void RecorderSimulator::stopFlood() {
    std::lock_guard g(lock_);
    floodLeft_ = 0;
    notify();
}

// Each getter copies its value under the lock, so the result stays as it was while the thread goes
// on.
std::vector<LogLine> RecorderSimulator::log() const {
    std::lock_guard g(lock_);
    return log_;
}
std::vector<std::string> RecorderSimulator::violations() const {
    std::lock_guard g(lock_);
    return violations_;
}
std::vector<Json> RecorderSimulator::commands() const {
    std::lock_guard g(lock_);
    return commands_;
}
std::vector<Session> RecorderSimulator::sessions() const {
    std::lock_guard g(lock_);
    return sessions_;
}
int RecorderSimulator::framesReceived() const {
    std::lock_guard g(lock_);
    return framesReceived_;
}
int RecorderSimulator::audioFramesReceived() const {
    std::lock_guard g(lock_);
    return audioFramesReceived_;
}
std::optional<RecorderSimulator::Clock::time_point> RecorderSimulator::lastAnswerAt() const {
    std::lock_guard g(lock_);
    return lastAnswerAt_;
}
// Summed over answers: how long after its due time each answer's last byte was written.
std::chrono::microseconds RecorderSimulator::answerLateness() const {
    std::lock_guard g(lock_);
    return answerLateness_;
}
RecorderSimulator::Turnarounds RecorderSimulator::turnarounds() const {
    std::lock_guard g(lock_);
    return turnarounds_;
}

// done() runs without the lock, so it may call the getters; between checks this waits up to 10 ms
// or until a notify. done is checked before the deadline, so a condition true at the last moment
// still counts.
bool RecorderSimulator::waitFor(const std::function<bool()>& done, int timeoutMs) const {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (done()) return true;
        if (Clock::now() >= deadline) return false;
        std::unique_lock lk(lock_);
        changed_.wait_for(lk, std::chrono::milliseconds(10));
    }
}

// Caller holds lock_; the time is milliseconds since start, with fractions.
void RecorderSimulator::logLine(const std::string& text) {
    LogLine line{std::chrono::duration<double, std::milli>(Clock::now() - started_).count(), text};
    log_.push_back(line);
    if (logSink_) logSink_(line);
}

void RecorderSimulator::violation(const std::string& text) {
    violations_.push_back(text);
    logLine("VIOLATION " + text);
}

// 100 bytes at 10000 bytes a second take 10000 us; with no rate set, crossing takes no time.
std::chrono::microseconds RecorderSimulator::crossingTime(size_t bytes) const {
    if (linkRate_ <= 0) return std::chrono::microseconds(0);
    return std::chrono::microseconds(int64_t(double(bytes) * 1e6 / linkRate_));
}

// Each pass either spins until an answer that is nearly due, or polls the eventfd and the master
// until the next deadline, then reads and handles input, drops a stale partial frame, and writes
// what is due.
void RecorderSimulator::run() {
    // Answers are due to the microsecond: no timer slack (50 us by default) on this thread.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    // A timed wake comes late by the timer's and the scheduler's delay (100-500 us on a busy
    // machine): the thread wakes that much ahead of an answer's due time and waits out the rest
    // awake, at most this long.
    constexpr auto kMaxSpin = std::chrono::microseconds(1000);
    // Held throughout, except while spinning and inside ppoll.
    std::unique_lock lk(lock_);
    while (!stopping_) {
        auto now = Clock::now();
        // How far ahead of an answer the thread wakes: with a measured lateness of 150 us, 320 us;
        // never more than kMaxSpin.
        const auto lead = std::min(kMaxSpin, 2 * wakeLateness_ + std::chrono::microseconds(20));
        // The front answer falls due within the lead: waiting awake is more exact than another
        // timed wake.
        if (!outgoing_.empty() && outgoing_.front().due > now && outgoing_.front().due - now <= lead) {
            const Clock::time_point due = outgoing_.front().due;
            lk.unlock();
            while (Clock::now() < due) {}
            lk.lock();
            // A pending unplug is left to the polling pass, which closes the terminal first.
            if (master_ >= 0 && !unplugRequested_) flushOutput();
            continue;
        }
        // Microseconds, so an answer due in 2.6 ms is not sent a millisecond late.
        int64_t timeoutUs = -1;
        // Keeps the smallest wait in microseconds, never below zero; -1 means no deadline, so
        // ppoll waits for the descriptors alone.
        auto consider = [&](Clock::time_point at) {
            int64_t us = std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::microseconds>(at - now).count());
            timeoutUs = timeoutUs < 0 ? us : std::min(timeoutUs, us);
        };
        bool wantOut = false;
        std::optional<Clock::time_point> answerWake;
        // POLLOUT is asked for only when output is due: a terminal with room would otherwise end
        // every poll at once.
        if (!outgoing_.empty()) {
            if (outgoing_.front().due <= now) {
                wantOut = true;
            } else {
                answerWake = outgoing_.front().due - lead;
                consider(*answerWake);
            }
        }
        // Flood bytes go out only once no answer waits in the queue.
        if (floodLeft_ != 0 && outgoing_.empty()) {
            if (nextFloodAt_ <= now)
                wantOut = true;
            else
                consider(nextFloodAt_);
        }
        // A partial frame sets a deadline for dropping it, should no more bytes come.
        if (reader_.pending() > 0) consider(lastInputAt_ + std::chrono::milliseconds(kIncompleteFrameMs));

        // With reading stopped, the program's bytes pile up in the terminal as with a device that
        // reads nothing.
        bool wantIn = !readingStopped_;
        const long allowance = long(kReadChunk);

        // While unplugged the master is -1, and only the eventfd is polled.
        pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {master_, short((wantIn ? POLLIN : 0) | (wantOut ? POLLOUT : 0)), 0}};
        int count = master_ >= 0 ? 2 : 1;
        lk.unlock();
        // A wait of 2600 us becomes 0 s and 2600000 ns.
        timespec wait{time_t(timeoutUs / 1'000'000), long(timeoutUs % 1'000'000) * 1000};
        int r = ::ppoll(fds, nfds_t(count), timeoutUs < 0 ? nullptr : &wait, nullptr);
        const auto woke = Clock::now();
        lk.lock();
        if (stopping_) break;
        if (r < 0 && errno != EINTR) break;
        // Only a timed-out wait set for an answer measures lateness, averaged with weight one
        // eighth: 200 us before and 400 us late now give 225 us.
        if (r == 0 && answerWake) {
            const auto late = std::chrono::duration_cast<std::chrono::microseconds>(
                woke - (now + std::chrono::microseconds(timeoutUs)));
            wakeLateness_ = (7 * wakeLateness_ + std::clamp(late, std::chrono::microseconds(0), kMaxSpin)) / 8;
        }
        // Drains the eventfd's counter so it does not keep the next poll awake.
        if (fds[0].revents & POLLIN) {
            uint64_t value;
            (void)!::read(wakeFd_, &value, sizeof value);
        }
        // An unplug asked for by another thread happens here, where nothing uses the master;
        // unplugLocked's notify then releases the waiter.
        if (unplugRequested_) unplugLocked();
        if (master_ < 0) continue;
        if (wantIn && (fds[1].revents & POLLIN)) {
            uint8_t buffer[kReadChunk];
            ssize_t n = ::read(master_, buffer, size_t(std::max<long>(1, allowance)));
            if (n > 0) {
                // Bytes cross the link one after another: this read keeps the link busy for its
                // crossing time after whatever was still crossing, and an answer counts its
                // request as arrived only once the link is free.
                if (linkRate_ > 0) linkFreeAt_ = std::max(Clock::now(), linkFreeAt_) + crossingTime(size_t(n));
                lastInputAt_ = Clock::now();
                // Turnaround: from the last byte of an answer to the first bytes of the next
                // input, counted only when that answer left no partial frame behind.
                if (awaitingNextFrame_ && lastAnswerAt_) {
                    const auto took =
                        std::chrono::duration_cast<std::chrono::microseconds>(lastInputAt_ - *lastAnswerAt_);
                    turnarounds_.total += took;
                    ++turnarounds_.count;
                    turnarounds_.samplesUs.push_back(int32_t(took.count()));
                }
                awaitingNextFrame_ = false;
                reader_.feed(buffer, size_t(n));
                while (auto event = reader_.next()) {
                    if (event->kind == FrameReader::Event::Kind::Frame)
                        handleFrame(event->frame);
                    else if (event->kind == FrameReader::Event::Kind::Stray)
                        violation(std::to_string(event->strayBytes) + " stray bytes before a frame");
                    else
                        violation("frame length " + std::to_string(event->frame.length) + " below 3");
                    if (master_ < 0) break;  // unplugged while handling
                }
                notify();
            }
        }
        // A partial frame that got nothing for kIncompleteFrameMs is reported and thrown away, so
        // the next bytes start a new frame.
        if (master_ >= 0 && reader_.pending() > 0 &&
            Clock::now() - lastInputAt_ >= std::chrono::milliseconds(kIncompleteFrameMs)) {
            violation("incomplete frame of " + std::to_string(reader_.pending()) + " bytes dropped");
            reader_.clear();
            notify();
        }
        if (master_ >= 0) flushOutput();
    }
}

// Writes due items in queue order; a partial write leaves the rest at the front, and a full
// terminal returns until the next pass.
void RecorderSimulator::flushOutput() {
    auto now = Clock::now();
    while (!outgoing_.empty() && outgoing_.front().due <= now) {
        Outgoing& front = outgoing_.front();
        // An empty item writes nothing and is simply taken off the queue.
        ssize_t n = front.bytes.empty() ? 0 : ::write(master_, front.bytes.data(), front.bytes.size());
        if (n < 0) return;  // full: again when the terminal takes more
        front.bytes.erase(front.bytes.begin(), front.bytes.begin() + n);
        if (!front.bytes.empty()) return;
        // Only an answer's last piece records when the answer went out and how late it was.
        if (front.isAnswerEnd) {
            lastAnswerAt_ = Clock::now();
            // A turnaround is timed only when no partial frame is pending; otherwise the next
            // bytes continue a frame already begun.
            awaitingNextFrame_ = reader_.pending() == 0;
            answerLateness_ += std::chrono::duration_cast<std::chrono::microseconds>(*lastAnswerAt_ - front.due);
        }
        outgoing_.erase(outgoing_.begin());
        notify();
    }
    // A positive floodLeft_ counts the bytes still to send; -1 floods until stopFlood or an
    // unplug.
    if (outgoing_.empty() && floodLeft_ != 0 && nextFloodAt_ <= now) {
        // With a gap, 8 bytes go out per gap: floodLeft_ 20 with a 10 ms gap sends 8, 8 and then 4
        // bytes, 10 ms apart.
        if (floodGapMs_ > 0) {
            Bytes noise(size_t(floodLeft_ > 0 ? std::min(floodLeft_, 8L) : 8L), 0x5A);
            ssize_t n = ::write(master_, noise.data(), noise.size());
            if (n > 0 && floodLeft_ > 0) floodLeft_ -= n;
            nextFloodAt_ = now + std::chrono::milliseconds(floodGapMs_);
            return;
        }
        // As fast as the link goes: fill the terminal until it takes no more, so the reader finds
        // the noise queued even while this thread waits for a processor on a loaded machine.
        const Bytes noise(1024, 0x5A);
        while (floodLeft_ != 0) {
            size_t size = floodLeft_ > 0 ? size_t(std::min<long>(floodLeft_, long(noise.size()))) : noise.size();
            ssize_t n = ::write(master_, noise.data(), size);
            if (n <= 0) break;
            if (floodLeft_ > 0) floodLeft_ -= n;
            if (size_t(n) < size) break;
        }
    }
}

// The first fault that matches, in the order they were added; a positive times counts down and
// removes the fault at zero, while a times of zero or less never runs out. framesReceived_ already
// counts the current frame, so frame=1 hits the first frame.
std::optional<Fault> RecorderSimulator::takeFault(std::optional<int> opt, bool audio) {
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        bool match = (it->target == Fault::Target::AnyFrame) ||
                     (it->target == Fault::Target::Command && opt && *opt == it->selector) ||
                     (it->target == Fault::Target::Audio && audio) ||
                     (it->target == Fault::Target::NthFrame && framesReceived_ == it->selector);
        if (!match) continue;
        Fault fault = *it;
        if (it->times > 0 && --it->times == 0) faults_.erase(it);
        return fault;
    }
    return std::nullopt;
}

// A frame with a bad checksum is counted and reported but gets no answer. Commands are version 1
// with opCode 1, audio is version 0 with opCode 3; a wrong header field is reported but the frame
// is still handled.
void RecorderSimulator::handleFrame(const RawFrame& f) {
    ++framesReceived_;
    if (!f.checkSumOk) {
        violation("bad checksum in frame " + std::to_string(framesReceived_));
        return;
    }
    if (f.version == 1 && f.opCode == 1) {
        if (f.handle != 0) violation("command frame with handle " + std::to_string(f.handle));
        if (f.moduleId != 1 || f.msgId != 1)
            violation("command frame with module/message " + std::to_string(f.moduleId) + "/" +
                      std::to_string(f.msgId));
        if (f.sequenceId > 65534) violation("sequence id 65535");
        Json command;
        try {
            command = Json::parse(f.data.begin(), f.data.end());
        } catch (const Json::exception& e) {
            violation(std::string("command is not JSON: ") + e.what());
            return;
        }
        if (!command.is_object()) {
            violation("command is not a JSON object");
            return;
        }
        // Kept even when checkCommand then rejects the command; a rejected command gets no answer.
        commands_.push_back(command);
        logLine("rx command " + command.dump());
        if (checkCommand(command)) handleCommand(f, command);
        return;
    }
    if (f.version == 0 && f.opCode == 3) {
        if (f.handle != 0 || f.sequenceId != 0) violation("audio frame with handle/sequence set");
        if (f.moduleId != 5 || f.msgId != 1)
            violation("audio frame with module/message " + std::to_string(f.moduleId) + "/" + std::to_string(f.msgId));
        if (f.data.empty() || f.data.size() % 2 != 0)
            violation("audio frame of " + std::to_string(f.data.size()) + " bytes");
        handleAudio(f);
        return;
    }
    violation("frame of unknown kind: version " + std::to_string(f.version) + ", opCode " + std::to_string(f.opCode));
}

// Each opt allows exactly one list of keys in one order; 72028 with only two keys is the loopback
// test. Live control 1 or 2 lists ctrl and realtime right after opt, any other control lists them
// last.
bool RecorderSimulator::checkCommand(const Json& c) {
    static const std::regex kRecorderTime(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}(\d{3})?)");
    static const std::regex kDigits(R"(\d+)");
    auto keys = keysOf(c);
    auto fail = [&](const std::string& why) {
        violation(why + " in " + c.dump());
        return false;
    };
    if (!c.contains("opt") || !isInt(c["opt"])) return fail("no integer \"opt\"");
    if (!c.contains("optNum") || !isInt(c["optNum"]) || c["optNum"].get<int64_t>() < 0 ||
        c["optNum"].get<int64_t>() > 65534)
        return fail("\"optNum\" missing or outside 0..65534");
    int opt = c["opt"].get<int>();
    std::vector<std::string> expected;
    if (opt == 62001 || opt == 62014) {
        expected = {"opt", "optNum"};
    } else if (opt == 72034) {
        expected = {"opt", "optNum", "fileName", "recorderTime"};
    } else if (opt == 72028) {
        if (keys.size() == 2) {
            expected = {"opt", "optNum"};  // loopback test
        } else {
            if (!c.contains("ctrl") || !isInt(c["ctrl"]) || c["ctrl"] < 0 || c["ctrl"] > 4)
                return fail("\"ctrl\" missing or outside 0..4");
            if (!c.contains("realtime") || !isInt(c["realtime"]) || (c["realtime"] != 0 && c["realtime"] != 1))
                return fail("\"realtime\" missing or not 0/1");
            int ctrl = c["ctrl"].get<int>();
            bool live = c["realtime"] == 1;
            if (live && (ctrl == 1 || ctrl == 2))
                expected = {"opt", "ctrl", "realtime", "optNum", "fileName", "recorderTime", "systemTime"};
            else
                expected = {"opt", "optNum", "fileName", "recorderTime", "systemTime", "ctrl", "realtime"};
            // keep_old_file is allowed only when not live, and then must come last.
            if (!live && c.contains("keep_old_file")) {
                expected.push_back("keep_old_file");
                if (!isInt(c["keep_old_file"]) || (c["keep_old_file"] != 0 && c["keep_old_file"] != 1))
                    return fail("\"keep_old_file\" not 0/1");
            }
        }
    } else {
        return fail("unknown command " + std::to_string(opt));
    }
    // Compared as whole lists, so an extra, a missing or a reordered key fails.
    if (keys != expected) return fail("keys " + joined(keys) + " instead of " + joined(expected));
    if (c.contains("fileName")) {
        if (!c["fileName"].is_string()) return fail("\"fileName\" not text");
        std::string name = c["fileName"];
        // At least one character must come before ".pcm".
        if (name.size() < 5 || name.compare(name.size() - 4, 4, ".pcm") != 0) return fail("\"fileName\" without .pcm");
    }
    // A date and time to the millisecond, optionally with three further digits, with no zone.
    if (c.contains("recorderTime") &&
        (!c["recorderTime"].is_string() || !std::regex_match(c["recorderTime"].get<std::string>(), kRecorderTime)))
        return fail("\"recorderTime\" not a local ISO time");
    if (c.contains("systemTime") &&
        (!c["systemTime"].is_string() || !std::regex_match(c["systemTime"].get<std::string>(), kDigits)))
        return fail("\"systemTime\" not decimal text");
    return true;
}

// An Unplug fault closes the terminal with no answer. A RefuseCode fault answers as usual but with
// the fault's value as errCode, and leaves session controls unapplied.
void RecorderSimulator::handleCommand(const RawFrame& f, const Json& c) {
    int opt = c["opt"].get<int>();
    std::optional<Fault> fault = takeFault(opt, false);
    if (fault && fault->kind == FaultKind::Unplug) {
        unplugLocked();
        return;
    }
    bool refused = fault && fault->kind == FaultKind::RefuseCode;
    Json out{{"opt", opt}, {"optNum", c["optNum"]}};
    if (opt == 62001) {
        out["errCode"] = 0;
        out["sn"] = info_.sn;
        out["otaVersion"] = info_.otaVersion;
        out["fwVersion"] = info_.fwVersion;
        out["bleName"] = info_.bleName;
        out["storageTotal"] = info_.storageTotal;
        out["storageUsed"] = info_.storageUsed;
    } else if (opt == 62014) {
        out["errCode"] = 0;
        out["batCap"] = info_.batCap;
        out["storageUsed"] = info_.storageUsed;
    } else if (opt == 72034) {
        // The status set by setFileStatus; Ready turns into NameExists when an earlier session
        // with this file name ended with control 3.
        int status = int(fileStatus_);
        std::string name = c["fileName"];
        if (fileStatus_ == FileStatus::Ready &&
            std::find(storedFiles_.begin(), storedFiles_.end(), name) != storedFiles_.end())
            status = int(FileStatus::NameExists);
        out["errCode"] = status;
    } else if (opt == 72028) {
        out["errCode"] = 0;
        if (c.contains("ctrl") && !refused) {
            int ctrl = c["ctrl"].get<int>();
            // The open session is the last one, if it has neither ended nor exited.
            Session* open =
                sessions_.empty() || sessions_.back().ended || sessions_.back().exited ? nullptr : &sessions_.back();
            // Control 0 always adds a new session; its controls and audio offsets begin with 0.
            if (ctrl == 0) {
                Session s;
                s.fileName = c["fileName"];
                s.realtime = c["realtime"];
                if (c.contains("keep_old_file")) s.keepOldFile = c["keep_old_file"].get<int>();
                s.controls.push_back(0);
                s.audioAtControl.push_back(0);
                sessions_.push_back(std::move(s));
                logLine("session started: " + sessions_.back().fileName);
            } else if (!open) {
                violation("control " + std::to_string(ctrl) + " outside a session");
            } else {
                // The audio byte count at each control shows how much audio came between controls.
                open->controls.push_back(ctrl);
                open->audioAtControl.push_back(open->audio.size());
                // Control 3 ends the session and stores its file name, control 4 exits it; either
                // closes it and hands it to the session sink.
                if (ctrl == 3 || ctrl == 4) {
                    (ctrl == 3 ? open->ended : open->exited) = true;
                    if (ctrl == 3) storedFiles_.push_back(open->fileName);
                    logLine(std::string("session ") + (ctrl == 3 ? "ended: " : "exited: ") + open->fileName + ", " +
                            std::to_string(open->audio.size()) + " audio bytes");
                    if (sessionSink_) sessionSink_(*open);
                }
            }
        }
    }
    if (refused) out["errCode"] = fault->value;
    answer(f, std::move(out), fault);
}

// A Status fault's value becomes the answer's status, and any nonzero status drops the frame's
// bytes. Audio outside a session is reported but still answered, after ackLatencyMs_.
void RecorderSimulator::handleAudio(const RawFrame& f) {
    ++audioFramesReceived_;
    std::optional<Fault> fault = takeFault(std::nullopt, true);
    if (fault && fault->kind == FaultKind::Unplug) {
        unplugLocked();
        return;
    }
    Session* open =
        sessions_.empty() || sessions_.back().ended || sessions_.back().exited ? nullptr : &sessions_.back();
    int status = fault && fault->kind == FaultKind::Status ? fault->value : 0;
    if (!open)
        violation("audio frame outside a session");
    else if (status == 0) {  // any other status: the frame is not kept
        open->audio.insert(open->audio.end(), f.data.begin(), f.data.end());
        ++open->audioFrames;
    }
    answer(f, Json{{"status", status}}, fault, ackLatencyMs_);
}

// Builds the answer frame, reshaped by the fault, and queues it in pieces with due times. Silence
// queues nothing, so the program sees no reply.
void RecorderSimulator::answer(const RawFrame& request, Json object, std::optional<Fault> fault, int extraDelayMs) {
    // Status stands in as a kind with no effect here: its effect happens in handleAudio.
    FaultKind kind = fault ? fault->kind : FaultKind::Status;  // Status changes nothing here
    if (fault && kind == FaultKind::Silence) {
        logLine("answer withheld");
        return;
    }
    FrameShape shape;
    shape.sequenceId = request.sequenceId;
    // The header fields get fixed values in place of the defaults.
    if (fault && kind == FaultKind::SpecialBytes) {
        shape.handle = 0x0D1113FF;
        shape.sequenceId = 0x0D13;
        shape.moduleId = 0x11;
        shape.msgId = 0xFF;
    }
    Bytes data = fault && kind == FaultKind::NonObjectJson ? jsonBytes(Json::array({1, 2, 3})) : jsonBytes(object);
    Bytes bytes = encodeFrame(shape, data, fault && kind == FaultKind::BadChecksum);
    // A second frame follows the first in the same write, carrying the same object with an extra
    // "second": 1.
    if (fault && kind == FaultKind::TwoFrames) {
        Json second = object;
        second["second"] = 1;
        Bytes more = encodeFrame(shape, jsonBytes(second));
        bytes.insert(bytes.end(), more.begin(), more.end());
    }
    Bytes stray;
    // The fault's value gives the count of stray bytes, 3 by default, each 0x1D more than the one
    // before.
    for (int i = 0; i < (fault && fault->value > 0 ? fault->value : 3); ++i) stray.push_back(uint8_t(0x13 + i * 0x1D));
    if (fault && kind == FaultKind::StrayBefore) bytes.insert(bytes.begin(), stray.begin(), stray.end());
    if (fault && kind == FaultKind::StrayAfter) {
        // Never ending on the frame's own checksum byte (1 in 256 answers would): a reader that
        // takes the last byte as the checksum must see the stray bytes as what they are.
        if (stray.back() == bytes.back()) stray.back() ^= 0x01;
        bytes.insert(bytes.end(), stray.begin(), stray.end());
    }
    // Cut to the fault's value in bytes when that is shorter than the frame, else to half: a
    // 40-byte frame with value 0 keeps 20.
    if (fault && kind == FaultKind::Truncated)
        bytes.resize(fault->value > 0 && size_t(fault->value) < bytes.size() ? size_t(fault->value) : bytes.size() / 2);

    // The request has arrived once it crossed the link; the answer then crosses it back.
    const Clock::time_point arrived = linkRate_ > 0 ? std::max(Clock::now(), linkFreeAt_) : Clock::now();
    // Due once the request has arrived and the answer has crossed back, plus any extra delay: at
    // 1000 bytes a second a 50-byte answer adds 50 ms.
    auto due = arrived + crossingTime(bytes.size()) +
               std::chrono::milliseconds(extraDelayMs + (fault && kind == FaultKind::Delay ? fault->value : 0));
    // Split makes at least 2 pieces of rounded-up size: 10 bytes in 3 pieces give 4, 4 and 2. Each
    // piece is due gapMs after the one before, and only the last marks the answer's end.
    int pieces = fault && kind == FaultKind::Split ? std::max(2, fault->value) : 1;
    size_t step = (bytes.size() + size_t(pieces) - 1) / size_t(pieces);
    for (size_t at = 0; at < bytes.size(); at += step) {
        Bytes piece(bytes.begin() + long(at), bytes.begin() + long(std::min(bytes.size(), at + step)));
        outgoing_.push_back({due, std::move(piece), at + step >= bytes.size()});
        if (fault) due += std::chrono::milliseconds(fault->gapMs);
    }
    logLine("tx " + object.dump() + (fault ? std::string(" [") + kindName(kind) + "]" : std::string()) + " " +
            hexOf(bytes));
    // The answer still goes out; from now on the thread reads nothing until resumeReading.
    if (fault && kind == FaultKind::StopReading) {
        readingStopped_ = true;
        logLine("reading stopped");
    }
    // The flood starts once the queued answers have gone, since flushOutput floods only with an
    // empty queue.
    if (fault && kind == FaultKind::Flood) {
        floodLeft_ = fault->value > 0 ? fault->value : -1;
        floodGapMs_ = fault->gapMs;
        nextFloodAt_ = Clock::now();
    }
    notify();
}

}  // namespace recorder_sim
