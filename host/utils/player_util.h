#pragma once
// Plays the captured system audio again on the former output, so the user keeps hearing it.
// The server asks for bytes on the connection's event thread; each request is served in pieces
// of at most one staging buffer, taken whole from the fetch function or played as silence.
#include <pulse/pulseaudio.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "utils/audio_format.h"

namespace host {

class PulseConnection;

class PlayerUtil {
public:
    // Fills exactly `size` bytes at `out`, or gives false and takes nothing.
    using FetchCallback = std::function<bool(uint8_t* out, size_t size)>;
    static constexpr size_t kStagingBytes = 4096;

    PlayerUtil(std::shared_ptr<PulseConnection> connection, std::string device, AudioStreamFormat sourceFormat,
               FetchCallback fetchData);
    ~PlayerUtil();
    PlayerUtil(const PlayerUtil&) = delete;
    PlayerUtil& operator=(const PlayerUtil&) = delete;

    bool start();
    // A start in two halves, both with the connection's lock held, so that the stream's set-up
    // can travel to the server together with other requests: begin sends it, finish waits for
    // the server's answer (on failure the stream is released).
    bool beginStart();
    bool finishStart();
    void stop();

private:
    void onWritable(size_t bytes);
    // With the lock held.
    void releaseLocked();

    std::shared_ptr<PulseConnection> _connection;
    std::string _deviceId;
    AudioStreamFormat _sourceFormat;
    FetchCallback _fetchCallback;
    pa_stream* _stream = nullptr;
    std::vector<uint8_t> _tempBuffer;
};

}  // namespace host
