#include "speaker_capture.h"

#include <algorithm>
#include <cstring>

#include "former_output.h"
#include "logger/logger.h"
#include "platform/audio_device_util.h"
#include "platform/black_hole_util.h"
#include "platform/device_switching.h"
#include "platform/pulse_connection.h"
#include "utils/player_util.h"
#include "utils/wav_util.h"

namespace host {
namespace {

constexpr const char* kSpeakerCaptureTag = "speaker_capture";

Logger& speakerLog() { return Logger::shared(); }

// The former output is never the loopback itself: when the loopback is still the default (left by
// a run that was killed), the output recorded by that run is the former one.
std::optional<FormerOutputRecord> findFormerOutput() {
    auto current = AudioDeviceUtil::getCurrentOutputDeviceID();
    if (!current) return std::nullopt;
    if (*current != AudioDeviceUtil::kLoopbackDeviceName)
        return FormerOutputRecord{*current, AudioDeviceUtil::getDeviceVolume(*current)};
    auto record = FormerOutput::load();
    if (!record || record->device == AudioDeviceUtil::kLoopbackDeviceName) return std::nullopt;
    if (AudioDeviceUtil::getSampleRate(record->device) == 0.0) return std::nullopt;  // gone
    if (record->volume < 0.0f) record->volume = AudioDeviceUtil::getDeviceVolume(record->device);
    return record;
}

}  // namespace

SpeakerCapture::SpeakerCapture(std::string blackHoleDriverPath) : _blackHoleDriverPath(std::move(blackHoleDriverPath)) {
    speakerLog().infoWithTag(kSpeakerCaptureTag, "Initializing SpeakerCapture...");
}

SpeakerCapture::~SpeakerCapture() { stopCapture(); }

bool SpeakerCapture::startCapture(bool reserveStageAudio, const std::string& recorderPath) {
    speakerLog().infoWithTag(kSpeakerCaptureTag, "Starting capture...");
    if (_running) return true;

    _blackHoleDeviceId = AudioDeviceUtil::getBlackHoleDeviceID();
    if (!_blackHoleDeviceId) return false;

    auto former = findFormerOutput();
    if (!former) {
        speakerLog().errorWithTag(kSpeakerCaptureTag, "Failed to get original output device ID!");
        return false;
    }
    _originalOutputDeviceId = former->device;
    _originalDeviceVolume = former->volume;
    speakerLog().info(kSpeakerCaptureTag, "Original device volume (ch1): %.3f", _originalDeviceVolume);

    // Written before anything changes, so a killed run can still be undone at the next start-up.
    FormerOutput::save(*former);
    if (!BlackHoleUtil::isCurrentOutputDeviceBlackHole() && !BlackHoleUtil::setOutputDeviceToBlackHole()) {
        FormerOutput::clear();
        _originalOutputDeviceId.reset();
        return false;
    }

    float loopbackVolume = AudioDeviceUtil::getDeviceVolume(*_blackHoleDeviceId);
    speakerLog().info(kSpeakerCaptureTag, "BlackHole device volume (ch1): %.3f", loopbackVolume);
    // The speakers take the loopback's volume, but a recording never makes them louder.
    if (_originalDeviceVolume >= 0.0f && loopbackVolume >= 0.0f) {
        float volume = std::min(_originalDeviceVolume, loopbackVolume);
        bool ok = AudioDeviceUtil::setDeviceVolume(*_originalOutputDeviceId, volume);
        speakerLog().info(kSpeakerCaptureTag, "Set Player volume (ch1) to %.3f: %s", volume, ok ? "success" : "fail");
    }

    _connection = PulseConnection::open("Tallivox system audio");
    if (!_connection) {
        teardown(false);
        return false;
    }
    _playerUtil = std::make_unique<PlayerUtil>(_connection, *_originalOutputDeviceId, _audioFormat,
                                               [this](uint8_t* out, size_t size) { return fetchReplay(out, size); });
    AudioDeviceUtil::setSampleRate(*_blackHoleDeviceId, _audioFormat.sampleRate);
    AudioDeviceUtil::setSampleRate(*_originalOutputDeviceId, _audioFormat.sampleRate);

    _reserveStageAudio = reserveStageAudio;
    _recorderPath = recorderPath;
    if (setupAudioUnit() != 0) {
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
    if (!_playerUtil->start()) {
        speakerLog().errorWithTag(kSpeakerCaptureTag, "PlayerUtil failed to start!");
        teardown(false);
        return false;
    }
    _deviceSwitcher = std::make_unique<DeviceSwitching>(_connection);
    _deviceSwitcher->startObservingOutputDeviceChange();
    speakerLog().infoWithTag(kSpeakerCaptureTag, "PlayerUtil started successfully");

    _paused = false;
    bool started;
    {
        PulseConnection::Lock lock(*_connection);
        PulseConnection::SuccessWait wait{_connection.get()};
        started = _connection->waitFor(pa_stream_cork(_stream, 0, PulseConnection::streamSuccessCallback, &wait)) &&
                  wait.success;
    }
    if (!started) {
        teardown(false);
        return false;
    }
    // An idle null sink renders seconds ahead; suspending and resuming it restarts its clock, so
    // the capture gets its first block within one read instead of after that idle stretch.
    _connection->suspendSink(*_blackHoleDeviceId, true);
    _connection->suspendSink(*_blackHoleDeviceId, false);
    speakerLog().infoWithTag(kSpeakerCaptureTag, "Speaker capture started successfully");
    _running = true;
    return true;
}

int SpeakerCapture::setupAudioUnit() {
    speakerLog().info(kSpeakerCaptureTag, "BlackHole actual sample rate: %.0f",
                      AudioDeviceUtil::getSampleRate(*_blackHoleDeviceId));
    PulseConnection::Lock lock(*_connection);
    pa_sample_spec spec{PA_SAMPLE_S16LE, uint32_t(_audioFormat.sampleRate), uint8_t(_audioFormat.channelsPerFrame)};
    _stream = pa_stream_new(_connection->context(), "Tallivox system audio", &spec, nullptr);
    if (!_stream) return -1;
    pa_stream_set_state_callback(
        _stream, [](pa_stream*, void* c) { static_cast<PulseConnection*>(c)->signal(); }, _connection.get());
    pa_stream_set_read_callback(
        _stream, [](pa_stream*, size_t, void* self) { static_cast<SpeakerCapture*>(self)->onReadable(); }, this);
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.fragsize = kFragmentBytes;
    std::string monitor = *_blackHoleDeviceId + ".monitor";
    // Corked until everything else runs; the start uncorks it last. Never moved elsewhere: any
    // other source would put the wrong audio into the recording.
    if (pa_stream_connect_record(
            _stream, monitor.c_str(), &attr,
            pa_stream_flags_t(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE)) < 0 ||
        !_connection->waitForStream(_stream)) {
        int status = pa_context_errno(_connection->context());
        speakerLog().error(kSpeakerCaptureTag, "Capture stream on %s failed: %d", monitor.c_str(), status);
        pa_stream_set_read_callback(_stream, nullptr, nullptr);
        pa_stream_set_state_callback(_stream, nullptr, nullptr);
        pa_stream_disconnect(_stream);
        pa_stream_unref(_stream);
        _stream = nullptr;
        return status ? status : -1;
    }
    return 0;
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
    {
        std::lock_guard guard(_bufferMutex);
        // A re-play that falls behind loses its oldest bytes; the recording loses nothing.
        size_t keep = std::min(size, kReplayBufferLimit);
        if (_buffer.size() + keep > kReplayBufferLimit) {
            size_t drop = _buffer.size() + keep - kReplayBufferLimit;
            if (!_replayOverflowLogged) {
                speakerLog().warning(kSpeakerCaptureTag, "Speaker buffer too large (%lu), dropping %lu bytes",
                                     (unsigned long)_buffer.size(), (unsigned long)drop);
                _replayOverflowLogged = true;
            }
            _buffer.erase(_buffer.begin(), _buffer.begin() + std::ptrdiff_t(drop));
        }
        _buffer.insert(_buffer.end(), data + (size - keep), data + size);
    }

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

bool SpeakerCapture::fetchReplay(uint8_t* out, size_t size) {
    std::lock_guard guard(_bufferMutex);
    if (_buffer.size() < size) return false;
    std::memcpy(out, _buffer.data(), size);
    _buffer.erase(_buffer.begin(), _buffer.begin() + std::ptrdiff_t(size));
    _replayOverflowLogged = false;
    return true;
}

size_t SpeakerCapture::replayBufferSize() {
    std::lock_guard guard(_bufferMutex);
    return _buffer.size();
}

bool SpeakerCapture::pause() {
    if (!_running || _paused || !_stream) return false;
    _paused = true;  // blocks still in flight are dropped from here on
    PulseConnection::Lock lock(*_connection);
    PulseConnection::SuccessWait wait{_connection.get()};
    if (_connection->waitFor(pa_stream_cork(_stream, 1, PulseConnection::streamSuccessCallback, &wait)) && wait.success)
        return true;
    _paused = false;
    return false;
}

bool SpeakerCapture::resume() {
    if (!_running || !_paused || !_stream) return false;
    PulseConnection::Lock lock(*_connection);
    PulseConnection::SuccessWait wait{_connection.get()};
    if (!_connection->waitFor(pa_stream_cork(_stream, 0, PulseConnection::streamSuccessCallback, &wait)) ||
        !wait.success)
        return false;
    _paused = false;
    return true;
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
    std::lock_guard guard(_bufferMutex);
    _buffer.clear();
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
