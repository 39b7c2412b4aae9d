#pragma once
// The process's one audio service: starts the host's recording of a project, turns the host's
// PCM and Opus calls into two streams per recording, and stops with the host's result.
#include <QFuture>
#include <QPointer>
#include <functional>

#include "block_stream.h"
#include "models/project_info.h"
#include "utils/native_audio_util.h"

namespace app {

// Tells the controller of the running recording that the host could not write its files.
class RecordErrorNotifier : public QObject {
    Q_OBJECT
signals:
    // Once per recording, at the first failure the host reports.
    void writeFailed(const app::HostRecordError& error);
};

class AudioService {
public:
    // (saved, duration in milliseconds, size in bytes); may complete later.
    using ResultAction = std::function<QFuture<void>(bool success, int64_t duration, int64_t size)>;

    static AudioService& instance();

    // Replaces both streams, installs the host callbacks and, once the project's row is on the
    // disk (DatabaseUtil::flushCommits), asks the host to record into the project's WAV and Opus
    // files. The streams are current as soon as this returns, so a caller subscribes right after
    // calling it and gets every block of the recording. A stop asked meanwhile follows the start.
    QFuture<HostBool> startRecording(const ProjectInfo& project, bool recorderMic);
    // Stops the host and calls `onResult` once; a host failure becomes onResult(false, 0, 0).
    // The Opus stream closes at once, the PCM stream with the host's answer, so it carries every
    // block of the recording's file. Completes when onResult has completed.
    QFuture<void> stopRecording(ResultAction onResult);
    // Stops the host's recording and discards its result.
    QFuture<void> close();

    // The streams of the current (or last) recording: mixed 16 kHz mono PCM blocks, and Opus
    // records (2-byte big-endian length and one 40 ms packet) as the host sent them.
    BlockStream* pcmStream() const { return pcm_; }
    BlockStream* opusStream() const { return opus_; }
    RecordErrorNotifier* errors() { return &errors_; }
    // The first write failure the host reported for the current (or last) recording. The host
    // reports it before its answer to the stop, so a stop's result action can read it.
    const std::optional<HostRecordError>& writeFailure() const { return writeFailure_; }

private:
    AudioService();
    void initStreamControllers();
    void closeStreams();

    QPointer<BlockStream> pcm_;
    QPointer<BlockStream> opus_;
    RecordErrorNotifier errors_;
    std::optional<HostRecordError> writeFailure_;
    QFuture<void> startSent_;  // finished once the latest start was asked of the host
};

}  // namespace app
