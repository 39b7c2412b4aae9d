#include "recording_save.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "database_util.h"
#include "log_util.h"
#include "models/cbb/ast_segment_util.h"
#include "off_loop.h"
#include "project_file_util.h"

namespace app {
namespace {

using Outcome = RecordingSaveOutcome;
using StagedDocument = RecordingSave::StagedDocument;

// Written and flushed under a temporary name beside its place, on a worker of its own.
QFuture<StagedDocument> stage(StagedDocument document, QList<Segment> segments) {
    return runOffTheEventLoop<StagedDocument>(
        QStringLiteral("recording save"), [document, segments = std::move(segments)]() mutable {
            document.staged = FileUtil::stageBytes(document.path, Segment::encodeDocument(segments), &document.error);
            return document;
        });
}

// The journals, the transcripts' stand-ins until the save is complete, on the disk: a cut
// between a document's rename and its folder's flush may take back the rename.
QFuture<void> flushJournals(const QStringList& journals) {
    return runOffTheEventLoop<bool>(QStringLiteral("recording save"),
                                    [journals] {
                                        for (const QString& journal : journals)
                                            if (QFileInfo::exists(journal)) FileUtil::syncFile(journal);
                                        return true;
                                    })
        .then(QtFuture::Launch::Sync, [](bool) {});
}

// The staged documents renamed into place, then their folders flushed: off the event loop.
QList<StagedDocument> place(QList<StagedDocument> documents) {
    QStringList folders;
    for (StagedDocument& d : documents) {
        if (!d.staged) continue;
        QString reason;
        if (!FileUtil::placeStagedFile(*d.staged, &reason)) {
            d.error = "writing " + d.path + ": " + reason;
            continue;
        }
        if (!folders.contains(FileUtil::folderOf(d.staged->target))) folders << FileUtil::folderOf(d.staged->target);
    }
    for (const QString& folder : folders) {
        QString error;
        if (FileUtil::syncFolder(folder, &error)) continue;
        // The documents are whole and in place: a folder that cannot be flushed is only told.
        for (StagedDocument& d : documents)
            if (d.staged && FileUtil::folderOf(d.staged->target) == folder)
                d.folderWarning = "cannot flush the folder " + folder + " (" + error + ")";
    }
    return documents;
}

void discard(const QList<StagedDocument>& documents) {
    for (const StagedDocument& d : documents)
        if (d.staged) FileUtil::discardStagedFile(*d.staged);
}

}  // namespace

std::shared_ptr<RecordingSave> RecordingSave::begin(RecordingSaveInput input) {
    std::shared_ptr<RecordingSave> save(new RecordingSave);
    const ProjectInfo& p = input.project;
    const QString original = QStringLiteral("ast_original"), translation = QStringLiteral("ast_translation");
    save->journals_ = {ProjectFileUtil::getJournalPath(p, original), ProjectFileUtil::getJournalPath(p, translation)};
    QList<StagedDocument> documents;
    QList<QFuture<StagedDocument>> staging;
    auto document = [&](const QString& jsonType, const QList<Segment>& segments, const QString& journal) {
        const QString path = ProjectFileUtil::getJsonAbsolutePath(p, jsonType);
        FileUtil::createDir(QFileInfo(path).absolutePath());
        documents << StagedDocument{jsonType, path, journal, std::nullopt, {}, {}};
        staging << stage(documents.last(), segments);
    };
    document(original, input.segments, save->journals_[0]);
    if (input.translation) document(translation, *input.translation, save->journals_[1]);
    QFuture<void> journals = flushJournals(save->journals_);
    save->staged_ = QtFuture::whenAll(staging.begin(), staging.end())
                        .then(QtFuture::Launch::Sync,
                              [journals, documents](const QList<QFuture<StagedDocument>>& done) mutable {
                                  // A worker that ended early (the program ending) wrote nothing.
                                  for (qsizetype i = 0; i < documents.size(); ++i)
                                      if (done.value(i).resultCount() > 0)
                                          documents[i] = done[i].result();
                                      else
                                          documents[i].error = QStringLiteral("not written");
                                  // Ready once the journals are flushed too.
                                  return journals.then(QtFuture::Launch::Sync, [documents] { return documents; });
                              })
                        .unwrap();
    save->input_ = std::move(input);
    return save;
}

QFuture<Outcome> RecordingSave::finish(bool hostStopped, int64_t duration,
                                       const std::optional<HostRecordError>& writeFailure) {
    writeFailure_ = writeFailure;
    diskFull_ = writeFailure && writeFailure->diskFull();
    auto self = shared_from_this();
    return staged_
        .then(QtFuture::Launch::Sync,
              [self, hostStopped, duration](const QList<StagedDocument>& documents) -> QFuture<Outcome> {
                  ProjectInfo& p = self->input_.project;
                  if (!hostStopped) {
                      discard(documents);
                      return QtFuture::makeReadyFuture(Outcome{Outcome::Kind::NotStopped, p, false});
                  }
                  p.summary = self->input_.enableTrans ? AstSegmentUtil::summaryOf(self->input_.segments)
                                                       : QStringLiteral("暂无转写");
                  p.transProgress = 0;
                  p.duration = duration;  // before the file records, so each carries the recording's length
                  // Each file row stores the project as it stands, so "complete" waits for the last
                  // step: a save cut short anywhere before it leaves an incomplete project that the
                  // next start finishes. The journals are the transcript's stand-ins until then.
                  try {
                      ProjectFileUtil::initWavAudioFile(p, duration);
                      ProjectFileUtil::initOpusAudioFile(p, duration);
                  } catch (const std::exception& e) {
                      discard(documents);
                      return QtFuture::makeReadyFuture(self->kept(QString::fromUtf8(e.what())));
                  }
                  return runOffTheEventLoop<QList<StagedDocument>>(QStringLiteral("recording save"),
                                                                   [documents] { return place(documents); })
                      .then(QtFuture::Launch::Sync,
                            [self](const QList<StagedDocument>& placed) { return self->recordDocuments(placed); })
                      .unwrap();
              })
        .unwrap();
}

QFuture<Outcome> RecordingSave::recordDocuments(const QList<StagedDocument>& documents) {
    const QString& tag = input_.tag;
    ProjectInfo& p = input_.project;
    bool documentsWritten = true;
    try {
        for (const StagedDocument& d : documents) {
            if (!d.folderWarning.isEmpty()) LogUtil::warning(tag, d.folderWarning);
            if (d.error.isEmpty()) {
                ProjectFileUtil::initExistingJsonFile(p, d.jsonType);
                continue;
            }
            const QString reason = "cannot write " + d.path + ": " + d.error;
            LogUtil::error(
                tag,
                QStringLiteral("initJsonFileByJsonTypeAndStruct error! projectId: %1, e: %2").arg(p.id).arg(reason));
            // The rows after it are still stored; the next start writes the document from its
            // journal. Without a journal and without a failure of the host's writes the save
            // ends here.
            if (!QFileInfo::exists(d.journal) && !writeFailure_)
                throw std::runtime_error(("initJsonFileByJsonTypeAndStruct error: " + reason).toStdString());
            LogUtil::error(tag, QStringLiteral("transcript not saved: ") + reason);
            diskFull_ = diskFull_ || FileUtil::isDiskFull(reason);
            documentsWritten = false;
        }
        // An incomplete project keeps the name its files and journals carry, so the next start
        // finds them.
        if (!documentsWritten) {
            DatabaseUtil::updateProject(p);
            return QtFuture::makeReadyFuture(Outcome{Outcome::Kind::Kept, p, diskFull_});
        }
        p.complete = true;
        if (!input_.newName.isEmpty()) p.fileName = input_.newName;  // the files keep their names
        // The journals go once this commit is on the disk: a power cut must not leave the project
        // without them and without it.
        QList<FileChange> journals;
        for (const QString& journal : std::as_const(journals_)) journals << FileChange::remove(journal);
        CommittedEdit edit = DatabaseUtil::commitThenChangeFiles([&] {
            DatabaseUtil::updateProject(p);
            return journals;
        });
        return edit.durable.then(QtFuture::Launch::Sync, [tag, saved = p](const std::optional<QString>& flushFailure) {
            if (flushFailure)
                LogUtil::error(tag, "the save's commit could not be flushed to the disk (" + *flushFailure +
                                        "): the journals stay until a power cut can no "
                                        "longer take it back");
            return Outcome{Outcome::Kind::Saved, saved, false};
        });
    } catch (const std::exception& e) {
        return QtFuture::makeReadyFuture(kept(QString::fromUtf8(e.what())));
    }
}

Outcome RecordingSave::kept(const QString& reason) {
    LogUtil::error(input_.tag, QStringLiteral("save error: ") + reason);
    diskFull_ = diskFull_ || FileUtil::isDiskFull(reason);
    return {Outcome::Kind::Kept, input_.project, diskFull_};
}

}  // namespace app
