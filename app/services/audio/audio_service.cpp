#include "audio_service.h"

#include <QCoreApplication>
#include <QPromise>

#include "utils/database_util.h"
#include "utils/log_util.h"
#include "utils/project_file_util.h"

namespace app {

AudioService& AudioService::instance() {
    static AudioService service;
    return service;
}

AudioService::AudioService() : pcm_(new BlockStream), opus_(new BlockStream) {}

void AudioService::closeStreams() {
    for (BlockStream* s : {pcm_.data(), opus_.data()})
        if (s) s->close();
}

void AudioService::initStreamControllers() {
    closeStreams();
    // Subscribers of the old streams may still hold them within this turn of the loop.
    for (BlockStream* s : {pcm_.data(), opus_.data()})
        if (s) s->deleteLater();
    pcm_ = new BlockStream;
    opus_ = new BlockStream;
}

QFuture<HostBool> AudioService::startRecording(const ProjectInfo& project, bool recorderMic) {
    initStreamControllers();
    NativeAudioUtil::setupCallbacks();
    // Each handler adds to whichever stream is current when a block arrives.
    NativeAudioUtil::setPcmHandler([this](const QByteArray& block) {
        if (pcm_) pcm_->add(block);
    });
    NativeAudioUtil::setOpusHandler([this](const QByteArray& block) {
        if (opus_) opus_->add(block);
    });
    writeFailure_.reset();
    NativeAudioUtil::setErrorHandler([this](const HostRecordError& error) {
        LogUtil::error(QStringLiteral("audioService"), "recording write failed: " + error.code + ", " + error.message);
        if (writeFailure_) return;
        writeFailure_ = error;
        emit errors_.writeFailed(error);
    });
    const QString wav = ProjectFileUtil::getAudioAbsolutePath(project, QStringLiteral("mono_wav"));
    const QString opus = ProjectFileUtil::getAudioAbsolutePath(project, QStringLiteral("mono_opus"));
    LogUtil::info(QStringLiteral("audioService"), "startRecording. wavFilePath: " + wav + ", opusFilePath: " + opus);
    // The host writes into the project's folder next: the project's row goes to the disk first, so
    // that a power cut never leaves a recording's audio that no row names.
    auto sent = std::make_shared<QPromise<void>>();
    sent->start();
    startSent_ = sent->future();
    auto send = [sent, folder = project.path, wav, opus, recorderMic](const std::optional<QString>& flushFailure) {
        if (flushFailure)
            LogUtil::error(QStringLiteral("audioService"),
                           "the project could not be flushed to the disk before its recording: " + *flushFailure);
        QFuture<HostBool> answer = NativeAudioUtil::startRecorder(folder, wav, opus, recorderMic);
        sent->finish();
        return answer;
    };
    QFuture<std::optional<QString>> flushed;
    try {
        flushed = DatabaseUtil::flushCommits();
    } catch (const std::exception&) {
        return send(std::nullopt);  // no database open: nothing to flush
    }
    return flushed.then(QtFuture::Launch::Sync, send).unwrap();
}

QFuture<void> AudioService::stopRecording(ResultAction onResult) {
    // The host answers after the last blocks it wrote to the recording: those still reach the
    // PCM stream, which closes with the answer (this recording's stream, not one started in the
    // meantime). Nothing needs Opus records from here on.
    if (opus_) opus_->close();
    QPointer<BlockStream> pcm = pcm_;
    LogUtil::info(QStringLiteral("audio_service"), QStringLiteral("stopRecording..."));
    auto stop = std::make_shared<std::function<QFuture<void>()>>([pcm, onResult = std::move(onResult)] {
        return NativeAudioUtil::stopRecorder()
            .then(QtFuture::Launch::Sync,
                  [pcm, onResult](const HostStopAnswer& answer) {
                      if (pcm) pcm->close();
                      if (answer.error) {
                          LogUtil::info(QStringLiteral("audioService"),
                                        "stopRecording failed. error: " + *answer.error);
                          return onResult(false, 0, 0);
                      }
                      // Saved when the host's "success" is 0 or absent.
                      return onResult(NativeAudioUtil::stopValue(answer.map, "success") == 0,
                                      NativeAudioUtil::stopValue(answer.map, "duration"),
                                      NativeAudioUtil::stopValue(answer.map, "size"));
                  })
            .unwrap();
    });
    if (startSent_.isFinished()) return (*stop)();
    // A stop never overtakes the start it follows: the host handles its calls in their order.
    return startSent_.then(QtFuture::Launch::Sync, [stop] { return (*stop)(); }).unwrap();
}

QFuture<void> AudioService::close() {
    return stopRecording([](bool, int64_t, int64_t) { return QtFuture::makeReadyFuture(); });
}

}  // namespace app
