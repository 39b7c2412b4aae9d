#include "database_schema.h"

#include <sqlite3.h>

#include <cstring>

namespace app {
namespace {

// casefold(text): the text under the search's case folding (folds the keyword of a search).
void casefoldFunction(sqlite3_context* context, int, sqlite3_value** argv) {
    // A NULL argument yields NULL, as SQL's built-in text functions do, rather than a folded text.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    // The length is read after sqlite3_value_text so it counts the UTF-8 bytes just produced, and
    // a text holding a NUL is not cut short there.
    QByteArray folded = DatabaseSchema::foldCase(QString::fromUtf8(text, sqlite3_value_bytes(argv[0]))).toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the result, which is needed because folded is freed when
    // the function returns.
    sqlite3_result_text64(context, folded.constData(), sqlite3_uint64(folded.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// contains_text(haystack, needle): 1 when the needle occurs in the haystack byte for byte.
// Unlike LIKE it gives "%" and "_" no meaning, and it runs at memmem speed.
void containsTextFunction(sqlite3_context* context, int, sqlite3_value** argv) {
    // Unlike casefold, a NULL on either side yields 0, not NULL, so a filter on the result drops
    // the row just as it drops a miss.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_int(context, 0);
        return;
    }
    // Both texts are compared as UTF-8 bytes, each length read after its text so it matches the
    // converted form. Because stored names and keywords go through the same folding, a byte match
    // on folded texts is a case-insensitive match.
    const void* haystack = sqlite3_value_text(argv[0]);
    int haystackBytes = sqlite3_value_bytes(argv[0]);
    const void* needle = sqlite3_value_text(argv[1]);
    int needleBytes = sqlite3_value_bytes(argv[1]);
    // The memmem pointer becomes 1 when found and 0 otherwise; haystack "memo 50%" with needle
    // "50%" gives 1, where LIKE would read the % as a wildcard.
    sqlite3_result_int(context, memmem(haystack, size_t(haystackBytes), needle, size_t(needleBytes)) != nullptr);
}

// Every statement is CREATE IF NOT EXISTS or DROP IF EXISTS, so running the script on an existing
// file keeps its rows. The old list_ indexes are dropped before the order_ ones are built. The
// order indexes lead with deleted, then the sort time and id, then scene, userId and
// fileNameFolded, so filters on those are answered inside the index.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS "ProjectInfo" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT,
    "complete" INTEGER NOT NULL,
    "createTime" INTEGER NOT NULL,
    "deleted" INTEGER NOT NULL,
    "duration" INTEGER NOT NULL,
    "fileId" TEXT NOT NULL,
    "fileName" TEXT NOT NULL,
    "lastOpenTime" INTEGER NOT NULL,
    "mode" TEXT NOT NULL,
    "orderId" TEXT NOT NULL,
    "path" TEXT NOT NULL,
    "projectId" TEXT NOT NULL,
    "scene" TEXT NOT NULL,
    "size" INTEGER NOT NULL,
    "sn" TEXT NOT NULL,
    "srcLanguage" TEXT,
    "summary" TEXT NOT NULL,
    "transLanguage" TEXT,
    "transProgress" INTEGER NOT NULL,
    "transferPercent" INTEGER NOT NULL,
    "transferProgress" INTEGER NOT NULL,
    "transferSpeedBps" INTEGER NOT NULL,
    "updateTime" INTEGER NOT NULL,
    "userId" TEXT NOT NULL,
    -- The case-folded name that the listing's SQL matches a keyword against; written with the
    -- name (see foldCase). Summaries are folded by the search's index in memory.
    "fileNameFolded" TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS "ProjectInfo_userId" ON "ProjectInfo" ("userId");
CREATE INDEX IF NOT EXISTS "ProjectInfo_fileName" ON "ProjectInfo" ("fileName");
CREATE INDEX IF NOT EXISTS "ProjectInfo_sn" ON "ProjectInfo" ("sn");
CREATE INDEX IF NOT EXISTS "ProjectInfo_scene" ON "ProjectInfo" ("scene");
CREATE INDEX IF NOT EXISTS "ProjectInfo_mode" ON "ProjectInfo" ("mode");
CREATE INDEX IF NOT EXISTS "ProjectInfo_transProgress" ON "ProjectInfo" ("transProgress");
CREATE INDEX IF NOT EXISTS "ProjectInfo_transferProgress" ON "ProjectInfo" ("transferProgress");
CREATE INDEX IF NOT EXISTS "ProjectInfo_transferPercent" ON "ProjectInfo" ("transferPercent");
CREATE INDEX IF NOT EXISTS "ProjectInfo_transferSpeedBps" ON "ProjectInfo" ("transferSpeedBps");
CREATE INDEX IF NOT EXISTS "ProjectInfo_deleted" ON "ProjectInfo" ("deleted");
CREATE INDEX IF NOT EXISTS "ProjectInfo_complete" ON "ProjectInfo" ("complete");
CREATE INDEX IF NOT EXISTS "ProjectInfo_createTime" ON "ProjectInfo" ("createTime");
CREATE INDEX IF NOT EXISTS "ProjectInfo_updateTime" ON "ProjectInfo" ("updateTime");
CREATE INDEX IF NOT EXISTS "ProjectInfo_lastOpenTime" ON "ProjectInfo" ("lastOpenTime");
-- The project list walks one of these in its sort order (time, then id) and filters inside the
-- index, so a page never sorts and never visits rows that it does not return.
DROP INDEX IF EXISTS "ProjectInfo_list_createTime";
DROP INDEX IF EXISTS "ProjectInfo_list_updateTime";
DROP INDEX IF EXISTS "ProjectInfo_list_lastOpenTime";
CREATE INDEX IF NOT EXISTS "ProjectInfo_order_createTime"
    ON "ProjectInfo" ("deleted", "createTime", "id", "scene", "userId", "fileNameFolded");
CREATE INDEX IF NOT EXISTS "ProjectInfo_order_updateTime"
    ON "ProjectInfo" ("deleted", "updateTime", "id", "scene", "userId", "fileNameFolded");
CREATE INDEX IF NOT EXISTS "ProjectInfo_order_lastOpenTime"
    ON "ProjectInfo" ("deleted", "lastOpenTime", "id", "scene", "userId", "fileNameFolded");
-- A count in SQL reads this instead of the rows (the list counts in memory, see
-- ProjectSearchIndex). The texts' index of earlier files goes: it was most of the file.
CREATE INDEX IF NOT EXISTS "ProjectInfo_count" ON "ProjectInfo" ("deleted", "userId", "scene");
DROP INDEX IF EXISTS "ProjectInfo_count_text";

CREATE TABLE IF NOT EXISTS "FileInfo" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT,
    "audioType" TEXT,
    "createTime" INTEGER NOT NULL,
    "duration" INTEGER,
    "fileName" TEXT NOT NULL,
    "filePath" TEXT NOT NULL,
    "fileType" TEXT NOT NULL,
    "jsonType" TEXT,
    "objectId" TEXT,
    "projectInfoId" INTEGER NOT NULL,
    "size" INTEGER NOT NULL,
    "sn" TEXT NOT NULL,
    "updateTime" INTEGER NOT NULL,
    "userId" TEXT NOT NULL,
    "project" INTEGER REFERENCES "ProjectInfo" ("id") ON DELETE SET NULL
);
CREATE INDEX IF NOT EXISTS "FileInfo_projectInfoId" ON "FileInfo" ("projectInfoId");
CREATE INDEX IF NOT EXISTS "FileInfo_userId" ON "FileInfo" ("userId");
CREATE INDEX IF NOT EXISTS "FileInfo_sn" ON "FileInfo" ("sn");
CREATE INDEX IF NOT EXISTS "FileInfo_fileType" ON "FileInfo" ("fileType");
CREATE INDEX IF NOT EXISTS "FileInfo_audioType" ON "FileInfo" ("audioType");
CREATE INDEX IF NOT EXISTS "FileInfo_jsonType" ON "FileInfo" ("jsonType");
CREATE INDEX IF NOT EXISTS "FileInfo_createTime" ON "FileInfo" ("createTime");
CREATE INDEX IF NOT EXISTS "FileInfo_updateTime" ON "FileInfo" ("updateTime");
CREATE INDEX IF NOT EXISTS "FileInfo_project" ON "FileInfo" ("project");

CREATE TABLE IF NOT EXISTS "TransTask" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT,
    "createTime" INTEGER NOT NULL,
    "order" INTEGER NOT NULL,
    "projectId" INTEGER NOT NULL,
    "status" TEXT NOT NULL,
    "userId" TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS "TransTask_status" ON "TransTask" ("status");
CREATE INDEX IF NOT EXISTS "TransTask_projectId" ON "TransTask" ("projectId");
CREATE INDEX IF NOT EXISTS "TransTask_userId" ON "TransTask" ("userId");
CREATE INDEX IF NOT EXISTS "TransTask_createTime" ON "TransTask" ("createTime");
CREATE INDEX IF NOT EXISTS "TransTask_order" ON "TransTask" ("order");

-- Moves and removals of project files that a commit stands for, recorded with it and forgotten
-- once carried out; a start carries out what a cut left here (store/file_change.h).
CREATE TABLE IF NOT EXISTS "PendingFileChange" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT,
    "kind" TEXT NOT NULL,
    "path" TEXT NOT NULL,
    "target" TEXT
);
-- The store's own counters; the log's checkpointer writes here to begin the write-ahead log
-- anew on its own thread (store/wal_checkpointer.h).
CREATE TABLE IF NOT EXISTS "StoreState" (
    "key" TEXT PRIMARY KEY,
    "value" INTEGER NOT NULL
);
)sql";

}  // namespace

// toCaseFolded maps "Memo" and "MEMO" alike to "memo"; stored names and keywords must both pass
// through this function or matches are missed.
QString DatabaseSchema::foldCase(const QString& text) { return text.toCaseFolded(); }

// The names and argument counts here are what the SQL calls; SQLite functions belong to one
// connection, so each connection that runs the searches needs this call.
void DatabaseSchema::registerFunctions(SqliteDatabase& db) {
    db.createFunction("casefold", 1, casefoldFunction);
    db.createFunction("contains_text", 2, containsTextFunction);
}

void DatabaseSchema::apply(SqliteDatabase& db) {
    registerFunctions(db);
    // A statement meeting another connection's lock retries for up to 5000 ms before failing with
    // SQLITE_BUSY.
    db.exec("PRAGMA busy_timeout = 5000");
    // Takes effect when the file is created. Larger pages make the searches' index scans
    // (names and summaries of every project) markedly faster.
    db.exec("PRAGMA page_size = 16384");
    // The searches read the names and summaries of every project: keep them in memory and read
    // the file through a mapping rather than copying each page.
    db.exec("PRAGMA cache_size = -65536");
    // 268435456 bytes is 256 MiB of the file mapped; the negative cache_size above counts KiB, so
    // 65536 KiB is 64 MiB.
    db.exec("PRAGMA mmap_size = 268435456");
    db.exec("PRAGMA journal_mode = WAL");
    // With WAL, NORMAL keeps every committed transaction across a crash of the program and
    // avoids a disk flush per commit; a power cut can take back the commits since the last
    // checkpoint, never corrupt the file (OFF could: the log's header would go unflushed when the
    // log begins anew). No connection runs below it. An edit that files follow has its commit
    // flushed first (DatabaseUtil::commitThenChangeFiles).
    db.exec("PRAGMA synchronous = NORMAL");
    // Foreign keys are off by default on each connection; turning them on makes deleting a
    // ProjectInfo row set FileInfo.project to NULL, as the schema declares.
    db.exec("PRAGMA foreign_keys = ON");
    // The schema script and the column removal share this transaction and are committed together
    // at its end.
    SqliteTransaction transaction(db);
    db.exec(kSchema);
    // Files of earlier versions keep a folded copy of every summary: the column goes (the rows
    // stay), as the search folds summaries in memory.
    bool summaryFolded = false;
    {
        auto columns = db.prepare("SELECT 1 FROM pragma_table_info('ProjectInfo') WHERE \"name\" = 'summaryFolded'");
        summaryFolded = columns.step();
        columns.run();
    }
    // Dropping only when present keeps apply repeatable: on a file without the column the ALTER
    // would fail.
    if (summaryFolded) db.exec("ALTER TABLE \"ProjectInfo\" DROP COLUMN \"summaryFolded\"");
    transaction.commit();
}

// The function-local static builds the mapping on the first call only; later calls return the same
// table. The id column is not mapped here. fileNameFolded is not a field of ProjectInfo:
// derivedColumn ties it to fileName through foldCase, the same folding casefold gives keywords.
const RecordTable<ProjectInfo>& DatabaseSchema::projects() {
    using P = ProjectInfo;
    static const RecordTable<P> table("ProjectInfo", {
                                                         column("complete", &P::complete),
                                                         column("createTime", &P::createTime),
                                                         column("deleted", &P::deleted),
                                                         column("duration", &P::duration),
                                                         column("fileId", &P::fileId),
                                                         column("fileName", &P::fileName),
                                                         column("lastOpenTime", &P::lastOpenTime),
                                                         column("mode", &P::mode),
                                                         column("orderId", &P::orderId),
                                                         column("path", &P::path),
                                                         column("projectId", &P::projectId),
                                                         column("scene", &P::scene),
                                                         column("size", &P::size, true),
                                                         column("sn", &P::sn),
                                                         column("srcLanguage", &P::srcLanguage),
                                                         column("summary", &P::summary),
                                                         column("transLanguage", &P::transLanguage),
                                                         column("transProgress", &P::transProgress),
                                                         column("transferPercent", &P::transferPercent),
                                                         column("transferProgress", &P::transferProgress),
                                                         column("transferSpeedBps", &P::transferSpeedBps),
                                                         column("updateTime", &P::updateTime),
                                                         column("userId", &P::userId),
                                                         derivedColumn("fileNameFolded", &P::fileName, foldCase),
                                                     });
    return table;
}

// Both projectInfoId and project are mapped; only project carries the foreign key to ProjectInfo,
// with ON DELETE SET NULL.
const RecordTable<FileInfo>& DatabaseSchema::files() {
    using F = FileInfo;
    static const RecordTable<F> table("FileInfo", {
                                                      column("audioType", &F::audioType),
                                                      column("createTime", &F::createTime),
                                                      column("duration", &F::duration),
                                                      column("fileName", &F::fileName),
                                                      column("filePath", &F::filePath),
                                                      column("fileType", &F::fileType),
                                                      column("jsonType", &F::jsonType),
                                                      column("objectId", &F::objectId),
                                                      column("projectInfoId", &F::projectInfoId),
                                                      column("size", &F::size),
                                                      column("sn", &F::sn),
                                                      column("updateTime", &F::updateTime),
                                                      column("userId", &F::userId),
                                                      column("project", &F::project),
                                                  });
    return table;
}

// "order" is an SQL keyword; the schema quotes it, like every name, so it can serve as a column.
const RecordTable<TransTask>& DatabaseSchema::tasks() {
    using T = TransTask;
    static const RecordTable<T> table("TransTask", {
                                                       column("createTime", &T::createTime),
                                                       column("order", &T::order),
                                                       column("projectId", &T::projectId),
                                                       column("status", &T::status),
                                                       column("userId", &T::userId),
                                                   });
    return table;
}

}  // namespace app
