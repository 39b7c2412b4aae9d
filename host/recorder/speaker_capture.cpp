#include "speaker_capture.h"

#include <algorithm>

#include "former_output.h"
#include "logger/logger.h"
#include "platform/audio_device_util.h"
#include "platform/device_switching.h"
#include "platform/pulse_connection.h"
#include "platform/stream_corks.h"
#include "utils/player_util.h"
#include "utils/wav_util.h"

namespace host {
namespace {

constexpr const char* kSpeakerCaptureTag = "speaker_capture";

Logger& speakerLog() { return Logger::shared(); }

// The former output is never the loopback itself: when the loopback is still the default (left by
// a run that was killed), the output recorded by that run is the former one.
std::optional<FormerOutputRecord> findFormerOutput(const PulseDevices& devices) {
    const std::string& current = devices.server.defaultSinkName;
    if (current.empty()) {
        speakerLog().errorWithTag("audioDeviceUtil", "Failed to get current output device");
        return std::nullopt;
    }
    if (current != AudioDeviceUtil::kLoopbackDeviceName)
        return FormerOutputRecord{current, AudioDeviceUtil::volumeOf(devices.sink(current))};
    auto record = FormerOutput::load();
    if (!record || record->device == AudioDeviceUtil::kLoopbackDeviceName) return std::nullopt;
    const PulseSinkInfo* sink = devices.sink(record->device);
    if (!sink) return std::nullopt;  // gone
    if (record->volume < 0.0f) record->volume = AudioDeviceUtil::volumeOf(sink);
    return record;
}

}  // namespace

SpeakerCapture::SpeakerCapture(std::string blackHoleDriverPath) : _blackHoleDriverPath(std::move(blackHoleDriverPath)) {
    speakerLog().infoWithTag(kSpeakerCaptureTag, "Initializing SpeakerCapture...");
}

SpeakerCapture::~SpeakerCapture() { stopCapture(); }

// The start waits for the server three times: for the devices, for every change and stream set up
// together, and for the capture's uncorking. The connection is the captures' one, kept open
// between recordings.
bool SpeakerCapture::startCapture(bool reserveStageAudio, const std::string& recorderPath) {
    speakerLog().infoWithTag(kSpeakerCaptureTag, "Starting capture...");
    if (_running) return true;

    _connection = PulseConnection::capture();
    const std::optional<PulseDevices> devices = _connection ? _connection->devices() : std::nullopt;
    const PulseSinkInfo* loopback = devices ? devices->sink(AudioDeviceUtil::kLoopbackDeviceName) : nullptr;
    if (!loopback) {
        speakerLog().errorWithTag("audioDeviceUtil", "BlackHole device not found");
        _connection.reset();
        return false;
    }
    _blackHoleDeviceId = loopback->name;

    auto former = findFormerOutput(*devices);
    if (!former) {
        speakerLog().errorWithTag(kSpeakerCaptureTag, "Failed to get original output device ID!");
        _connection.reset();
        return false;
    }
    _originalOutputDeviceId = former->device;
    _originalDeviceVolume = former->volume;
    speakerLog().info(kSpeakerCaptureTag, "Original device volume (ch1): %.3f", _originalDeviceVolume);
    const PulseSinkInfo* formerSink = devices->sink(former->device);

    // Written before anything changes, so a killed run can still be undone at the next start-up.
    FormerOutput::save(*former);
    const bool loopbackIsDefault = devices->server.defaultSinkName == AudioDeviceUtil::kLoopbackDeviceName;
    speakerLog().info("blackHoleUtil", "Current output device: %s, isBlackHole: %s",
                      devices->server.defaultSinkName.c_str(), loopbackIsDefault ? "YES" : "NO");

    const float loopbackVolume = AudioDeviceUtil::volumeOf(loopback);
    speakerLog().info(kSpeakerCaptureTag, "BlackHole device volume (ch1): %.3f", loopbackVolume);
    // The speakers take the loopback's volume, but a recording never makes them louder.
    const bool changeVolume = _originalDeviceVolume >= 0.0f && loopbackVolume >= 0.0f;
    const float volume = std::min(_originalDeviceVolume, loopbackVolume);

    _playerUtil =
        std::make_unique<PlayerUtil>(*_originalOutputDeviceId, *_blackHoleDeviceId + ".monitor", _audioFormat);
    // A client cannot change a sink's rate: the log tells whether each runs at the capture's.
    AudioDeviceUtil::reportSampleRate(loopback, _audioFormat.sampleRate);
    AudioDeviceUtil::reportSampleRate(formerSink, _audioFormat.sampleRate);
    speakerLog().info(kSpeakerCaptureTag, "BlackHole actual sample rate: %.0f", double(loopback->sampleSpec.rate));
    _reserveStageAudio = reserveStageAudio;
    _recorderPath = recorderPath;

    // First the capture stream (corked) and, on the re-play's own connection, the re-play's streams
    // are set up together, and the loopback's clock restarts: an idle sink renders far ahead (a
    // null sink up to 2 s) and a new stream's first bytes would wait behind that stretch;
    // suspended and resumed, it renders in the short blocks its new readers ask for, so the
    // capture gets its first block within one read and the re-play hears the loopback at once.
    // This happens while nothing plays into the loopback yet, so nobody hears it. The re-play
    // writes nothing until the start is over, but keeps what it reads.
    _playerUtil->holdWrites(true);
    const bool replaySent = _playerUtil->beginStart();
    bool captureReady = false;
    {
        PulseConnection::Lock lock(*_connection);
        pa_context* context = _connection->context();
        const bool captureSent = connectStream();
        std::vector<PulseConnection::SuccessWait> restartWaits(2, PulseConnection::SuccessWait{_connection.get()});
        pa_operation* suspend = pa_context_suspend_sink_by_name(context, _blackHoleDeviceId->c_str(), 1,
                                                                PulseConnection::successCallback, &restartWaits[0]);
        pa_operation* resume = pa_context_suspend_sink_by_name(context, _blackHoleDeviceId->c_str(), 0,
                                                               PulseConnection::successCallback, &restartWaits[1]);
        // Every request is waited for, also after a failure, so none answers into a finished wait.
        captureReady = captureSent && streamReady();
        _connection->waitForAll({suspend, resume});
    }
    const bool replayReady = replaySent && _playerUtil->finishStart();
    if (!captureReady) {
        teardown(false);
        return false;
    }
    if (_reserveStageAudio) {
        _wavOriginalUtil =
            std::make_unique<WavUtil>(_recorderPath + "/speaker_original.wav", int(_audioFormat.sampleRate),
                                      int(_audioFormat.channelsPerFrame), 16);
        _wavUtil = std::make_unique<WavUtil>(_recorderPath + "/speaker.wav", kRecordingSampleRate, 1, 16);
        if (!_wavOriginalUtil->isOpen() || !_wavUtil->isOpen()) {
            teardown(false);
            return false;
        }
    }
    if (!replayReady) {
        speakerLog().errorWithTag(kSpeakerCaptureTag, "PlayerUtil failed to start!");
        teardown(false);
        return false;
    }
    speakerLog().infoWithTag(kSpeakerCaptureTag, "PlayerUtil started successfully");

    // Then the output switch, which moves what plays into the loopback, the volume and the
    // uncorking travel together, and the former output's clock restarts the same way once what it
    // played has moved away, so that it plays the re-play at once. Then the re-play writes, from
    // the newest it kept: what plays goes on through it, a re-play's delay after the switch.
    _paused = false;
    bool outputSet = true;
    bool volumeSet = false;
    bool started = false;
    {
        PulseConnection::Lock lock(*_connection);
        pa_context* context = _connection->context();
        PulseConnection::SuccessWait outputWait{_connection.get()};
        PulseConnection::SuccessWait volumeWait{_connection.get()};
        PulseConnection::SuccessWait uncorkWait{_connection.get()};
        pa_operation* setOutput = loopbackIsDefault
                                      ? nullptr
                                      : pa_context_set_default_sink(context, AudioDeviceUtil::kLoopbackDeviceName,
                                                                    PulseConnection::successCallback, &outputWait);
        pa_operation* setVolume = nullptr;
        if (changeVolume && formerSink && formerSink->volume.channels > 0) {
            const pa_cvolume target = AudioDeviceUtil::scaledVolume(formerSink->volume, volume);
            setVolume = pa_context_set_sink_volume_by_name(context, former->device.c_str(), &target,
                                                           PulseConnection::successCallback, &volumeWait);
        }
        pa_operation* uncork = pa_stream_cork(_stream, 0, PulseConnection::streamSuccessCallback, &uncorkWait);
        std::vector<PulseConnection::SuccessWait> restartWaits(2, PulseConnection::SuccessWait{_connection.get()});
        pa_operation* suspend = pa_context_suspend_sink_by_name(context, _originalOutputDeviceId->c_str(), 1,
                                                                PulseConnection::successCallback, &restartWaits[0]);
        pa_operation* resume = pa_context_suspend_sink_by_name(context, _originalOutputDeviceId->c_str(), 0,
                                                               PulseConnection::successCallback, &restartWaits[1]);
        if (!loopbackIsDefault) outputSet = _connection->waitFor(setOutput) && outputWait.success;
        if (setVolume) volumeSet = _connection->waitFor(setVolume) && volumeWait.success;
        started = _connection->waitFor(uncork) && uncorkWait.success;
        _connection->waitForAll({suspend, resume});
    }
    _playerUtil->holdWrites(false);
    if (!outputSet) {
        speakerLog().errorWithTag("blackHoleUtil", "Failed to set default output device to BlackHole");
        teardown(false);
        return false;
    }
    if (!loopbackIsDefault) speakerLog().infoWithTag("blackHoleUtil", "Successfully set system output to BlackHole");
    if (changeVolume)
        speakerLog().info(kSpeakerCaptureTag, "Set Player volume (ch1) to %.3f: %s", volume,
                          volumeSet ? "success" : "fail");
    if (!started) {
        teardown(false);
        return false;
    }
    _deviceSwitcher = std::make_unique<DeviceSwitching>(_connection);
    _deviceSwitcher->startObservingOutputDeviceChange();
    speakerLog().infoWithTag(kSpeakerCaptureTag, "Speaker capture started successfully");
    _running = true;
    return true;
}

bool SpeakerCapture::connectStream() {
    pa_sample_spec spec{PA_SAMPLE_S16LE, uint32_t(_audioFormat.sampleRate), uint8_t(_audioFormat.channelsPerFrame)};
    _stream = pa_stream_new(_connection->context(), "Tallivox system audio", &spec, nullptr);
    if (!_stream) return false;
    pa_stream_set_state_callback(
        _stream, [](pa_stream*, void* c) { static_cast<PulseConnection*>(c)->signal(); }, _connection.get());
    pa_stream_set_read_callback(
        _stream, [](pa_stream*, size_t, void* self) { static_cast<SpeakerCapture*>(self)->onReadable(); }, this);
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.fragsize = kFragmentBytes;
    const std::string monitor = *_blackHoleDeviceId + ".monitor";
    // Corked until everything else runs; the start uncorks it last. Never moved elsewhere: any
    // other source would put the wrong audio into the recording.
    if (pa_stream_connect_record(
            _stream, monitor.c_str(), &attr,
            pa_stream_flags_t(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE)) >= 0)
        return true;
    return streamReady();  // logs the refusal and releases the stream
}

bool SpeakerCapture::streamReady() {
    if (!_stream) return false;
    if (pa_stream_get_state(_stream) != PA_STREAM_UNCONNECTED && _connection->waitForStream(_stream)) return true;
    const int status = pa_context_errno(_connection->context());
    speakerLog().error(kSpeakerCaptureTag, "Capture stream on %s.monitor failed: %d", _blackHoleDeviceId->c_str(),
                       status);
    pa_stream_set_read_callback(_stream, nullptr, nullptr);
    pa_stream_set_state_callback(_stream, nullptr, nullptr);
    pa_stream_disconnect(_stream);
    pa_stream_unref(_stream);
    _stream = nullptr;
    return false;
}

void SpeakerCapture::onReadable() {
    while (pa_stream_readable_size(_stream) > 0) {
        const void* data = nullptr;
        size_t size = 0;
        if (pa_stream_peek(_stream, &data, &size) < 0 || size == 0) return;
        if (data) handleInputData(static_cast<const uint8_t*>(data), size);  // no data: a hole, skipped
        pa_stream_drop(_stream);
    }
}

void SpeakerCapture::handleInputData(const uint8_t* data, size_t size) {
    if (_paused || size == 0) return;
    const size_t frame = _audioFormat.bytesPerFrame;
    size -= size % frame;
    if (size == 0) return;

    std::span<const int16_t> samples(reinterpret_cast<const int16_t*>(data), size / 2);
    if (_wavOriginalUtil) {
        int16ToFloats(samples, _floats);
        floatsToInt16(_floats, _ints);
        _wavOriginalUtil->writeSamples(_ints);
    }
    auto mono = _resampler.convertToMono16k(samples, int(_audioFormat.sampleRate), _audioFormat.channelsPerFrame);
    if (!mono) {
        speakerLog().errorWithTag(kSpeakerCaptureTag, "Downsampled data is empty!");
        return;
    }
    if (mono->empty()) return;
    if (_wavUtil) {
        floatsToInt16(*mono, _ints);
        _wavUtil->writeSamples(_ints);
    }
    if (_audioCallback) _audioCallback(*mono);
}

bool SpeakerCapture::pause() {
    return _connection &&
           StreamCorks::alone(*_connection, [this](StreamCorks& corks, bool* done) { requestPause(corks, done); });
}

bool SpeakerCapture::resume() {
    return _connection &&
           StreamCorks::alone(*_connection, [this](StreamCorks& corks, bool* done) { requestResume(corks, done); });
}

// The server answers a cork after the last data it sent before it, and sends none after an
// uncork until it has been asked: the blocks that arrive while a pause waits were captured
// before the pause, and those that arrive while a resume waits after it. Both belong to the
// recording; dropping them would cut a different stretch from the system audio than from the
// microphone and move one against the other at every pause.
void SpeakerCapture::requestPause(StreamCorks& corks, bool* paused) {
    *paused = false;
    if (!_running || _paused || !_stream) return;
    corks.add(_stream, true, [this, paused](bool success) {
        *paused = success;
        _paused = success;
        if (success && _playerUtil) _playerUtil->setPaused(true);
    });
}

void SpeakerCapture::requestResume(StreamCorks& corks, bool* resumed) {
    *resumed = false;
    if (!_running || !_paused || !_stream) return;
    _paused = false;
    corks.add(_stream, false, [this, resumed](bool success) {
        *resumed = success;
        _paused = !success;
        if (success && _playerUtil) _playerUtil->setPaused(false);
    });
}

void SpeakerCapture::stopCapture() {
    if (!_running) return;
    speakerLog().infoWithTag(kSpeakerCaptureTag, "Stopping capture...");
    teardown(true);
}

void SpeakerCapture::releaseStream() {
    if (!_stream) return;
    PulseConnection::Lock lock(*_connection);
    pa_stream_set_read_callback(_stream, nullptr, nullptr);
    pa_stream_set_state_callback(_stream, nullptr, nullptr);
    pa_stream_disconnect(_stream);
    pa_stream_unref(_stream);
    _stream = nullptr;
}

void SpeakerCapture::closeStageWriters() {
    _wavUtil.reset();
    _wavOriginalUtil.reset();
}

void SpeakerCapture::teardown(bool logStop) {
    releaseStream();
    closeStageWriters();
    _playerUtil.reset();
    if (_originalOutputDeviceId && _originalDeviceVolume >= 0.0f) {
        bool ok = AudioDeviceUtil::setDeviceVolume(*_originalOutputDeviceId, _originalDeviceVolume);
        speakerLog().info(kSpeakerCaptureTag, "Restore original device volume (ch1) to %.3f: %s", _originalDeviceVolume,
                          ok ? "success" : "fail");
    }
    _deviceSwitcher.reset();
    _running = false;
    _paused = false;
    if (logStop) speakerLog().infoWithTag(kSpeakerCaptureTag, "Capture stopped");
    if (_originalOutputDeviceId) {
        AudioDeviceUtil::setOutputDevice(*_originalOutputDeviceId);
        speakerLog().infoWithTag(kSpeakerCaptureTag, "Restored original output device.");
        FormerOutput::clear();
    }
    _originalOutputDeviceId.reset();
    _connection.reset();
}

}  // namespace host
