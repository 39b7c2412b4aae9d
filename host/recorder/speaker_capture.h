#pragma once
// Captures what the system plays. For a recording the loopback sink becomes the default output;
// its monitor is recorded (44.1 kHz stereo 16-bit) and every block handed on as 16 kHz mono floats,
// while the re-play (PlayerUtil, with its own connection) plays the monitor again on the former
// output. The stop gives the former output back.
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
class PlayerUtil;
class StreamCorks;
class WavUtil;
class DeviceSwitching;

class SpeakerCapture {
public:
    using AudioCallback = std::function<void(std::span<const float>)>;
    // Bytes per read of the loopback's monitor (about 6 ms). The loopback renders that far ahead
    // of its clock, and a start or a resume of the capture meets its rendering anywhere in that
    // stretch: kept short, the system audio moves against the microphone by a few ms at most.
    static constexpr uint32_t kFragmentBytes = 1024;

    explicit SpeakerCapture(std::string blackHoleDriverPath);
    ~SpeakerCapture();
    SpeakerCapture(const SpeakerCapture&) = delete;
    SpeakerCapture& operator=(const SpeakerCapture&) = delete;

    // Set before the start; called on the capture's event thread for every block.
    void setAudioCallback(AudioCallback callback) { _audioCallback = std::move(callback); }
    // True when the capture runs. A start that fails undoes what it changed.
    bool startCapture(bool reserveStageAudio, const std::string& recorderPath);
    bool pause();
    bool resume();
    // The two steps of pause() and resume() (MicCapture has the same).
    void requestPause(StreamCorks& corks, bool* done);
    void requestResume(StreamCorks& corks, bool* done);
    const std::shared_ptr<PulseConnection>& connection() const { return _connection; }
    // Synchronous: no block arrives once it has returned.
    void stopCapture();
    bool isRunning() const { return _running; }

    // One block read from the monitor, in the capture format.
    void handleInputData(const uint8_t* data, size_t size);
    // Null until a start has begun.
    PlayerUtil* player() const { return _playerUtil.get(); }

private:
    // With the connection's lock held: sends the capture stream's set-up (corked) without waiting.
    bool connectStream();
    // With the lock held: waits for the capture stream; on failure logs it and releases the stream.
    bool streamReady();
    void onReadable();
    void releaseStream();
    void closeStageWriters();
    // Stops what runs and gives the former output its volume and default role back.
    void teardown(bool log);

    std::shared_ptr<PulseConnection> _connection;
    pa_stream* _stream = nullptr;
    AudioStreamFormat _audioFormat = kCaptureFormat;
    std::atomic<bool> _running{false};
    std::atomic<bool> _paused{false};
    std::string _recorderPath;
    bool _reserveStageAudio = false;
    std::unique_ptr<WavUtil> _wavOriginalUtil;
    std::unique_ptr<WavUtil> _wavUtil;
    std::string _blackHoleDriverPath;
    std::optional<std::string> _blackHoleDeviceId;
    std::optional<std::string> _originalOutputDeviceId;
    float _originalDeviceVolume = -1.0f;
    bool _outputSwitched = false;
    std::unique_ptr<PlayerUtil> _playerUtil;
    AudioCallback _audioCallback;
    std::unique_ptr<DeviceSwitching> _deviceSwitcher;
    SamplerateUtil _resampler;
    std::vector<float> _floats;
    std::vector<int16_t> _ints;
};

}  // namespace host
