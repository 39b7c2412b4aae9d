#pragma once
// A recorder on a pseudo-terminal: the program under test opens slavePath() like the recorder's
// serial port. The simulator answers the framed protocol (device information 62001, battery
// 62014, file status 72034, transfer control 72028, audio frames), checks every frame it gets,
// keeps a timestamped log and the audio of each transfer session, and injects faults.
//
// It never changes the terminal settings: the port setup of the program under test is what
// makes the link raw. It keeps a slave descriptor of its own (never read), so the terminal and
// its settings survive the program's open/close cycles.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim_frame.h"

namespace recorder_sim {

struct DeviceInfo {
    std::string sn = "ZX8SIM000001";
    std::string otaVersion = "1.0.3";
    std::string fwVersion = "2.1.0";
    std::string bleName = "ZX8-SIM";
    int64_t storageTotal = 30'000;  // MB
    int64_t storageUsed = 1'200;    // MB
    int64_t batCap = 87;            // percent
};

// 72034's answer while no fault overrides it.
enum class FileStatus { Ready = 0, RecordingByItself = 1, NameExists = 2 };

enum class FaultKind {
    Silence,        // no answer
    Delay,          // answer after `value` ms
    BadChecksum,    // answer with a wrong CRC
    Truncated,      // only the first `value` bytes of the answer (default: half)
    Split,          // the answer in `value` pieces (default 2), `gapMs` apart
    StrayBefore,    // `value` stray bytes (default 3) before the answer
    StrayAfter,     // `value` stray bytes (default 3) after the answer
    TwoFrames,      // the answer followed by a second frame (its object has "second": 1)
    NonObjectJson,  // the answer's data is a JSON array
    SpecialBytes,   // 0x0D 0x11 0x13 0xFF in handle, sequence id, module and message id
    RefuseCode,     // "errCode" = `value`
    Status,         // audio answer "status" = `value` (10000, 10001, other)
    Unplug,         // the terminal goes away instead of answering
    StopReading,    // answers, then reads nothing more (the program's writes back up)
    Flood,          // answers, then sends `value` bytes of noise (0: until stopFlood()); with
                    // `gapMs`, 8 bytes every `gapMs`
};

struct Fault {
    enum class Target { Command, Audio, NthFrame, AnyFrame };
    Target target = Target::AnyFrame;
    int selector = 0;  // the command number for Command, n (1-based) for NthFrame
    FaultKind kind = FaultKind::Silence;
    int value = 0;
    int gapMs = 0;
    int times = -1;  // how often it applies; -1: every matching frame

    // "opt=62001:delay=1500", "audio:status=10000", "frame=5:unplug", "any:split=3,gap=4"
    static std::optional<Fault> parse(const std::string& text);
};

struct Session {
    std::string fileName;
    int realtime = 0;
    std::optional<int> keepOldFile;
    std::vector<int> controls;           // every "ctrl" received, in order
    std::vector<size_t> audioAtControl;  // for each of them, the audio bytes kept before it
    Bytes audio;
    int audioFrames = 0;
    bool ended = false;   // ctrl 3
    bool exited = false;  // ctrl 4
};

struct LogLine {
    double ms;  // since the simulator started
    std::string text;
};

class RecorderSimulator {
public:
    using Clock = std::chrono::steady_clock;

    explicit RecorderSimulator(DeviceInfo info = {});
    ~RecorderSimulator();
    RecorderSimulator(const RecorderSimulator&) = delete;
    RecorderSimulator& operator=(const RecorderSimulator&) = delete;

    // False (with the reason in error()) when no pseudo-terminal could be made.
    bool start();
    void stop();
    // Runs the simulator's thread at the lowest real-time priority, so a busy machine delays its
    // answers and its noticing of input no more than an idle one (a benchmark's simulator
    // should take none of the time it measures). False where the system does not allow it.
    bool raiseThreadPriority();
    const std::string& slavePath() const { return slavePath_; }
    const std::string& error() const { return error_; }

    void setDeviceInfo(const DeviceInfo& info);
    void setFileStatus(FileStatus status);
    void addFault(const Fault& fault);
    void clearFaults();
    // The link carries `bytesPerSecond` each way (0: unlimited): a frame has arrived only once
    // its last byte has crossed at that rate after the bytes before it, and an answer reaches the
    // program its own length later again. No burst: an idle link saves no time for later.
    void setLinkRate(int bytesPerSecond);
    // Every audio answer waits this long after its frame has arrived.
    void setAckLatency(int ms);
    // Written with each line as it is logged (the tool's log file).
    void setLogSink(std::function<void(const LogLine&)> sink);
    // Called when a session ends or exits (the tool writes its audio).
    void setSessionSink(std::function<void(const Session&)> sink);

    // Sends raw bytes to the program now.
    void sendRaw(const Bytes& bytes);
    // Closes the terminal (from the simulator's thread, so no poll() keeps it alive) and returns
    // once it is gone.
    void unplug();
    bool unplugged() const;
    void resumeReading();
    void stopFlood();

    std::vector<LogLine> log() const;
    std::vector<std::string> violations() const;
    std::vector<Json> commands() const;     // every JSON command received, in order
    std::vector<Session> sessions() const;  // started sessions, oldest first
    int framesReceived() const;
    int audioFramesReceived() const;
    // When the last answer's final byte was handed to the terminal.
    std::optional<Clock::time_point> lastAnswerAt() const;
    // How much later than due the answers' final bytes were handed to the terminal, summed: the
    // simulator's own share of a copy's time (its thread waking late on a busy machine). The
    // thread wakes ahead of each answer by about how late its wakes have lately been and waits
    // out the rest awake, so this stays near zero on a quiet machine.
    std::chrono::microseconds answerLateness() const;
    // From an answer's last byte handed to the terminal to the first byte of the program's next
    // frame read by the simulator, summed over the frames that followed an answer: the program's
    // turnaround, plus the terminal's delivery both ways and the simulator noticing the input.
    struct Turnarounds {
        std::chrono::microseconds total{0};
        int count = 0;
        std::vector<int32_t> samplesUs;  // each, in order
    };
    Turnarounds turnarounds() const;

    // Waits until `done` holds or the time runs out (checked whenever the simulator's state changes).
    bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000) const;

private:
    struct Outgoing {
        Clock::time_point due;
        Bytes bytes;
        bool isAnswerEnd = false;
    };

    void run();
    void readInput();
    void handleFrame(const RawFrame& frame);
    void handleCommand(const RawFrame& frame, const Json& command);
    void handleAudio(const RawFrame& frame);
    void answer(const RawFrame& request, Json object, std::optional<Fault> fault, int extraDelayMs = 0);
    std::optional<Fault> takeFault(std::optional<int> opt, bool audio);
    bool checkCommand(const Json& command);
    void violation(const std::string& text);
    void logLine(const std::string& text);
    std::chrono::microseconds crossingTime(size_t bytes) const;
    void flushOutput();
    void unplugLocked();
    void notify();

    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    DeviceInfo info_;
    FileStatus fileStatus_ = FileStatus::Ready;
    std::vector<Fault> faults_;
    int linkRate_ = 0;
    int ackLatencyMs_ = 0;
    std::function<void(const LogLine&)> logSink_;
    std::function<void(const Session&)> sessionSink_;

    int master_ = -1;
    int slave_ = -1;
    int wakeFd_ = -1;
    std::string slavePath_;
    std::string error_;
    std::thread thread_;
    bool stopping_ = false;
    bool unplugged_ = false;
    bool unplugRequested_ = false;
    bool readingStopped_ = false;
    long floodLeft_ = 0;  // -1: endless
    int floodGapMs_ = 0;
    Clock::time_point nextFloodAt_ = Clock::now();
    Clock::time_point started_ = Clock::now();
    Clock::time_point linkFreeAt_ = Clock::now();  // when the bytes read so far have crossed the link
    Clock::time_point lastInputAt_ = Clock::now();

    FrameReader reader_;
    std::vector<Outgoing> outgoing_;
    std::vector<LogLine> log_;
    std::vector<std::string> violations_;
    std::vector<Json> commands_;
    std::vector<Session> sessions_;
    std::vector<std::string> storedFiles_;
    int framesReceived_ = 0;
    int audioFramesReceived_ = 0;
    std::optional<Clock::time_point> lastAnswerAt_;
    std::chrono::microseconds answerLateness_{0};
    bool awaitingNextFrame_ = false;  // an answer went out and no frame has begun since
    Turnarounds turnarounds_;
    // How late this thread's timed wakes have been lately (a moving average), and so how far
    // ahead of an answer's due time it wakes.
    std::chrono::microseconds wakeLateness_{50};
};

}  // namespace recorder_sim
