#pragma once
// The pipeline of one recording after the captures: the mixer, then 16-bit conversion, the WAV
// file, the PCM callback, and 40 ms frames encoded to Opus records for the packet file and the
// Opus callback.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "utils/audio_mixer.h"
#include "utils/wav_util.h"

namespace host {

class MicCapture;
class OpusUtil;
class SpeakerCapture;

class AudioFactory {
public:
    using ByteCallback = std::function<void(std::span<const uint8_t>)>;
    // Receives the system error of the first failed write of the WAV or Opus file.
    using ErrorCallback = std::function<void(int error)>;

    // Creates the WAV and Opus files and wires the captures (either may be absent) to the mixer.
    AudioFactory(const std::string& wavFilePath, const std::string& opusFilePath, bool recorderMic,
                 MicCapture* micCapture, SpeakerCapture* speakerCapture);
    ~AudioFactory();
    AudioFactory(const AudioFactory&) = delete;
    AudioFactory& operator=(const AudioFactory&) = delete;

    // Set before the captures start.
    void setPcmCallback(ByteCallback callback) { _pcmCallback = std::move(callback); }
    void setOpusCallback(ByteCallback callback) { _opusCallback = std::move(callback); }
    // Called once, on the thread that wrote, when a file write fails during the recording.
    void setErrorCallback(ErrorCallback callback) { _errorCallback = std::move(callback); }
    // The first failed creation or write of the WAV or Opus file (a system error), 0 while none.
    int writeError() const;
    // Gives a write error to the error callback, once per recording.
    void reportWriteError();
    void switchMicEnable(bool enable);
    // At a pause, once both captures have paused: puts every block handled so far into the WAV
    // file, so that a process killed while paused loses nothing recorded before it, and has the
    // mixer place the microphone again after the resume.
    void capturesPaused();
    // Only after both captures have stopped.
    StopResult close();

    AudioMixer& mixer() { return _audioMixer; }
    // One block put out by the mixer.
    void handleMixedBlock(std::span<const float> samples);

    static constexpr size_t kOpusFrameBytes = 1280;

private:
    std::string _wavFilePath;
    std::unique_ptr<WavUtil> _wavUtil;
    AudioMixer _audioMixer;
    std::unique_ptr<OpusUtil> _opusUtil;
    std::vector<uint8_t> _opusFrameBuffer;
    bool _recorderMic;
    ByteCallback _pcmCallback;
    ByteCallback _opusCallback;
    ErrorCallback _errorCallback;
    bool _errorReported = false;
    std::vector<int16_t> _pcm;
};

}  // namespace host
