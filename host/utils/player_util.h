#pragma once
// Plays what the system plays again on the former output, so the user keeps hearing it. It reads
// the loopback's monitor with a stream of its own and plays on a connection of its own, whose event
// thread does nothing else: the recording's work and its pauses never hold it up, and the user
// hears the system's sound a few tens of milliseconds after it was played.
#include <pulse/pulseaudio.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "utils/arrival_age.h"
#include "utils/audio_format.h"
#include "utils/replay_buffer.h"

namespace host {

class PulseConnection;

class PlayerUtil {
public:
    // The most the server is asked for at once; each request is served in pieces of this size.
    static constexpr size_t kStagingBytes = 4096;
    // Reads of the monitor (about 6 ms): the audio reaches the buffer soon after it was played.
    static constexpr uint32_t kReadBytes = 1024;
    // What the server holds ahead on the former output: rides out a busy machine descheduling the
    // re-play's thread for a while.
    static constexpr int kServerBufferMs = 40;
    // The buffer's reserve, the backlog it lets pass and what it holds while nobody plays.
    static constexpr int kReserveMs = 10;
    static constexpr int kSlackMs = 15;
    static constexpr int kLimitMs = 250;
    // Audio that reaches the re-play older than this (it waited in the server while the program
    // was stopped) is dropped before it is buffered: it could only be heard late.
    static constexpr int kMaxAgeMs = 50;
    // And audio still held when it is due to be played that much after it was captured.
    static constexpr int kMaxHeldAgeMs = 80;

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
    // While paused the former output plays silence, and nothing read before the pause is played.
    void setPaused(bool paused);

    size_t bufferedBytes() { return _buffer.size(); }

private:
    void onWritable(size_t bytes);
    void onReadable();
    size_t bytesFor(int ms) const;
    // With the lock held.
    void releaseLocked();

    std::shared_ptr<PulseConnection> _connection;
    std::string _deviceId;
    std::string _sourceName;
    AudioStreamFormat _sourceFormat;
    ReplayBuffer _buffer;
    ArrivalAge _arrivals;
    size_t _bufferedUpTo = 0;  // the stream position after the newest byte pushed
    std::atomic<bool> _paused{false};
    pa_stream* _stream = nullptr;
    pa_stream* _source = nullptr;
    std::vector<uint8_t> _tempBuffer;
};

}  // namespace host
