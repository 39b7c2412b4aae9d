/*
 * Opens the app's SQLite store and carries the project, file and transcription-task reads and
 * writes of the database gateway. initDatabase builds a DatabaseStore, gives it a generation
 * number and an update hook that records each changed ProjectInfo row, and only then makes it the
 * open store. Every other call reaches that store through store() or db(), which throw when none
 * is open. Writes run in a WriteTransaction, whose commit hands the recorded project ids to the
 * ProjectWatch objects registered here; each then re-reads its row. A keyword search uses the
 * in-memory index whenever that index syncs, and SQL otherwise.
 */
#include "database_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <cstring>
#include <map>
#include <set>

#include "app_paths.h"
#include "database_store.h"
#include "file_util.h"
#include "log_util.h"
#include "preferences/pref.h"
#include "store/database_schema.h"
#include "store/project_queries.h"
#include "store/project_search_index.h"
#include "store/user_info.h"
#include "store/wal_checkpointer.h"

namespace app {
namespace {

using database_store::DatabaseStore;
using database_store::db;
using database_store::openStore;
using database_store::store;
using database_store::watches;
using database_store::WriteTransaction;

const QString kDatabaseUtilTag = QStringLiteral("DatabaseUtil");

// Moves each row out of the vector into a list reserved to the same size, so the vector is left
// holding moved-from rows.
template <typename R> QList<R> toList(std::vector<R>&& rows) {
    QList<R> list;
    list.reserve(qsizetype(rows.size()));
    for (R& r : rows) list.append(std::move(r));
    return list;
}

// An empty id when no user is set; searches and counts filter their projects by this value.
QString currentUserId() { return UserInfo::instance().userId.value_or(QString()); }

}  // namespace

// ---- watch ----

ProjectWatch::ProjectWatch(int64_t projectId) : projectId_(projectId) { watches().emplace(projectId, this); }

// Several watches of one project share a key in the multimap, so only the entry holding this watch
// is erased, and the loop stops there because erase invalidates the iterator.
ProjectWatch::~ProjectWatch() {
    auto [first, last] = watches().equal_range(projectId_);
    for (auto it = first; it != last; ++it)
        if (it->second == this) {
            watches().erase(it);
            break;
        }
}

// A failed read is logged and then handled like a missing row, so on a later refresh it ends the
// watch. Once ended_ is set, every later refresh returns at once, which means ended is emitted at
// most once.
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
        // A preference read that throws is reported through its message as the failure reason.
        support = PrefUtil::getString(QStringLiteral("supportPath"));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    if (!support || support->isEmpty()) return QStringLiteral("the preference supportPath is not set");
    return initDatabase(QDir(*support).filePath(QStringLiteral("database")));
}

namespace {
// Details of the last failed opening; each attempt clears them first, so they are empty after a
// successful opening.
std::optional<DatabaseUtil::OpenFailure>& lastOpenFailureSlot() {
    static std::optional<DatabaseUtil::OpenFailure> failure;
    return failure;
}
}  // namespace

std::optional<DatabaseUtil::OpenFailure> DatabaseUtil::lastOpenFailure() { return lastOpenFailureSlot(); }

std::optional<QString> DatabaseUtil::initDatabase(const QString& folder) {
    // This refusal returns before the slot is reset, so it leaves the earlier failure record
    // untouched.
    if (openStore()) return QStringLiteral("the database is already open");
    LogUtil::info(kDatabaseUtilTag, "database path: " + folder);
    const QString file = QDir(folder).filePath(QStringLiteral("tallivox.db"));
    // Records the file, the SQLite code (0 when the failure is not SQLite's) and the reason, and
    // returns the reason as the result.
    auto failed = [&file](int code, const QString& reason) -> std::optional<QString> {
        lastOpenFailureSlot() = OpenFailure{file, code, reason};
        return reason;
    };
    lastOpenFailureSlot().reset();
    if (!FileUtil::createDir(folder)) return failed(0, "cannot create the database folder " + folder);
    // The store is only built here; if any step throws, the unique_ptr destroys the half-built
    // store and no store becomes the open one.
    auto opened = std::make_unique<DatabaseStore>();
    try {
        // SQLite gives its journal files the database file's permissions: owner-only for all.
        AppPaths::makePrivateFile(file);
        opened->db.open(file);
        DatabaseSchema::apply(opened->db);
        // The checkpointer's thread makes every flush of the log; this connection only commits.
        opened->db.exec("PRAGMA wal_autocheckpoint = 0");
        opened->checkpointer = std::make_unique<WalCheckpointer>(file);
        opened->diskWork = std::make_unique<SerialWorker>();
    } catch (const SqliteError& e) {
        // The file is left as it is, whatever is wrong with it.
        return failed(e.code(), "cannot open the database in " + folder + ": " + QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        return failed(0, "cannot open the database in " + folder + ": " + QString::fromUtf8(e.what()));
    }
    opened->file = file;
    // The first opening gets generation 1, so the default 0 never names an open store, and a
    // generation captured before a reopen no longer finds a store.
    static uint64_t openings = 0;
    opened->generation = ++openings;
    DatabaseStore* raw = opened.get();
    // For each row changed in ProjectInfo, its rowid joins changedProjects, which the
    // transaction's commit reads, and the search index marks that row stale; changes to other
    // tables are ignored.
    opened->db.setUpdateHook([raw](const char* table, int64_t rowid) {
        if (std::strcmp(table, "ProjectInfo") != 0) return;
        raw->changedProjects.insert(rowid);
        raw->searchIndex.markChanged(rowid);
    });
    openStore() = std::move(opened);
    return std::nullopt;
}

bool DatabaseUtil::isOpen() { return bool(openStore()); }

QFuture<void> DatabaseUtil::whenReady() {
    // Finishes on the application's thread once the checkpointer reports ready, the point from
    // which a first write transaction no longer waits.
    return store().checkpointer->ready().then(QCoreApplication::instance(), [] {});
}

// Destroying the store ends its members in reverse order of declaration, as DatabaseStore lays
// out.
void DatabaseUtil::closeForTest() { openStore().reset(); }

// ---- projects ----

void DatabaseUtil::insertProject(ProjectInfo& project) {
    // The times are set before the write, so a store that throws still leaves the caller's record
    // carrying the new times.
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
    // False means the row is gone: this is only logged, and the empty transaction still commits.
    if (!DatabaseSchema::projects().store(db(), project))
        LogUtil::info(kDatabaseUtilTag, QStringLiteral("updateProject: project %1 no longer exists").arg(project.id));
    transaction.commit();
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
    // coalesce keeps a column's stored value wherever the bound value is NULL, so a single
    // statement updates any subset of the three columns.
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
    // The file row is linked to the project only after the project's store, which may have given
    // the copy p its id.
    f.project = p.id;
    DatabaseSchema::files().store(db(), f);
    transaction.commit();
    // insertFile appended a copy of f before it was stored; that copy is replaced by f as stored,
    // and only after the commit do the caller's records change.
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

// Filters on the "project" column, whereas findByProjectInfoId filters on "projectInfoId".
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
    // The first refresh is queued, so it runs after this call returns, which gives the caller time
    // to connect; the QPointer covers a watch deleted before the refresh runs.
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
    // When sync fails, for instance inside a write transaction, the SQL below answers even with a
    // keyword.
    if (!keyword.isEmpty() && index.sync(db())) {
        const auto& table = DatabaseSchema::projects();
        QList<ProjectInfo> page;
        // Rows are read one by one in the index's order; an id whose row has gone is skipped, so a
        // page can be shorter than kPageSize.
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
    // Unlike searchProjects, the count uses the index whenever it syncs, with or without a
    // keyword.
    if (index.sync(db())) return index.count({keyword, scene, currentUserId()});
    ProjectQuery query = ProjectQueries::count(keyword, scene, currentUserId());
    auto s = db().prepare(query.sql);
    query.bindTo(s);
    return s.scalarInt();
}

int ProjectSearchIndex::storeLoads() { return store().searchIndex.loads(); }

int64_t DatabaseUtil::removeByProjectInfoId(int64_t projectId) {
    // Opens no transaction of its own and runs inside the caller's, as in deleteProject's edit;
    // the result is the number of rows deleted.
    auto s = db().prepare("DELETE FROM \"FileInfo\" WHERE \"projectInfoId\" = ?");
    s.bind(1, projectId).run();
    return db().changes();
}

// ---- transcription tasks ----

std::optional<TransTask> DatabaseUtil::getNextTransTask() {
    const auto& table = DatabaseSchema::tasks();
    // The pending task with the lowest order comes first; tasks with equal order are taken by
    // lowest id.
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
    // The count is read before the commit so it is this UPDATE's: with three tasks left
    // processing, all three become pending and 3 is returned.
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
