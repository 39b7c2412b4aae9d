#pragma once
// Records the microphone (the default input, never the monitor of an output) in the device's own
// rate and channel count and hands on every block as 16 kHz mono floats.
#include <pulse/pulseaudio.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "utils/audio_format.h"
#include "utils/samplerate_util.h"

namespace host {

class PulseConnection;
class StreamCorks;
class WavUtil;

class MicCapture {
public:
    using AudioCallback = std::function<void(std::span<const float>)>;
    static constexpr uint32_t kBufferBytes = 4096;

    MicCapture();
    ~MicCapture();
    MicCapture(const MicCapture&) = delete;
    MicCapture& operator=(const MicCapture&) = delete;

    // With `paused` the stream is set up but records nothing until resume().
    bool startCapture(bool reserveStageAudio, const std::string& recorderPath, bool paused = false);
    // Synchronous: no block arrives once it has returned.
    void stopCapture();
    bool pause();
    bool resume();
    // The two steps of pause() and resume() for a recording that pauses or resumes its captures
    // together: the request goes out with `corks`, and `*done` holds the result once `corks` has
    // finished (false at once when there is nothing to do).
    void requestPause(StreamCorks& corks, bool* done);
    void requestResume(StreamCorks& corks, bool* done);
    const std::shared_ptr<PulseConnection>& connection() const { return _connection; }
    bool isRunning() const { return _running; }
    bool isPaused() const { return _paused; }
    // Set before the start; called on the capture's event thread.
    void setAudioCallback(AudioCallback callback) { _audioCallback = std::move(callback); }
    // The empty name chooses the default input; false when it is not a microphone.
    bool setInputDevice(const std::string& name);
    // One buffer in `_audioFormat`.
    void handleInputBuffer(const uint8_t* data, size_t size);
    // The format of the buffers handed to handleInputBuffer (set by the start).
    void setAudioFormat(const AudioStreamFormat& format) { _audioFormat = format; }

private:
    void onReadable();
    void releaseQueue();
    bool cork(bool corked);

    std::shared_ptr<PulseConnection> _connection;
    pa_stream* _audioQueue = nullptr;
    std::optional<std::string> _inputDevice;
    AudioStreamFormat _audioFormat{};
    std::atomic<bool> _running{false};
    std::atomic<bool> _paused{false};
    std::string _recorderPath;
    bool _reserveStageAudio = false;
    std::unique_ptr<WavUtil> _wavUtil;
    std::unique_ptr<WavUtil> _wavOriginalUtil;
    AudioCallback _audioCallback;
    SamplerateUtil _resampler;
    std::vector<uint8_t> _readBytes;
    std::vector<float> _floats;
    std::vector<int16_t> _ints;
};

}  // namespace host
