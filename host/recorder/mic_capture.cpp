/*
 * Captures one PulseAudio source as a record stream on the captures' connection. startCapture()
 * checks permission and picks the device from one server answer, creates the stream corked, may
 * open two WAV writers, and uncorks the stream unless asked to start paused. The server's read
 * callback runs onReadable(), which joins all readable fragments for handleInputBuffer(). There
 * the samples become floats, go in their own format to one WAV file, and go as 16 kHz mono to the
 * other WAV file and the audio callback. pause() and resume() cork and uncork through StreamCorks,
 * and stopCapture() detaches the callbacks and releases the stream and the connection.
 */
#include "mic_capture.h"

#include <cstring>

#include "logger/logger.h"
#include "platform/device_util.h"
#include "platform/mic_permission.h"
#include "platform/pulse_connection.h"
#include "platform/stream_corks.h"
#include "utils/wav_util.h"

namespace host {
namespace {

constexpr const char* kMicCaptureTag = "MicCapture";

Logger& log() { return Logger::shared(); }

// 16-bit inputs stay 16-bit; every other sample format is delivered as 32-bit floats by the server.
AudioStreamFormat formatFor(const pa_sample_spec& spec) {
    AudioStreamFormat format;
    format.sampleRate = spec.rate;
    format.channelsPerFrame = spec.channels;
    if (spec.format == PA_SAMPLE_S16LE) {
        format.formatFlags = kFormatFlagIsSignedInteger | kFormatFlagIsPacked;
        format.bitsPerChannel = 16;
    } else {
        format.formatFlags = kFormatFlagIsFloat | kFormatFlagIsPacked;
        format.bitsPerChannel = 32;
    }
    // Follows from the chosen width: stereo float gives 2 * 32 / 8 = 8 bytes, and mono 16-bit
    // gives 2.
    format.bytesPerFrame = format.channelsPerFrame * format.bitsPerChannel / 8;
    return format;
}

}  // namespace

MicCapture::MicCapture() = default;

MicCapture::~MicCapture() {
    stopCapture();
    _wavUtil.reset();
    _wavOriginalUtil.reset();
}

bool MicCapture::setInputDevice(const std::string& name) {
    // An empty name takes the current default microphone. When there is none, the earlier choice
    // stays and false is returned.
    if (name.empty()) {
        auto mic = DeviceUtil::defaultMicrophone();
        if (mic) _inputDevice = mic->name;
        return mic.has_value();
    }
    auto connection = PulseConnection::shared();
    auto source = connection ? connection->sourceByName(name) : std::nullopt;
    // A monitor source carries an output's sound, so it is refused as an input.
    if (!source || source->isMonitor) return false;
    _inputDevice = source->name;
    return true;
}

bool MicCapture::startCapture(bool reserveStageAudio, const std::string& recorderPath, bool paused) {
    // A second start while running changes nothing, including the recording path and the WAV
    // files.
    if (_running) return true;
    log().infoWithTag(kMicCaptureTag, std::string("Start mic capture, reserveStageAudio=") +
                                          (reserveStageAudio ? "1" : "0") + ", recorderPath=" + recorderPath);
    _reserveStageAudio = reserveStageAudio;
    _recorderPath = recorderPath;

    // The permission, the default input and its format come from one answer of the server, on
    // the captures' connection that is kept between recordings.
    _connection = PulseConnection::capture();
    const std::optional<PulseDevices> devices = _connection ? _connection->devices() : std::nullopt;
    MicPermission::Status status = devices ? MicPermission::statusOf(devices->sources) : MicPermission::Denied;
    log().infoWithTag(kMicCaptureTag, "Mic access status: " + std::to_string(int(status)));
    // Each failure path from here resets _connection, so a failed start does not keep the
    // connection.
    if (status != MicPermission::Authorized) {
        log().warningWithTag(kMicCaptureTag, "[Permission] Microphone denied or restricted");
        _connection.reset();
        return false;
    }
    if (!_inputDevice) {
        // Authorized implies the device list was read, so devices is set here.
        const PulseSourceInfo* mic = devices->source(devices->server.defaultSourceName);
        if (!mic || mic->isMonitor || mic->sampleSpec.channels == 0) {
            log().warningWithTag(kMicCaptureTag, "Failed to get default input device");
            _connection.reset();
            return false;
        }
        _inputDevice = mic->name;
    }
    const PulseSourceInfo* source = devices->source(*_inputDevice);
    if (!source || source->isMonitor) {
        log().warningWithTag(kMicCaptureTag, "Failed to get input device format");
        _connection.reset();
        return false;
    }
    _audioFormat = formatFor(source->sampleSpec);
    char line[160];
    std::snprintf(line, sizeof line, "Device format: sampleRate=%.1f, bits=%u, channels=%u, flags=0x%x",
                  _audioFormat.sampleRate, _audioFormat.bitsPerChannel, _audioFormat.channelsPerFrame,
                  _audioFormat.formatFlags);
    log().infoWithTag(kMicCaptureTag, line);

    int queueStatus = -1;
    {
        // The stream is made and connected under the connection's lock. The state callback wakes
        // the connection so waitForStream() sees the stream become ready or fail.
        PulseConnection::Lock lock(*_connection);
        pa_sample_spec spec{_audioFormat.bitsPerChannel == 16 ? PA_SAMPLE_S16LE : PA_SAMPLE_FLOAT32LE,
                            uint32_t(_audioFormat.sampleRate), uint8_t(_audioFormat.channelsPerFrame)};
        _audioQueue = pa_stream_new(_connection->context(), "Tallivox microphone", &spec, nullptr);
        if (_audioQueue) {
            pa_stream_set_state_callback(
                _audioQueue, [](pa_stream*, void* c) { static_cast<PulseConnection*>(c)->signal(); },
                _connection.get());
            pa_stream_set_read_callback(
                _audioQueue, [](pa_stream*, size_t, void* self) { static_cast<MicCapture*>(self)->onReadable(); },
                this);
            pa_buffer_attr attr{};
            // -1 leaves the maximum to the server. ADJUST_LATENCY with fragsize kBufferBytes asks
            // for blocks of about that size, and DONT_MOVE keeps the stream on this source.
            attr.maxlength = uint32_t(-1);
            attr.fragsize = kBufferBytes;
            // Corked until the stage writers exist.
            if (pa_stream_connect_record(
                    _audioQueue, _inputDevice->c_str(), &attr,
                    pa_stream_flags_t(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE)) >= 0 &&
                _connection->waitForStream(_audioQueue))
                queueStatus = 0;
            else
                queueStatus = pa_context_errno(_connection->context());
        }
    }
    // Stays -1 when pa_stream_new itself fails; otherwise it holds the context's error code.
    if (queueStatus != 0) {
        log().warningWithTag(kMicCaptureTag, "AudioQueueNewInput failed with status: " + std::to_string(queueStatus));
        releaseQueue();
        return false;
    }
    if (_reserveStageAudio) {
        // The original file keeps the device's rate and channel count at 16 bits; mic.wav is mono
        // at kRecordingSampleRate.
        _wavOriginalUtil = std::make_unique<WavUtil>(_recorderPath + "/mic_original.wav", int(_audioFormat.sampleRate),
                                                     int(_audioFormat.channelsPerFrame), 16);
        _wavUtil = std::make_unique<WavUtil>(_recorderPath + "/mic.wav", kRecordingSampleRate, 1, 16);
    }
    // A start in pause leaves the stream corked: the microphone is not heard until resume().
    _paused = paused;
    // A failed uncork undoes the whole start, including the WAV writers just made.
    if (!paused && !cork(false)) {
        log().warningWithTag(kMicCaptureTag, "AudioQueueStart failed");
        releaseQueue();
        _wavUtil.reset();
        _wavOriginalUtil.reset();
        return false;
    }
    _running = true;
    log().infoWithTag(kMicCaptureTag, paused ? "Audio queue ready, paused" : "Audio queue started successfully");
    return true;
}

bool MicCapture::cork(bool corked) {
    if (!_audioQueue) return false;
    // Waits for the server's answer before returning, so the result reflects the stream's real
    // state.
    return StreamCorks::alone(*_connection, [this, corked](StreamCorks& corks, bool* done) {
        corks.add(_audioQueue, corked, [done](bool success) { *done = success; });
    });
}

// Everything readable goes on as one block: its newest sample was captured about now, which is
// what the mixer places the microphone by.
void MicCapture::onReadable() {
    // Copies into one buffer reused between calls, because a peeked pointer is valid only until
    // pa_stream_drop().
    _readBytes.clear();
    while (pa_stream_readable_size(_audioQueue) > 0) {
        const void* data = nullptr;
        size_t size = 0;
        if (pa_stream_peek(_audioQueue, &data, &size) < 0 || size == 0) break;
        const auto* bytes = static_cast<const uint8_t*>(data);
        if (bytes) _readBytes.insert(_readBytes.end(), bytes, bytes + size);  // no data: a hole, skipped
        // A hole is dropped as well; otherwise the same hole would be peeked again.
        pa_stream_drop(_audioQueue);
    }
    if (!_readBytes.empty()) handleInputBuffer(_readBytes.data(), _readBytes.size());
}

void MicCapture::handleInputBuffer(const uint8_t* data, size_t size) {
    // Blocks are thrown away only once _paused is set, which happens after a cork is answered.
    if (_paused || !data || size == 0) return;
    if (_audioFormat.formatFlags & kFormatFlagIsFloat) {
        // Float data is copied unchanged; a trailing partial sample, when size is not a multiple
        // of 4, is left out.
        _floats.resize(size / 4);
        std::memcpy(_floats.data(), data, _floats.size() * 4);
    } else if (_audioFormat.bitsPerChannel == 16) {
        // Each 16-bit sample is two bytes, so a 960-byte block gives 480 floats.
        int16ToFloats(std::span<const int16_t>(reinterpret_cast<const int16_t*>(data), size / 2), _floats);
    } else {
        char line[96];
        std::snprintf(line, sizeof line, "Unsupported format: bits=%u, flags=0x%x", _audioFormat.bitsPerChannel,
                      _audioFormat.formatFlags);
        log().warningWithTag(kMicCaptureTag, line);
        return;
    }
    if (_wavOriginalUtil) {
        floatsToInt16(_floats, _ints);
        _wavOriginalUtil->writeSamples(_ints);
    }
    auto mono = _resampler.convertToMono16k(_floats, int(_audioFormat.sampleRate), _audioFormat.channelsPerFrame);
    // When the resampler yields no samples, nothing is written or passed on for this block.
    if (!mono || mono->empty()) return;
    if (_wavUtil) {
        floatsToInt16(*mono, _ints);
        _wavUtil->writeSamples(_ints);
    }
    // The callback gets the same 16 kHz mono floats that were written to mic.wav.
    if (_audioCallback) _audioCallback(*mono);
}

void MicCapture::releaseQueue() {
    if (_audioQueue) {
        // The callbacks are cleared under the lock before disconnecting, so none of them reaches
        // this object after release.
        PulseConnection::Lock lock(*_connection);
        pa_stream_set_read_callback(_audioQueue, nullptr, nullptr);
        pa_stream_set_state_callback(_audioQueue, nullptr, nullptr);
        pa_stream_disconnect(_audioQueue);
        pa_stream_unref(_audioQueue);
        _audioQueue = nullptr;
    }
    // The connection is released even when no stream was made.
    _connection.reset();
}

void MicCapture::stopCapture() {
    // Only a running capture is stopped; _paused is cleared so the next start begins fresh.
    if (!_running) return;
    log().infoWithTag(kMicCaptureTag, "Stop mic capture");
    releaseQueue();
    log().infoWithTag(kMicCaptureTag, "Audio queue stopped and disposed");
    _wavUtil.reset();
    _wavOriginalUtil.reset();
    _running = false;
    _paused = false;
}

bool MicCapture::pause() {
    // Without a connection (never started, or already stopped) nothing is corked and false is
    // returned.
    if (_connection)
        return StreamCorks::alone(*_connection, [this](StreamCorks& corks, bool* done) { requestPause(corks, done); });
    log().infoWithTag(kMicCaptureTag, "begin pause");
    return false;
}

bool MicCapture::resume() {
    if (_connection)
        return StreamCorks::alone(*_connection, [this](StreamCorks& corks, bool* done) { requestResume(corks, done); });
    log().infoWithTag(kMicCaptureTag, "begin resume");
    return false;
}

// Blocks that arrive while the cork is answered belong to the recording (SpeakerCapture).
void MicCapture::requestPause(StreamCorks& corks, bool* paused) {
    // Can also be added to a shared StreamCorks batch with other streams. *paused stays false
    // until finish() hands on the answer.
    log().infoWithTag(kMicCaptureTag, "begin pause");
    *paused = false;
    // An already paused, stopped or streamless capture reports false and sends nothing.
    if (!_running || _paused || !_audioQueue) return;
    corks.add(_audioQueue, true, [this, paused](bool success) {
        *paused = success;
        // Set only on a successful cork, so after a failed pause blocks keep being delivered.
        _paused = success;
        if (success)
            log().infoWithTag(kMicCaptureTag, "pause successful");
        else
            log().warningWithTag(kMicCaptureTag, "pause failure");
    });
}

void MicCapture::requestResume(StreamCorks& corks, bool* resumed) {
    log().infoWithTag(kMicCaptureTag, "begin resume");
    *resumed = false;
    if (!_running || !_paused || !_audioQueue) return;
    // Cleared before the uncork is sent, so blocks arriving before the answer is handed on are
    // kept; a failed uncork sets it back.
    _paused = false;
    corks.add(_audioQueue, false, [this, resumed](bool success) {
        *resumed = success;
        _paused = !success;
        if (success)
            log().infoWithTag(kMicCaptureTag, "resume successful");
        else
            log().warningWithTag(kMicCaptureTag, "resume failure");
    });
}

}  // namespace host
