#pragma once
// The one gateway to the local database: projects, their file rows and the transcription queue.
// One connection, used on the event loop only; every operation has finished when it returns.
// Failures of the engine throw DatabaseError (an SqliteError); only renameFileName catches.
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "models/file_info.h"
#include "models/project_info.h"
#include "models/trans_task.h"
#include "store/sqlite.h"

namespace app {

using DatabaseError = SqliteError;

// The transfer state that the recorder link writes; a field left empty keeps its stored value.
struct ProjectTransferAttributes {
    std::optional<int64_t> transferPercent;
    std::optional<int64_t> transferProgress;
    std::optional<int64_t> transferSpeedBps;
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
    // Tests and benchmarks only: close the database so it can be opened again.
    static void closeForTest();

    // Stamps createTime, updateTime and lastOpenTime and stores the new project, assigning its id.
    static void insertProject(ProjectInfo& project);
    // Stamps updateTime and writes the fields the caller changed since reading the project.
    // A project whose row was deleted stays deleted.
    static void updateProject(ProjectInfo& project);
    // The same, and the commit is on the disk when it returns; the other writes reach it at the
    // next checkpoint, so a power cut can take back the last ones. For a write after which files
    // that stand in for it are removed.
    static void updateProjectDurably(ProjectInfo& project);
    // The same for the event loop's sake: the change is committed now (or throws), and the
    // commit is flushed to the disk on a worker; the future finishes on the event loop once it is
    // there, with nothing, or with why the flush failed (the commit may then not outlive a
    // power cut).
    static QFuture<std::optional<QString>> updateProjectDurablyOffTheEventLoop(ProjectInfo& project);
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
    // Deletes the project's rows, then its folder when that lies inside the project root.
    // Always true.
    static bool deleteProject(int64_t projectId);
    // Renames the project: display name `newFileName`, folder and files after its sanitised form.
    // False, with nothing changed, when the name is unusable, the folder exists or a step fails.
    static bool renameFileName(ProjectInfo& project, const QString& newFileName);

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
