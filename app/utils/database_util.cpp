#include "database_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <cstring>
#include <map>
#include <set>

#include "app_paths.h"
#include "file_util.h"
#include "log_util.h"
#include "off_loop.h"
#include "preferences/pref.h"
#include "store/database_schema.h"
#include "store/project_queries.h"
#include "store/project_search_index.h"
#include "store/user_info.h"
#include "store/wal_checkpointer.h"

namespace app {
namespace {

const QString kDatabaseUtilTag = QStringLiteral("DatabaseUtil");

// How the event loop's connection commits: no flush at all. It never checkpoints (the
// checkpointer's connection does, with its own flushes of the log before and the file after), so
// all this leaves out is the flush of the log's header when a commit begins the log anew after a
// checkpoint emptied it; that flush would hold the event loop still on a slow disk. A commit that
// must outlive a power cut is flushed on its own (updateProjectDurably and its worker form).
constexpr const char* kEventLoopCommits = "PRAGMA synchronous = OFF";

struct DatabaseStore {
    ~DatabaseStore() {
        // The connection's close checkpoints what the log still holds: with its flushes.
        try {
            db.exec("PRAGMA synchronous = NORMAL");
        } catch (const SqliteError&) {
            // Never opened, or already failing: nothing to keep.
        }
    }
    SqliteDatabase db;
    QString file;
    std::unique_ptr<WalCheckpointer> checkpointer;  // declared after db: stops before db closes
    // Projects whose rows the running write transaction touched; their watches hear after commit.
    std::set<int64_t> changedProjects;
    // The list's filters and folded texts in memory; read on the first search or count.
    ProjectSearchIndex searchIndex;
};

std::unique_ptr<DatabaseStore>& openStore() {
    static std::unique_ptr<DatabaseStore> store;
    return store;
}

DatabaseStore& store() {
    auto& s = openStore();
    if (!s) throw DatabaseError("the database is not open");
    return *s;
}

SqliteDatabase& db() { return store().db; }

std::multimap<int64_t, ProjectWatch*>& watches() {
    // Never destroyed: a watch held by a controller that lives for the process (the project list's)
    // is deleted among the static destructors, possibly after this map's would have run.
    static auto* all = new std::multimap<int64_t, ProjectWatch*>;
    return *all;
}

void notifyWatches(const std::set<int64_t>& projectIds) {
    for (int64_t id : projectIds) {
        auto [first, last] = watches().equal_range(id);
        for (auto it = first; it != last; ++it) {
            QPointer<ProjectWatch> watch(it->second);
            QMetaObject::invokeMethod(
                watch.data(),
                [watch] {
                    if (watch) watch->refresh(false);
                },
                Qt::QueuedConnection);
        }
    }
}

// A write transaction that tells the watches about the projects it changed once it commits.
class WriteTransaction {
public:
    WriteTransaction() : store_(store()), transaction_(store_.db) { store_.changedProjects.clear(); }
    ~WriteTransaction() {
        if (!committed_) store_.changedProjects.clear();
    }
    void commit() {
        transaction_.commit();
        committed_ = true;
        store_.checkpointer->nudge();
        std::set<int64_t> changed;
        changed.swap(store_.changedProjects);
        notifyWatches(changed);
    }

private:
    DatabaseStore& store_;
    SqliteTransaction transaction_;
    bool committed_ = false;
};

// While it lives, each commit of the connection is on the disk when it returns. In WAL mode without
// synced commits a commit reaches the disk only with the next checkpoint (a power cut before
// it rolls the commit back); FULL adds one sync of the WAL file after each commit, which makes that
// commit and every one before it durable.
class SyncedCommits {
public:
    explicit SyncedCommits(SqliteDatabase& db) : db_(db) { db_.exec("PRAGMA synchronous = FULL"); }
    ~SyncedCommits() {
        try {
            db_.exec(kEventLoopCommits);
        } catch (const SqliteError& e) {
            // The connection stays with synced commits: slower, never less safe.
            LogUtil::warning(kDatabaseUtilTag, "cannot return to unsynced commits: " + QString::fromUtf8(e.what()));
        }
    }
    SyncedCommits(const SyncedCommits&) = delete;
    SyncedCommits& operator=(const SyncedCommits&) = delete;

private:
    SqliteDatabase& db_;
};

template <typename R> QList<R> toList(std::vector<R>&& rows) {
    QList<R> list;
    list.reserve(qsizetype(rows.size()));
    for (R& r : rows) list.append(std::move(r));
    return list;
}

QString currentUserId() { return UserInfo::instance().userId.value_or(QString()); }

// Recursive removal is limited to folders inside the project root, whatever a row says.
void removeProjectFolder(const QString& path) {
    if (!FileUtil::pathExists(path)) return;
    if (!FileUtil::isInsideFolder(path, FileUtil::getRealPath())) {
        LogUtil::warning(kDatabaseUtilTag, "not removing a folder outside the project root: " + path);
        return;
    }
    FileUtil::deleteDir(path);
}

}  // namespace

// ---- watch ----

ProjectWatch::ProjectWatch(int64_t projectId) : projectId_(projectId) { watches().emplace(projectId, this); }

ProjectWatch::~ProjectWatch() {
    auto [first, last] = watches().equal_range(projectId_);
    for (auto it = first; it != last; ++it)
        if (it->second == this) {
            watches().erase(it);
            break;
        }
}

void ProjectWatch::refresh(bool initial) {
    if (ended_) return;
    std::optional<ProjectInfo> project;
    try {
        project = DatabaseUtil::findProjectById(projectId_);
    } catch (const std::exception& e) {
        LogUtil::error(kDatabaseUtilTag, "watchProjectById error: " + QString::fromUtf8(e.what()));
    }
    if (project) {
        emit projectChanged(*project);
        return;
    }
    if (initial) return;  // nothing to deliver until the row exists
    ended_ = true;
    emit ended();
}

// ---- opening ----

std::optional<QString> DatabaseUtil::initDatabase() {
    std::optional<QString> support;
    try {
        support = PrefUtil::getString(QStringLiteral("supportPath"));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    if (!support || support->isEmpty()) return QStringLiteral("the preference supportPath is not set");
    return initDatabase(QDir(*support).filePath(QStringLiteral("database")));
}

namespace {
std::optional<DatabaseUtil::OpenFailure>& lastOpenFailureSlot() {
    static std::optional<DatabaseUtil::OpenFailure> failure;
    return failure;
}
}  // namespace

std::optional<DatabaseUtil::OpenFailure> DatabaseUtil::lastOpenFailure() { return lastOpenFailureSlot(); }

std::optional<QString> DatabaseUtil::initDatabase(const QString& folder) {
    if (openStore()) return QStringLiteral("the database is already open");
    LogUtil::info(kDatabaseUtilTag, "database path: " + folder);
    const QString file = QDir(folder).filePath(QStringLiteral("tallivox.db"));
    auto failed = [&file](int code, const QString& reason) -> std::optional<QString> {
        lastOpenFailureSlot() = OpenFailure{file, code, reason};
        return reason;
    };
    lastOpenFailureSlot().reset();
    if (!FileUtil::createDir(folder)) return failed(0, "cannot create the database folder " + folder);
    auto opened = std::make_unique<DatabaseStore>();
    try {
        // SQLite gives its journal files the database file's permissions: owner-only for all.
        AppPaths::makePrivateFile(file);
        opened->db.open(file);
        DatabaseSchema::apply(opened->db);
        opened->checkpointer = std::make_unique<WalCheckpointer>(file);
        opened->db.exec("PRAGMA wal_autocheckpoint = 0");
        opened->db.exec(kEventLoopCommits);
    } catch (const SqliteError& e) {
        // The file is left as it is, whatever is wrong with it.
        return failed(e.code(), "cannot open the database in " + folder + ": " + QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        return failed(0, "cannot open the database in " + folder + ": " + QString::fromUtf8(e.what()));
    }
    opened->file = file;
    DatabaseStore* raw = opened.get();
    opened->db.setUpdateHook([raw](const char* table, int64_t rowid) {
        if (std::strcmp(table, "ProjectInfo") != 0) return;
        raw->changedProjects.insert(rowid);
        raw->searchIndex.markChanged(rowid);
    });
    openStore() = std::move(opened);
    return std::nullopt;
}

bool DatabaseUtil::isOpen() { return bool(openStore()); }

void DatabaseUtil::closeForTest() { openStore().reset(); }

// ---- projects ----

void DatabaseUtil::insertProject(ProjectInfo& project) {
    project.createTime = Timestamp::now();
    project.updateTime = Timestamp::now();
    project.lastOpenTime = Timestamp::now();
    WriteTransaction transaction;
    DatabaseSchema::projects().store(db(), project);
    transaction.commit();
}

void DatabaseUtil::updateProject(ProjectInfo& project) {
    project.updateTime = Timestamp::now();
    WriteTransaction transaction;
    if (!DatabaseSchema::projects().store(db(), project))
        LogUtil::info(kDatabaseUtilTag, QStringLiteral("updateProject: project %1 no longer exists").arg(project.id));
    transaction.commit();
}

void DatabaseUtil::updateProjectDurably(ProjectInfo& project) {
    SyncedCommits synced(db());
    updateProject(project);
}

QFuture<std::optional<QString>> DatabaseUtil::updateProjectDurablyOffTheEventLoop(ProjectInfo& project) {
    updateProject(project);
    // With WAL, a commit is the frames it appended to the log: the log's flush puts it, and every
    // commit before it, on the disk, as SQLite's own synced commit would.
    const QString log = store().file + "-wal";
    return runOffTheEventLoop<std::optional<QString>>(QStringLiteral("database flush"),
                                                      [log]() -> std::optional<QString> {
                                                          QString error;
                                                          if (FileUtil::syncFile(log, &error)) return std::nullopt;
                                                          return error;
                                                      });
}

void DatabaseUtil::updateLatestOpenTimeProject(ProjectInfo& project) {
    project.lastOpenTime = Timestamp::now();
    WriteTransaction transaction;
    if (!DatabaseSchema::projects().store(db(), project))
        LogUtil::info(kDatabaseUtilTag,
                      QStringLiteral("updateLatestOpenTimeProject: project %1 no longer exists").arg(project.id));
    transaction.commit();
}

void DatabaseUtil::updateProjectAttributes(int64_t projectId, const ProjectTransferAttributes& attributes) {
    WriteTransaction transaction;
    auto s = db().prepare(
        "UPDATE \"ProjectInfo\" SET \"transferPercent\" = coalesce(?, \"transferPercent\"), "
        "\"transferProgress\" = coalesce(?, \"transferProgress\"), "
        "\"transferSpeedBps\" = coalesce(?, \"transferSpeedBps\") WHERE \"id\" = ?");
    s.bind(1, attributes.transferPercent).bind(2, attributes.transferProgress).bind(3, attributes.transferSpeedBps);
    s.bind(4, projectId).run();
    transaction.commit();
}

void DatabaseUtil::insertFileInfo(ProjectInfo& project, FileInfo& file) {
    // Work on copies so a failed store leaves the caller's records as they were.
    ProjectInfo p = project;
    FileInfo f = file;
    p.insertFile(f);
    WriteTransaction transaction;
    if (!DatabaseSchema::projects().store(db(), p))
        throw DatabaseError(QStringLiteral("project %1 no longer exists").arg(p.id).toStdString());
    f.project = p.id;
    DatabaseSchema::files().store(db(), f);
    transaction.commit();
    p.files.last() = f;
    project = std::move(p);
    file = std::move(f);
}

void DatabaseUtil::updateFile(FileInfo& file) {
    file.updateTime = Timestamp::now();
    WriteTransaction transaction;
    if (!DatabaseSchema::files().store(db(), file))
        LogUtil::info(kDatabaseUtilTag, QStringLiteral("updateFile: file row %1 no longer exists").arg(file.id));
    transaction.commit();
}

std::optional<ProjectInfo> DatabaseUtil::findProjectById(int64_t projectId) {
    const auto& table = DatabaseSchema::projects();
    auto s = db().prepare(table.select() + " WHERE \"id\" = ?");
    s.bind(1, projectId);
    if (!s.step()) return std::nullopt;
    return table.read(s);
}

QList<ProjectInfo> DatabaseUtil::findProjectsByTransferProgress() {
    const auto& table = DatabaseSchema::projects();
    auto s = db().prepare(table.select() + " WHERE \"transferProgress\" = 1 ORDER BY \"id\"");
    return toList(table.readAll(s));
}

QList<ProjectInfo> DatabaseUtil::findIncompleteProjects() {
    const auto& table = DatabaseSchema::projects();
    auto s = db().prepare(table.select() + " WHERE \"complete\" = 0 ORDER BY \"id\"");
    return toList(table.readAll(s));
}

QList<FileInfo> DatabaseUtil::findByProjectInfoId(int64_t projectId) {
    const auto& table = DatabaseSchema::files();
    auto s = db().prepare(table.select() + " WHERE \"projectInfoId\" = ? ORDER BY \"id\"");
    s.bind(1, projectId);
    return toList(table.readAll(s));
}

QList<FileInfo> DatabaseUtil::findLinkedFiles(int64_t projectId) {
    const auto& table = DatabaseSchema::files();
    auto s = db().prepare(table.select() + " WHERE \"project\" = ? ORDER BY \"id\"");
    s.bind(1, projectId);
    return toList(table.readAll(s));
}

std::unique_ptr<ProjectWatch> DatabaseUtil::watchProjectById(int64_t projectId) {
    store();  // an unopened database fails the caller now rather than the watch later
    auto watch = std::make_unique<ProjectWatch>(projectId);
    QPointer<ProjectWatch> pointer(watch.get());
    QMetaObject::invokeMethod(
        watch.get(),
        [pointer] {
            if (pointer) pointer->refresh(true);
        },
        Qt::QueuedConnection);
    return watch;
}

QList<ProjectInfo> DatabaseUtil::searchProjects(const QString& keyword, bool isDesc, int64_t offset,
                                                const QString& timeSort, const QString& scene) {
    // Without a keyword the SQL walks an index in the list's order and reads only the page; a
    // keyword would have it test every name, which the index in memory does much faster. Inside
    // a write transaction the SQL answers, as it sees the transaction's own changes.
    ProjectSearchIndex& index = store().searchIndex;
    if (!keyword.isEmpty() && index.sync(db())) {
        const auto& table = DatabaseSchema::projects();
        QList<ProjectInfo> page;
        for (int64_t id : index.page({keyword, scene, currentUserId()}, isDesc, offset, timeSort, kPageSize)) {
            auto s = db().prepare(table.select() + " WHERE \"id\" = ?");
            s.bind(1, id);
            if (s.step()) page.append(table.read(s));
        }
        return page;
    }
    ProjectQuery query = ProjectQueries::page(keyword, isDesc, offset, timeSort, scene, currentUserId(), kPageSize);
    auto s = db().prepare(query.sql);
    query.bindTo(s);
    return toList(DatabaseSchema::projects().readAll(s));
}

int64_t DatabaseUtil::getTotalProjectNum(const QString& keyword, const QString& scene) {
    ProjectSearchIndex& index = store().searchIndex;
    if (index.sync(db())) return index.count({keyword, scene, currentUserId()});
    ProjectQuery query = ProjectQueries::count(keyword, scene, currentUserId());
    auto s = db().prepare(query.sql);
    query.bindTo(s);
    return s.scalarInt();
}

int ProjectSearchIndex::storeLoads() { return store().searchIndex.loads(); }

int64_t DatabaseUtil::removeByProjectInfoId(int64_t projectId) {
    auto s = db().prepare("DELETE FROM \"FileInfo\" WHERE \"projectInfoId\" = ?");
    s.bind(1, projectId).run();
    return db().changes();
}

bool DatabaseUtil::deleteProject(int64_t projectId) {
    std::optional<ProjectInfo> project;
    {
        WriteTransaction transaction;
        project = findProjectById(projectId);
        if (project) {
            removeByProjectInfoId(projectId);
            auto s = db().prepare("DELETE FROM \"ProjectInfo\" WHERE \"id\" = ?");
            s.bind(1, projectId).run();
        }
        transaction.commit();
    }
    // The rows are gone for good before any file goes.
    if (project) removeProjectFolder(project->path);
    return true;
}

bool DatabaseUtil::renameFileName(ProjectInfo& project, const QString& newFileName) {
    const QString folderName = FileUtil::sanitizeFileName(newFileName);
    const QString oldFolder = project.path;
    if (folderName.isEmpty() || folderName == QStringLiteral(".") || folderName == QStringLiteral("..")) {
        LogUtil::info(kDatabaseUtilTag, "rename refused: \"" + newFileName + "\" gives no usable folder name");
        return false;
    }
    QString newFolder;
    bool moved = false;
    std::vector<std::pair<QString, QString>> renamedFiles;  // (before, after)
    bool result = false;
    try {
        newFolder = FileUtil::replaceLastDirName(oldFolder, folderName);
        if (QDir::cleanPath(newFolder) == QDir::cleanPath(oldFolder) || FileUtil::pathExists(newFolder)) return false;
        if (!FileUtil::isInsideFolder(oldFolder, FileUtil::getRealPath())) {
            LogUtil::warning(kDatabaseUtilTag, "rename refused: the folder is outside the project root: " + oldFolder);
            return false;
        }
        QList<FileInfo> rows = findLinkedFiles(project.id);
        QStringList baseNames;
        for (const FileInfo& row : rows) {
            if (row.fileType != QStringLiteral("json")) {
                baseNames << folderName;
            } else if (row.jsonType && !row.jsonType->isEmpty()) {
                baseNames << folderName + "_" + *row.jsonType;
            } else {
                throw std::runtime_error(
                    QStringLiteral("file row %1 is a document without a jsonType").arg(row.id).toStdString());
            }
        }
        // Siblings on one file system: the folder moves by a rename, whatever its size.
        if (!QDir().rename(oldFolder, newFolder))
            throw FileSystemError(QStringLiteral("Cannot move the folder"), oldFolder);
        moved = true;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QString before = QDir(newFolder).filePath(rows[i].fileName);
            QString after = FileUtil::renameLocalFile(before, baseNames[i]);
            renamedFiles.emplace_back(before, after);
            rows[i].updateTime = Timestamp::now();
            rows[i].fileName = QFileInfo(after).fileName();
            rows[i].filePath = after;
        }
        ProjectInfo renamed = project;
        renamed.updateTime = Timestamp::now();
        renamed.fileName = newFileName;
        renamed.path = newFolder;
        {
            WriteTransaction transaction;
            for (FileInfo& row : rows) DatabaseSchema::files().store(db(), row);
            if (!DatabaseSchema::projects().store(db(), renamed))
                throw std::runtime_error("the project no longer exists");
            transaction.commit();
        }
        renamed.files = rows;
        project = std::move(renamed);
        result = true;
    } catch (const FileSystemError& e) {
        LogUtil::info(kDatabaseUtilTag, "File operateion error: " + e.message());
    } catch (const std::exception& e) {
        LogUtil::info(kDatabaseUtilTag, " Exception: " + QString::fromUtf8(e.what()));
    }
    if (!result && moved) {
        // Put the files and the folder back where the rows still say they are.
        for (auto it = renamedFiles.rbegin(); it != renamedFiles.rend(); ++it)
            if (!QFile::rename(it->second, it->first))
                LogUtil::error(kDatabaseUtilTag, "rename undo failed for " + it->second);
        if (!QDir().rename(newFolder, oldFolder))
            LogUtil::error(kDatabaseUtilTag, "rename undo failed for " + newFolder);
    }
    return result;
}

// ---- transcription tasks ----

std::optional<TransTask> DatabaseUtil::getNextTransTask() {
    const auto& table = DatabaseSchema::tasks();
    auto s = db().prepare(table.select() + " WHERE \"status\" = ? ORDER BY \"order\" ASC, \"id\" ASC LIMIT 1");
    s.bind(1, QStringLiteral("pending"));
    if (!s.step()) return std::nullopt;
    return table.read(s);
}

std::optional<TransTask> DatabaseUtil::getNextTransTask(const QString& userId) {
    const auto& table = DatabaseSchema::tasks();
    auto s = db().prepare(table.select() +
                          " WHERE \"status\" = ? AND \"userId\" = ? ORDER BY \"order\" ASC, \"id\" ASC LIMIT 1");
    s.bind(1, QStringLiteral("pending")).bind(2, userId);
    if (!s.step()) return std::nullopt;
    return table.read(s);
}

int64_t DatabaseUtil::resetProcessingTransTasks() {
    WriteTransaction transaction;
    auto s = db().prepare("UPDATE \"TransTask\" SET \"status\" = 'pending' WHERE \"status\" = 'processing'");
    s.run();
    const int64_t changed = db().changes();
    transaction.commit();
    return changed;
}

void DatabaseUtil::updateTransTaskStatus(int64_t taskId, const QString& status) {
    WriteTransaction transaction;
    auto s = db().prepare("UPDATE \"TransTask\" SET \"status\" = ? WHERE \"id\" = ?");
    s.bind(1, status).bind(2, taskId).run();
    transaction.commit();
}

void DatabaseUtil::removeTransTask(int64_t taskId) {
    WriteTransaction transaction;
    auto s = db().prepare("DELETE FROM \"TransTask\" WHERE \"id\" = ?");
    s.bind(1, taskId).run();
    transaction.commit();
}

}  // namespace app
