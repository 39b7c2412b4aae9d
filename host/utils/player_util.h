#pragma once
// Plays what the system plays again on the former output, so the user keeps hearing it. It reads
// the loopback's monitor with a stream of its own and plays on a connection of its own, whose event
// thread does nothing else: the recording's work and its pauses never hold it up, and the user
// hears the system's sound a few tens of milliseconds after it was played.
//
// What it reads goes out as soon as the server has room; silence only once the server ran dry, and
// a backlog is dropped only when it has grown beyond a bound (replay_plan.h says what is written
// when). The output stream never waits for a refill: the plan, not the server, decides how much
// the server holds again after it ran dry.
#include <pulse/pulseaudio.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "utils/audio_format.h"
#include "utils/replay_buffer.h"
#include "utils/replay_plan.h"

namespace host {

class PulseConnection;

class PlayerUtil {
public:
    // The most written to the server at once.
    static constexpr size_t kStagingBytes = 4096;
    // Reads of the monitor (about 6 ms): the audio reaches the buffer soon after it was played.
    static constexpr uint32_t kReadBytes = 1024;
    // What the server holds ahead on the former output: rides out a busy machine descheduling the
    // re-play's thread for a while.
    static constexpr int kServerBufferMs = 40;
    // What a request may find held beyond what it takes before the rest is dropped: keeps the
    // delay bounded when the output stood still or its clock is slower than the monitor's.
    static constexpr int kBacklogMs = 15;
    // How far the server may play ahead of what was written while nothing arrives (a standstill
    // of the loopback, a pause) before silence catches up with it.
    static constexpr int kCatchUpMs = 1000;
    // What is held at most while nobody takes.
    static constexpr int kLimitMs = 250;

    // Plays `sourceName` (the loopback's monitor) on `device`, both in `sourceFormat`.
    PlayerUtil(std::string device, std::string sourceName, AudioStreamFormat sourceFormat);
    ~PlayerUtil();
    PlayerUtil(const PlayerUtil&) = delete;
    PlayerUtil& operator=(const PlayerUtil&) = delete;

    bool start();
    // A start in two halves, so that the streams' set-up travels while the caller waits for other
    // requests: begin sends it, finish waits for the server's answer (on failure the streams are
    // released). Both take the re-play connection's lock themselves.
    bool beginStart();
    bool finishStart();
    void stop();
    // While paused the former output plays silence, and nothing read before the pause is played;
    // what is read after it is placed as at the start.
    void setPaused(bool paused);
    // While held nothing is written (the former output plays silence) but what is read is kept;
    // once let go the newest of it (the server's buffer's worth) is placed as at the start.
    void holdWrites(bool hold);

    size_t bufferedBytes() { return _buffer.size(); }

private:
    void onWritable();
    void onReadable();
    // Writes what the plan says; `request`: called for the server's request.
    void pump(bool request);
    void writeSilence(size_t bytes);
    size_t bytesFor(int ms) const;
    // With the lock held.
    void releaseLocked();

    std::shared_ptr<PulseConnection> _connection;
    std::string _deviceId;
    std::string _sourceName;
    AudioStreamFormat _sourceFormat;
    ReplayBuffer _buffer;
    ReplayPacing _pacing;
    std::atomic<bool> _paused{false};
    std::atomic<bool> _fresh{true};  // nothing has been written since the start or the resume
    std::atomic<bool> _holding{false};
    pa_stream* _stream = nullptr;
    pa_stream* _source = nullptr;
    std::vector<uint8_t> _tempBuffer;
};

}  // namespace host
