#pragma once
// The one gateway to the local database: projects, their file rows and the transcription queue.
// One connection, used on the event loop only, committing at synchronous = NORMAL; its commits
// reach the disk with the next checkpoint, which a thread of the store makes
// (store/wal_checkpointer.h), as it makes every other flush of the log. Row operations have
// finished when they return. An edit that moves or removes files commits first, with a record of
// those changes, has the commit flushed to the disk off the event loop, and only then changes the
// files (commitThenChangeFiles): a cut at any moment leaves rows and files that agree once the next
// start has carried out what is still recorded (finishPendingFileChanges).
// Failures of the engine throw DatabaseError (an SqliteError); only renameFileName catches.
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "models/file_info.h"
#include "models/project_info.h"
#include "models/trans_task.h"
#include "store/file_change.h"
#include "store/sqlite.h"

namespace app {

using DatabaseError = SqliteError;

// The transfer state that the recorder link writes; a field left empty keeps its stored value.
struct ProjectTransferAttributes {
    std::optional<int64_t> transferPercent;
    std::optional<int64_t> transferProgress;
    std::optional<int64_t> transferSpeedBps;
};

// What the file changes of an edit came to.
struct FileChangesOutcome {
    QList<FileChange> changes;
    // One per change, in order; none when the commit could not be flushed.
    QList<FileChange::Outcome> outcomes;
    // Why the commit could not be flushed to the disk: the files were left as they were, and their
    // changes wait, recorded, for the next start.
    std::optional<QString> flushFailure;
    // Folders whose entries could not be flushed after their changes: the records stay.
    QStringList folderFailures;
    QList<int64_t> recordedIds;  // the changes' records
    // Flushed, and every change made now or found made.
    bool succeeded() const;
    // Why not, for the log: the flush's failure or the first change that did not succeed.
    QString failure() const;
};

// An edit committed with the file changes it stands for.
struct CommittedEdit {
    // Finishes on the event loop once the commit, and every one before it, is on the disk: with
    // nothing, or why the flush failed.
    QFuture<std::optional<QString>> durable;
    // Then once the changes are made, their folders flushed and their records forgotten.
    QFuture<FileChangesOutcome> done;
};

// Follows one project row: `projectChanged` with the row read afresh, first in the next step of
// the event loop and then after every committed change to the row; `ended` once a change finds
// the row gone, after which nothing more is delivered. Deleting the watch stops it.
class ProjectWatch : public QObject {
    Q_OBJECT
public:
    explicit ProjectWatch(int64_t projectId);
    ~ProjectWatch() override;
    int64_t projectId() const { return projectId_; }
    bool isEnded() const { return ended_; }
    // Reads the row and delivers it; a later read that finds no row ends the watch.
    void refresh(bool initial);

signals:
    void projectChanged(const app::ProjectInfo& project);
    void ended();

private:
    int64_t projectId_;
    bool ended_ = false;
};

class DatabaseUtil {
public:
    // Projects per page of the project list.
    static constexpr int kPageSize = 20;

    // Opens the database in the "database" folder under the preference "supportPath"; the reason of
    // a failure, or nothing. A second call fails while the database is open.
    static std::optional<QString> initDatabase();
    // The same in the given folder.
    static std::optional<QString> initDatabase(const QString& folder);
    // Why the last opening failed: the database file, SQLite's result code (0 when SQLite was not
    // reached, such as a folder that cannot be made) and the reason. Nothing after a success.
    struct OpenFailure {
        QString file;
        int sqliteCode = 0;
        QString reason;
    };
    static std::optional<OpenFailure> lastOpenFailure();
    static bool isOpen();
    // Finishes on the event loop once the store takes commits without flushing anything on the
    // event loop: the write-ahead log has its header, written off it. A commit before then waits.
    static QFuture<void> whenReady();
    // Tests and benchmarks only: close the database so it can be opened again.
    static void closeForTest();

    // Stamps createTime, updateTime and lastOpenTime and stores the new project, assigning its id.
    static void insertProject(ProjectInfo& project);
    // Stamps updateTime and writes the fields the caller changed since reading the project.
    // A project whose row was deleted stays deleted.
    static void updateProject(ProjectInfo& project);

    // The one order for an edit that files follow. `edit` changes rows inside a write
    // transaction (a write operation it calls joins it) and gives the file changes that stand for
    // them; they are recorded in the same commit. Then, off the event loop and one edit after
    // another: the commit is flushed to the disk, the changes are made in order (FileChange: a move
    // only from a source that exists to a target that does not, a removal only of what exists,
    // never a path that a row names or one outside the project root), their folders are flushed,
    // and back on the event loop their records are forgotten; a change the system refused stays
    // recorded for the next start. Throws DatabaseError, with nothing stored and no file touched,
    // when `edit` throws or the commit fails.
    static CommittedEdit commitThenChangeFiles(const std::function<QList<FileChange>()>& edit);
    // The same, finished when it returns: the flushes and changes run on the calling thread. Only
    // for callers that may wait for the disk (the foreground recovery of tests and tools).
    static FileChangesOutcome commitThenChangeFilesNow(const std::function<QList<FileChange>()>& edit);
    // Finishes on the event loop once every commit so far is on the disk, after the file changes
    // given before: for a row that files are written under next (a new recording's project).
    static QFuture<std::optional<QString>> flushCommits();
    // The start, before anything lists or reads projects: carries out the changes that a cut left
    // recorded, as commitThenChangeFiles would have, after flushing what the database holds.
    static QFuture<FileChangesOutcome> finishPendingFileChanges();
    // Stamps lastOpenTime (not updateTime) and writes the changed fields.
    static void updateLatestOpenTimeProject(ProjectInfo& project);
    // Writes only the given transfer fields; a missing project changes nothing. No time is stamped.
    static void updateProjectAttributes(int64_t projectId, const ProjectTransferAttributes& attributes);
    // Adds the row to the project (a "mono_wav" row grows its size), links it and stores both.
    static void insertFileInfo(ProjectInfo& project, FileInfo& file);
    // Stamps updateTime and writes the row's changed fields.
    static void updateFile(FileInfo& file);

    static std::optional<ProjectInfo> findProjectById(int64_t projectId);
    // Every project being copied to a recorder (transferProgress 1), of any user.
    static QList<ProjectInfo> findProjectsByTransferProgress();
    static QList<FileInfo> findByProjectInfoId(int64_t projectId);
    // Every project whose recording never completed, of any user, oldest first.
    static QList<ProjectInfo> findIncompleteProjects();
    // The rows whose project link points at the project (ProjectInfo::getFilesList).
    static QList<FileInfo> findLinkedFiles(int64_t projectId);
    static std::unique_ptr<ProjectWatch> watchProjectById(int64_t projectId);

    // One page of the project list: not deleted, of `scene` unless it is "all", of the current user
    // when one is logged in, whose name holds `keyword` in any letter case; sorted by `timeSort`
    // ("createTime", "lastOpenTime", else updateTime); at most 20 from `offset`.
    static QList<ProjectInfo> searchProjects(const QString& keyword, bool isDesc, int64_t offset,
                                             const QString& timeSort, const QString& scene);
    // How many projects pass the listing's filters, the keyword also matching the summary.
    static int64_t getTotalProjectNum(const QString& keyword, const QString& scene);

    // Deletes the file rows of the project; runs inside the caller's transaction, if any.
    static int64_t removeByProjectInfoId(int64_t projectId);
    // Deletes the project's rows now, then (commitThenChangeFiles) its folder when that lies inside
    // the project root; finishes, always with true, once the folder is gone or left alone.
    static QFuture<bool> deleteProject(int64_t projectId);
    // Renames the project: display name `newFileName`, folder and files after its sanitised form,
    // the rows committed first (commitThenChangeFiles). Finishes with the renamed project, or with
    // nothing, and the rows and files as they were, when the name is unusable, the folder exists,
    // a file is missing or taken, or a step fails (a move that fails is moved back).
    static QFuture<std::optional<ProjectInfo>> renameFileName(const ProjectInfo& project, const QString& newFileName);

    // The pending task with the smallest order.
    static std::optional<TransTask> getNextTransTask();
    // The same among the tasks of one user.
    static std::optional<TransTask> getNextTransTask(const QString& userId);
    // Tasks left "processing" (by a run that ended with the process) become "pending"; how many.
    static int64_t resetProcessingTransTasks();
    static void updateTransTaskStatus(int64_t taskId, const QString& status);
    static void removeTransTask(int64_t taskId);
};

}  // namespace app
