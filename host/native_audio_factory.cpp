#include "native_audio_factory.h"

#include <thread>

#include "factory/audio_factory.h"
#include "logger/logger.h"
#include "platform/black_hole_util.h"
#include "platform/pulse_connection.h"
#include "platform/stream_corks.h"
#include "recorder/former_output.h"
#include "recorder/mic_capture.h"
#include "recorder/speaker_capture.h"

namespace host {
namespace {
constexpr const char* kNativeAudioFactoryTag = "native_audio_factory";
const char* text(bool b) { return b ? "true" : "false"; }

// Pauses (or resumes) the microphone, then the system audio. On one connection both requests
// go out together, so that both streams stop and start again at the same moment: the pause then
// takes the same stretch from each, and the microphone stays where it was against the system
// audio.
void pauseCaptures(MicCapture* mic, SpeakerCapture* speaker, bool pause) {
    const std::shared_ptr<PulseConnection> connection = speaker ? speaker->connection() : nullptr;
    if (!mic || !connection || mic->connection() != connection) {
        if (mic) pause ? mic->pause() : mic->resume();
        if (speaker) pause ? speaker->pause() : speaker->resume();
        return;
    }
    bool micDone = false, speakerDone = false;
    StreamCorks corks(*connection);
    if (pause) {
        mic->requestPause(corks, &micDone);
        speaker->requestPause(corks, &speakerDone);
    } else {
        mic->requestResume(corks, &micDone);
        speaker->requestResume(corks, &speakerDone);
    }
    corks.finish();
}

}  // namespace

NativeAudioFactory::NativeAudioFactory(std::string path, bool reserve)
    : blackHolePath(std::move(path)), reserveStageAudio(reserve) {
    Logger::shared().infoWithTag(kNativeAudioFactoryTag,
                                 std::string("init. reserveStageAudio: ") + text(reserveStageAudio));
    FormerOutput::restoreIfLeft();
    if (BlackHoleUtil::isBlackHoleInstalled()) {
        BlackHoleUtil::takeOverLeftLoopback();
        Logger::shared().infoWithTag("recorder", "BlackHole已安装, 跳过后续安装");
        return;
    }
    int status = BlackHoleUtil::checkAndInstallDriver(blackHolePath);
    if (status != 0) Logger::shared().infoWithTag("recorder", "BlackHole安装失败: " + std::to_string(status));
}

NativeAudioFactory::~NativeAudioFactory() {
    if (hasRecording()) stopRecorder();
}

bool NativeAudioFactory::startRecorder(bool recorderMic, const std::string& folder, const std::string& wavPath,
                                       const std::string& opusPath) {
    if (hasRecording()) stopRecorder();
    Logger::shared().infoWithTag(kNativeAudioFactoryTag, std::string("startRecorder... recorderMic: ") +
                                                             text(recorderMic) + ", recorderPath: " + folder +
                                                             ", wavFilePath: " + wavPath);
    recorderPath = folder;
    wavFilePath = wavPath;
    opusFilePath = opusPath;
    isMicRecordingEnabled = recorderMic;
    micCapture = std::make_unique<MicCapture>();
    speakerCapture = std::make_unique<SpeakerCapture>(blackHolePath);
    audioFactory =
        std::make_unique<AudioFactory>(wavPath, opusPath, recorderMic, micCapture.get(), speakerCapture.get());
    if (pcmCallback) audioFactory->setPcmCallback(pcmCallback);
    if (opusCallback) audioFactory->setOpusCallback(opusCallback);
    if (errorCallback) audioFactory->setErrorCallback(errorCallback);
    // Files that cannot be created (a full disk) are told before the start's answer.
    audioFactory->reportWriteError();

    bool micStarted = false;
    bool speakerStarted = false;
    {
        // Without the microphone chosen its stream is set up but stays corked until switched on.
        std::thread mic([&] { micStarted = micCapture->startCapture(reserveStageAudio, folder, !recorderMic); });
        std::thread speaker([&] { speakerStarted = speakerCapture->startCapture(reserveStageAudio, folder); });
        mic.join();
        speaker.join();
    }
    isRecording = speakerStarted && (!recorderMic || micStarted);
    if (!isRecording) {
        // Nothing half-started stays behind, and the former output comes back.
        stopRecorder();
        return false;
    }
    return true;
}

bool NativeAudioFactory::switchMicRecorder(bool recorderMic) {
    Logger::shared().infoWithTag(kNativeAudioFactoryTag, std::string("switchMicRecorder: ") + text(recorderMic));
    isMicRecordingEnabled = recorderMic;
    if (!recorderMic) {
        if (audioFactory) audioFactory->switchMicEnable(false);
        if (micCapture) micCapture->pause();
        return true;
    }
    if (!micCapture) {
        if (audioFactory) audioFactory->switchMicEnable(true);
        return true;
    }
    bool running = micCapture->isRunning() ? (!micCapture->isPaused() || micCapture->resume())
                                           : micCapture->startCapture(reserveStageAudio, recorderPath.value_or(""));
    if (!running) {
        // Waiting for a microphone that never comes would stall the whole recording.
        isMicRecordingEnabled = false;
        return false;
    }
    if (audioFactory) audioFactory->switchMicEnable(true);
    return true;
}

bool NativeAudioFactory::pauseRecorder() {
    pauseCaptures(micCapture.get(), speakerCapture.get(), true);
    if (audioFactory) audioFactory->capturesPaused();
    isPaused = true;
    return true;
}

bool NativeAudioFactory::resumeRecorder() {
    // A microphone switched off stays off: only its own switch turns it on again.
    pauseCaptures(isMicRecordingEnabled ? micCapture.get() : nullptr, speakerCapture.get(), false);
    isPaused = false;
    return true;
}

void NativeAudioFactory::stopCaptures() {
    if (micCapture) micCapture->stopCapture();
    if (speakerCapture) speakerCapture->stopCapture();
}

StopResult NativeAudioFactory::stopRecorder() {
    Logger::shared().infoWithTag(kNativeAudioFactoryTag, "stopRecorder...");
    stopCaptures();
    StopResult result = audioFactory ? audioFactory->close() : StopResult::failure();
    // Told again before the answer, so the application knows of it when the answer arrives; the
    // close's last write may also be the first to fail.
    int writeError = audioFactory ? audioFactory->writeError() : 0;
    if (writeError && errorCallback) errorCallback(writeError);
    audioFactory.reset();
    micCapture.reset();
    speakerCapture.reset();
    isRecording = false;
    isPaused = false;
    return result;
}

}  // namespace host
