#pragma once
// The save of a recording, from the moment its capture ends: the one order of its disk work, so
// that a recording screen only starts it and reads its outcome.
//   1. begin(), while the host stops: each transcript document is written beside the project
//      under a temporary name and flushed, on a worker of its own, side by side with the host's
//      flushes of the WAV and Opus files and with the journals' flush.
//   2. finish(), with the host's answer: the audio rows; the documents renamed into place and
//      their folder flushed (off the event loop); their rows; then "complete" committed with the
//      removal of the journals (DatabaseUtil::commitThenChangeFiles): the outcome is given once
//      that commit is on the disk, and the journals go after it.
// A failure while the files or rows are written keeps the project incomplete with its audio and
// journals, and the next start finishes it (ProjectRecovery). A host that did not stop gets no
// document: the staged ones are removed.
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "file_util.h"
#include "models/project_info.h"
#include "models/struct/segment.h"
#include "native_audio_util.h"

namespace app {

struct RecordingSaveInput {
    QString tag;  // of the recording screen's log
    ProjectInfo project;
    QList<Segment> segments;
    std::optional<QList<Segment>> translation;  // a translation recording's
    bool enableTrans = false;
    QString newName;  // the display name the saved project takes, if any (its files keep theirs)
};

struct RecordingSaveOutcome {
    enum class Kind {
        NotStopped,  // the host did not stop: nothing was written
        Kept,        // saved as far as it went: the project stays incomplete for the next start
        Saved,       // complete, and the commit that says so is on the disk (or its flush failed)
    };
    Kind kind = Kind::NotStopped;
    ProjectInfo project;    // as saved
    bool diskFull = false;  // a failure of a kept save said the disk is full
};

class RecordingSave : public std::enable_shared_from_this<RecordingSave> {
public:
    // One transcript document of the save.
    struct StagedDocument {
        QString jsonType;
        QString path;
        QString journal;  // its stand-in until the save is complete
        std::optional<FileUtil::StagedFile> staged;
        QString error;          // why it could not be written
        QString folderWarning;  // its folder could not be flushed
    };

    static std::shared_ptr<RecordingSave> begin(RecordingSaveInput input);
    // The host's answer: whether it stopped, the recording's length, and a failure of its writes.
    // Finishes on the event loop.
    QFuture<RecordingSaveOutcome> finish(bool hostStopped, int64_t duration,
                                         const std::optional<HostRecordError>& writeFailure);

private:
    RecordingSave() = default;
    QFuture<RecordingSaveOutcome> recordDocuments(const QList<StagedDocument>& documents);
    RecordingSaveOutcome kept(const QString& reason);

    RecordingSaveInput input_;
    QStringList journals_;
    QFuture<QList<StagedDocument>> staged_;
    std::optional<HostRecordError> writeFailure_;
    bool diskFull_ = false;
};

}  // namespace app
