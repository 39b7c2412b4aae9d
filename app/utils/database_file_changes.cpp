// The gateway's edits that files follow: a commit with the record of its file changes, the flush
// of the commit, then the changes (DatabaseUtil::commitThenChangeFiles), and the deletions and
// renames of projects that are made of them.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <algorithm>
#include <memory>

#include "database_store.h"
#include "database_util.h"
#include "file_util.h"
#include "log_util.h"
#include "store/database_schema.h"

namespace app {
namespace {

using database_store::DatabaseStore;
using database_store::store;
using database_store::storeOfGeneration;
using database_store::WriteTransaction;

const QString kFileChangesTag = QStringLiteral("DatabaseUtil");

// What the disk work of an edit needs, as plain values.
struct FileChangeJob {
    QString database;  // the database file; its write-ahead log beside it
    QString root;      // the project root
    QList<FileChange> changes;
    QList<bool> namedByARow;
    QList<int64_t> ids;
};

// Every commit so far on the disk: with WAL, a commit is the frames it appended to the log, so
// the log's flush puts it, and every one before it, there (the file itself when the log is off).
std::optional<QString> flushCommitsOf(const QString& database) {
    const QString log = database + QStringLiteral("-wal");
    QString error;
    if (FileUtil::syncFile(FileUtil::pathExists(log) ? log : database, &error)) return std::nullopt;
    return error;
}

// Off the event loop: the flush, then the changes in order, then the flush of their folders.
// `flushed` hears of the flush before the changes begin.
FileChangesOutcome runFileChangeJob(const FileChangeJob& job,
                                    const std::function<void(const std::optional<QString>&)>& flushed) {
    FileChangesOutcome outcome;
    outcome.changes = job.changes;
    outcome.recordedIds = job.ids;
    outcome.flushFailure = flushCommitsOf(job.database);
    if (flushed) flushed(outcome.flushFailure);
    if (outcome.flushFailure) return outcome;
    QStringList folders;
    for (qsizetype i = 0; i < job.changes.size(); ++i) {
        const FileChange& change = job.changes[i];
        const FileChange::Outcome result =
            job.namedByARow[i] ? FileChange::Outcome{FileChange::Result::Refused, {}} : change.apply(job.root);
        if (result.result == FileChange::Result::Done) {
            // A folder that moved is flushed where it went, with the changes made inside it.
            if (change.kind == FileChange::Kind::Move)
                for (QString& folder : folders)
                    if (folder == change.path || folder.startsWith(change.path + '/'))
                        folder = change.target + folder.mid(change.path.size());
            for (const QString& folder : change.folders())
                if (!folders.contains(folder)) folders << folder;
        }
        outcome.outcomes << result;
    }
    for (const QString& folder : folders) {
        QString error;
        if (!FileUtil::syncFolder(folder, &error))
            outcome.folderFailures << "cannot flush the folder " + folder + " (" + error + ")";
    }
    return outcome;
}

// On the event loop: the outcome logged, and the records of the changes made forgotten. While a
// change or its folder's flush failed the records stay, for the next start to try again.
FileChangesOutcome settle(uint64_t generation, const FileChangesOutcome& outcome) {
    if (outcome.flushFailure)
        LogUtil::error(kFileChangesTag, "the commit could not be flushed to the disk (" + *outcome.flushFailure +
                                            "): its file changes wait for the next start");
    for (const QString& failure : outcome.folderFailures) LogUtil::error(kFileChangesTag, failure);
    QList<int64_t> made;
    for (qsizetype i = 0; i < outcome.outcomes.size(); ++i) {
        const FileChange& change = outcome.changes[i];
        const FileChange::Outcome& result = outcome.outcomes[i];
        switch (result.result) {
        case FileChange::Result::Failed:
            LogUtil::error(kFileChangesTag, "file change failed: " + result.error);
            continue;
        case FileChange::Result::Refused:
            LogUtil::warning(kFileChangesTag, "file change left alone (outside the project root, or a row names it): " +
                                                  change.describe());
            break;
        case FileChange::Result::Blocked:
            LogUtil::warning(kFileChangesTag, "file change left alone (its target exists): " + change.describe());
            break;
        default: break;
        }
        made << outcome.recordedIds.value(i);
    }
    DatabaseStore* open = storeOfGeneration(generation);
    if (!open || !outcome.folderFailures.isEmpty() || made.isEmpty()) return outcome;
    try {
        WriteTransaction transaction;
        PendingFileChanges::forget(open->db, made);
        transaction.commit();
    } catch (const std::exception& e) {
        // Carried out again, to no effect, at the next start.
        LogUtil::warning(kFileChangesTag, QStringLiteral("file changes not forgotten: ") + e.what());
    }
    return outcome;
}

FileChangeJob jobFor(DatabaseStore& s, QList<FileChange> changes, QList<int64_t> ids) {
    FileChangeJob job{s.file, FileUtil::getRealPath(), std::move(changes), {}, std::move(ids)};
    for (const FileChange& change : job.changes) job.namedByARow << PendingFileChanges::namedByARow(s.db, change.path);
    return job;
}

// Commits the edit with the record of its changes; throws, with nothing stored, when it fails.
FileChangeJob commitEdit(const std::function<QList<FileChange>()>& edit) {
    DatabaseStore& s = store();
    WriteTransaction transaction;
    QList<FileChange> changes = edit();
    QList<int64_t> ids = PendingFileChanges::record(s.db, changes);
    FileChangeJob job = jobFor(s, std::move(changes), std::move(ids));
    transaction.commit();
    return job;
}

template <typename T> QFuture<T> ready(T value) { return QtFuture::makeReadyFuture(std::move(value)); }

}  // namespace

bool FileChangesOutcome::succeeded() const {
    if (flushFailure || outcomes.size() != changes.size()) return false;
    return std::all_of(outcomes.begin(), outcomes.end(), [](const FileChange::Outcome& o) { return o.succeeded(); });
}

QString FileChangesOutcome::failure() const {
    if (flushFailure) return "the commit could not be flushed: " + *flushFailure;
    for (qsizetype i = 0; i < outcomes.size(); ++i) {
        if (outcomes[i].succeeded()) continue;
        if (!outcomes[i].error.isEmpty()) return outcomes[i].error;
        return changes[i].describe() +
               (outcomes[i].result == FileChange::Result::Nothing ? ": nothing there" : ": left alone");
    }
    return {};
}

CommittedEdit DatabaseUtil::commitThenChangeFiles(const std::function<QList<FileChange>()>& edit) {
    DatabaseStore& s = store();
    const FileChangeJob job = commitEdit(edit);
    const uint64_t generation = s.generation;
    auto durable = std::make_shared<QPromise<std::optional<QString>>>();
    durable->start();
    QFuture<std::optional<QString>> onDisk = durable->future();
    QFuture<FileChangesOutcome> done =
        s.diskWork
            ->run<FileChangesOutcome>([job, durable] {
                return runFileChangeJob(
                    job, [durable](const std::optional<QString>& failure) { SerialWorker::deliver(durable, failure); });
            })
            .then(QtFuture::Launch::Sync,
                  [generation](const FileChangesOutcome& outcome) { return settle(generation, outcome); });
    return {onDisk, done};
}

FileChangesOutcome DatabaseUtil::commitThenChangeFilesNow(const std::function<QList<FileChange>()>& edit) {
    const uint64_t generation = store().generation;
    return settle(generation, runFileChangeJob(commitEdit(edit), {}));
}

QFuture<std::optional<QString>> DatabaseUtil::flushCommits() {
    DatabaseStore& s = store();
    const QString database = s.file;
    return s.diskWork->run<std::optional<QString>>([database] { return flushCommitsOf(database); });
}

QFuture<FileChangesOutcome> DatabaseUtil::finishPendingFileChanges() {
    DatabaseStore& s = store();
    QList<FileChange> changes;
    QList<int64_t> ids;
    for (const PendingFileChanges::Recorded& r : PendingFileChanges::all(s.db)) {
        changes << r.change;
        ids << r.id;
    }
    if (changes.isEmpty()) return ready(FileChangesOutcome{});
    LogUtil::info(kFileChangesTag, QStringLiteral("carrying out %1 file changes left by a cut").arg(changes.size()));
    const FileChangeJob job = jobFor(s, std::move(changes), std::move(ids));
    const uint64_t generation = s.generation;
    return s.diskWork->run<FileChangesOutcome>([job] { return runFileChangeJob(job, {}); })
        .then(QtFuture::Launch::Sync,
              [generation](const FileChangesOutcome& outcome) { return settle(generation, outcome); });
}

QFuture<bool> DatabaseUtil::deleteProject(int64_t projectId) {
    CommittedEdit edit = commitThenChangeFiles([projectId]() -> QList<FileChange> {
        std::optional<ProjectInfo> project = findProjectById(projectId);
        if (!project) return {};
        removeByProjectInfoId(projectId);
        auto s = store().db.prepare("DELETE FROM \"ProjectInfo\" WHERE \"id\" = ?");
        s.bind(1, projectId).run();
        if (project->path.isEmpty()) return {};
        return {FileChange::remove(project->path)};
    });
    return edit.done.then(QtFuture::Launch::Sync, [](const FileChangesOutcome&) { return true; });
}

namespace {

// A rename as its rows and files will stand, found before anything changes.
struct RenamePlan {
    ProjectInfo project;  // renamed
    QList<FileInfo> rows;
    QList<FileInfo> rowsBefore;  // as stored before
    QList<FileChange> changes;
};

// The old folder's extension of a file name: the last "." and what follows, or nothing.
QString extensionOf(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf('.');
    return dot >= 0 ? fileName.mid(dot) : QString();
}

// Throws FileSystemError for a folder or file that is missing or taken, std::runtime_error for a
// document row without a JSON type. Nothing when the new folder is the old one or exists.
std::optional<RenamePlan> planRename(const ProjectInfo& project, const QString& newFileName,
                                     const QString& folderName) {
    const QString oldFolder = project.path;
    const QString newFolder = FileUtil::replaceLastDirName(oldFolder, folderName);
    if (QDir::cleanPath(newFolder) == QDir::cleanPath(oldFolder) || FileUtil::pathExists(newFolder))
        return std::nullopt;
    if (!FileUtil::isInsideFolder(oldFolder, FileUtil::getRealPath())) {
        LogUtil::warning(kFileChangesTag, "rename refused: the folder is outside the project root: " + oldFolder);
        return std::nullopt;
    }
    RenamePlan plan;
    plan.changes << FileChange::move(oldFolder, newFolder);
    QStringList taken;
    for (FileInfo row : DatabaseUtil::findLinkedFiles(project.id)) {
        QString base = folderName;
        if (row.fileType == QStringLiteral("json")) {
            if (!row.jsonType || row.jsonType->isEmpty())
                throw std::runtime_error(
                    QStringLiteral("file row %1 is a document without a jsonType").arg(row.id).toStdString());
            base += "_" + *row.jsonType;
        }
        const QString name = base + extensionOf(row.fileName);
        // A missing or taken file is named where the moves would have found it.
        if (!QFileInfo(QDir(oldFolder).filePath(row.fileName)).isFile())
            throw FileSystemError(QStringLiteral("文件不存在"), QDir(newFolder).filePath(row.fileName));
        if (name != row.fileName && (taken.contains(name) || FileUtil::pathExists(QDir(oldFolder).filePath(name))))
            throw FileSystemError(QStringLiteral("同名文件已存在"), QDir(newFolder).filePath(name));
        taken << name;
        if (name != row.fileName)
            plan.changes << FileChange::move(QDir(newFolder).filePath(row.fileName), QDir(newFolder).filePath(name));
        plan.rowsBefore << row;
        row.updateTime = Timestamp::now();
        row.fileName = name;
        row.filePath = QDir(newFolder).filePath(name);
        plan.rows << row;
    }
    plan.project = project;
    plan.project.updateTime = Timestamp::now();
    plan.project.fileName = newFileName;
    plan.project.path = newFolder;
    return plan;
}

using RenameResult = std::optional<ProjectInfo>;

// Puts the rows back as they were before the rename and the files after them: what the rename
// changed is written back, and each move made is made the other way.
QFuture<RenameResult> undoRename(RenamePlan plan, const ProjectInfo& before, const FileChangesOutcome& forward) {
    const QList<FileInfo>& rowsBefore = plan.rowsBefore;
    QList<FileChange> back;
    for (auto it = plan.changes.rbegin(); it != plan.changes.rend(); ++it)
        back << FileChange::move(it->target, it->path);
    try {
        CommittedEdit undo = DatabaseUtil::commitThenChangeFiles([&]() -> QList<FileChange> {
            for (qsizetype i = 0; i < plan.rows.size(); ++i) {
                plan.rows[i].updateTime = rowsBefore[i].updateTime;
                plan.rows[i].fileName = rowsBefore[i].fileName;
                plan.rows[i].filePath = rowsBefore[i].filePath;
                DatabaseSchema::files().store(store().db, plan.rows[i]);
            }
            plan.project.updateTime = before.updateTime;
            plan.project.fileName = before.fileName;
            plan.project.path = before.path;
            DatabaseSchema::projects().store(store().db, plan.project);
            // The forward changes that were not made must not be made at the next start.
            PendingFileChanges::forget(store().db, forward.recordedIds);
            return back;
        });
        return undo.done.then(QtFuture::Launch::Sync, [](const FileChangesOutcome& outcome) {
            // A move back finds nothing to move where the forward one never happened.
            const bool stuck =
                outcome.flushFailure ||
                std::any_of(outcome.outcomes.begin(), outcome.outcomes.end(), [](const auto& o) {
                    return o.result == FileChange::Result::Failed || o.result == FileChange::Result::Blocked;
                });
            if (stuck) LogUtil::error(kFileChangesTag, "rename undo failed: " + outcome.failure());
            return RenameResult();
        });
    } catch (const std::exception& e) {
        LogUtil::error(kFileChangesTag, QStringLiteral("rename undo failed: ") + e.what());
        return ready(RenameResult());
    }
}

}  // namespace

QFuture<std::optional<ProjectInfo>> DatabaseUtil::renameFileName(const ProjectInfo& project,
                                                                 const QString& newFileName) {
    const QString folderName = FileUtil::sanitizeFileName(newFileName);
    if (folderName.isEmpty() || folderName == QStringLiteral(".") || folderName == QStringLiteral("..")) {
        LogUtil::info(kFileChangesTag, "rename refused: \"" + newFileName + "\" gives no usable folder name");
        return ready(RenameResult());
    }
    std::optional<RenamePlan> plan;
    CommittedEdit edit;
    try {
        plan = planRename(project, newFileName, folderName);
        if (!plan) return ready(RenameResult());
        edit = commitThenChangeFiles([&]() -> QList<FileChange> {
            for (FileInfo& row : plan->rows) DatabaseSchema::files().store(store().db, row);
            if (!DatabaseSchema::projects().store(store().db, plan->project))
                throw std::runtime_error("the project no longer exists");
            return plan->changes;
        });
    } catch (const FileSystemError& e) {
        LogUtil::info(kFileChangesTag, "File operateion error: " + e.message());
        return ready(RenameResult());
    } catch (const std::exception& e) {
        LogUtil::info(kFileChangesTag, " Exception: " + QString::fromUtf8(e.what()));
        return ready(RenameResult());
    }
    return edit.done
        .then(QtFuture::Launch::Sync,
              [plan = *plan, before = project](const FileChangesOutcome& outcome) {
                  if (outcome.succeeded()) {
                      ProjectInfo renamed = plan.project;
                      renamed.files = plan.rows;
                      return ready(RenameResult(renamed));
                  }
                  LogUtil::info(kFileChangesTag, "File operateion error: " + outcome.failure());
                  return undoRename(plan, before, outcome);
              })
        .unwrap();
}

}  // namespace app
