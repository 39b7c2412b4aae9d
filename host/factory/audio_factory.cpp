/*
 * Turns the mixer's blocks of a recording into a 16-bit mono WAV file and, when an Opus encoder
 * could be made, an Opus file, handing both the PCM bytes and the encoded frames to callbacks as
 * they are made. The captures feed the mixer, the mixer calls handleMixedBlock, and close ends the
 * recording by flushing both files and clearing every callback. Write errors from either file are
 * reported once per object.
 */
#include "audio_factory.h"

#include <cstring>
#include <thread>

#include "logger/logger.h"
#include "recorder/mic_capture.h"
#include "recorder/speaker_capture.h"
#include "utils/audio_format.h"
#include "utils/opus_util.h"

namespace host {
namespace {
constexpr const char* kAudioFactoryTag = "audio_factory";
}

AudioFactory::AudioFactory(const std::string& wavFilePath, const std::string& opusFilePath, bool recorderMic,
                           MicCapture* micCapture, SpeakerCapture* speakerCapture)
    : _wavFilePath(wavFilePath),
      _wavUtil(std::make_unique<WavUtil>(wavFilePath, kRecordingSampleRate, 1, 16)),
      _audioMixer(recorderMic),
      _opusUtil(OpusUtil::create(kRecordingSampleRate, 1)),
      _recorderMic(recorderMic) {
    // When OpusUtil::create gives nothing, only the WAV file is written and no Opus frames are
    // made.
    if (_opusUtil) _opusUtil->openWithPath(opusFilePath);
    Logger::shared().infoWithTag(
        kAudioFactoryTag, "Initializing AudioFactory with wavPath=" + wavFilePath + ", opusPath=" + opusFilePath);
    _audioMixer.setPcmCallback([this](std::span<const float> samples) { handleMixedBlock(samples); });
    if (micCapture) micCapture->setAudioCallback([this](std::span<const float> s) { _audioMixer.feedMicData(s); });
    if (speakerCapture)
        speakerCapture->setAudioCallback([this](std::span<const float> s) { _audioMixer.feedSpeakerData(s); });
}

AudioFactory::~AudioFactory() = default;

void AudioFactory::handleMixedBlock(std::span<const float> samples) {
    floatsToInt16(samples, _pcm);
    _wavUtil->writeSamples(_pcm);
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(_pcm.data()), _pcm.size() * sizeof(int16_t));
    _opusFrameBuffer.insert(_opusFrameBuffer.end(), bytes.begin(), bytes.end());
    if (_pcmCallback) _pcmCallback(bytes);

    size_t offset = 0;
    // Whole frames are cut from the buffer and the rest waits for the next block: with 2.5 frames
    // buffered, two are encoded and half a frame stays.
    while (_opusFrameBuffer.size() - offset >= kOpusFrameBytes) {
        std::span<const uint8_t> frame(_opusFrameBuffer.data() + offset, kOpusFrameBytes);
        offset += kOpusFrameBytes;
        // Without an encoder the frames are still consumed, so the buffer cannot grow.
        if (!_opusUtil) continue;
        std::vector<uint8_t> record = _opusUtil->encodeFrame(frame);
        if (record.empty()) continue;
        // The library gets each encoded frame before it is written to the Opus file.
        if (_opusCallback) _opusCallback(record);
        _opusUtil->writeFrame(record);
    }
    _opusFrameBuffer.erase(_opusFrameBuffer.begin(), _opusFrameBuffer.begin() + std::ptrdiff_t(offset));
    reportWriteError();
}

int AudioFactory::writeError() const {
    // A WAV error takes precedence over an Opus one.
    if (int error = _wavUtil->writeError()) return error;
    return _opusUtil ? _opusUtil->writeError() : 0;
}

void AudioFactory::reportWriteError() {
    if (_errorReported) return;
    int error = writeError();
    if (error == 0) return;
    _errorReported = true;
    Logger::shared().errorWithTag(kAudioFactoryTag, std::string("Recording write failed: ") + std::strerror(error));
    if (_errorCallback) _errorCallback(error);
}

void AudioFactory::capturesPaused() {
    _audioMixer.capturesPaused();
    // A capture that could not pause may still be handing blocks to the mixer.
    _audioMixer.whileHeld([this] {
        _wavUtil->flush();
        reportWriteError();
    });
}

void AudioFactory::switchMicEnable(bool enable) {
    _recorderMic = enable;
    _audioMixer.switchMicEnable(enable);
}

StopResult AudioFactory::close() {
    // System audio that waited for the microphone belongs to the recording too.
    _audioMixer.switchMicEnable(false);
    // Each file's close flushes it to the disk: side by side, as a slow disk takes its time for each.
    std::thread opus;
    if (_opusUtil) opus = std::thread([this] { _opusUtil->reset(); });
    StopResult result = _wavUtil->close();
    if (opus.joinable()) opus.join();
    AudioMixer::MicCounts mic = _audioMixer.micCounts();
    if (mic.silenceSamples || mic.droppedSamples)
        Logger::shared().infoWithTag(kAudioFactoryTag,
                                     "Microphone samples mixed as silence: " + std::to_string(mic.silenceSamples) +
                                         ", dropped: " + std::to_string(mic.droppedSamples));
    Logger::shared().infoWithTag(kAudioFactoryTag, "Closing AudioFactory and releasing resources");
    // The callbacks are cleared after the files close, so no later block reaches the library; the
    // partial frame still in the buffer is dropped and never encoded.
    _audioMixer.setPcmCallback({});
    _pcmCallback = {};
    _opusCallback = {};
    _errorCallback = {};
    _opusFrameBuffer.clear();
    return result;
}

}  // namespace host
