#pragma once
// The recording controller behind the audio channel: one per window, replaced by every `init`.
// It makes the captures and the pipeline of each recording, starts, pauses, resumes, switches the
// microphone and stops. All calls come from the main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "utils/wav_util.h"

namespace host {

class AudioFactory;
class MicCapture;
class SpeakerCapture;

class NativeAudioFactory {
public:
    using ByteCallback = std::function<void(std::span<const uint8_t>)>;

    // Gives back an output left switched by a killed run, then makes sure the loopback exists.
    NativeAudioFactory(std::string blackHolePath, bool reserveStageAudio);
    // Ends a running recording properly.
    ~NativeAudioFactory();
    NativeAudioFactory(const NativeAudioFactory&) = delete;
    NativeAudioFactory& operator=(const NativeAudioFactory&) = delete;

    // A recording still running is stopped first. False when system audio (or, with recorderMic,
    // the microphone) could not start; everything started is then stopped again.
    bool startRecorder(bool recorderMic, const std::string& recorderPath, const std::string& wavFilePath,
                       const std::string& opusFilePath);
    // False when the microphone was to be switched on and could not start; the mix then goes on
    // with system audio alone.
    bool switchMicRecorder(bool recorderMic);
    bool pauseRecorder();
    bool resumeRecorder();
    // Ends the captures: nothing more reaches the recording. The first step of stopRecorder, which
    // the window's thread takes at once so the recording ends where the user ended it.
    void stopCaptures();
    // Closes the recording's files and flushes them to the disk (slow on a slow disk: off the
    // window's thread).
    StopResult stopRecorder();
    bool hasRecording() const { return micCapture || speakerCapture || audioFactory; }

    // Called on the audio threads; they must only hand the bytes on.
    void setPcmCallback(ByteCallback callback) { pcmCallback = std::move(callback); }
    void setOpusCallback(ByteCallback callback) { opusCallback = std::move(callback); }
    // Receives the system error of a failed write of the recording's files: on an audio thread
    // when a write fails while recording, on the calling thread when the files cannot be created
    // at the start, and once more from the stop (before it returns) when any write failed.
    void setErrorCallback(std::function<void(int error)> callback) { errorCallback = std::move(callback); }

    std::string blackHolePath;
    bool reserveStageAudio;
    std::optional<std::string> wavFilePath;
    std::optional<std::string> opusFilePath;
    std::optional<std::string> recorderPath;
    std::unique_ptr<MicCapture> micCapture;
    std::unique_ptr<SpeakerCapture> speakerCapture;
    std::unique_ptr<AudioFactory> audioFactory;
    bool isMicRecordingEnabled = true;
    bool isRecording = false;
    bool isPaused = false;
    ByteCallback pcmCallback;
    ByteCallback opusCallback;
    std::function<void(int error)> errorCallback;
};

}  // namespace host
