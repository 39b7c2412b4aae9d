/*
 * A thin layer over the SQLite C API. SqliteDatabase owns one connection and a cache of prepared
 * statements keyed by their SQL text. SqliteStatement either borrows a cached statement, marking
 * it in use until it is destroyed, or owns a one-off copy. SqliteTransaction wraps work in BEGIN
 * IMMEDIATE and rolls back unless commit ran. Failures at prepare, bind, step and exec throw
 * SqliteError with the engine's message and code, and the update hook sends row changes to one
 * stored callback.
 */
#include "sqlite.h"

#include <sqlite3.h>

namespace app {

SqliteStatement::SqliteStatement(SqliteDatabase& db, sqlite3_stmt* stmt, bool* inUse)
    : db_(&db), stmt_(stmt), inUse_(inUse) {}

// Clearing stmt_ on the moved-from object means only the new owner resets or finalizes the
// statement.
SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db_(other.db_), stmt_(other.stmt_), inUse_(other.inUse_) {
    other.stmt_ = nullptr;
}

SqliteStatement::~SqliteStatement() {
    if (!stmt_) return;
    // A statement without inUse_ was compiled for this one use, so it is finalized here.
    if (!inUse_) {
        sqlite3_finalize(stmt_);
        return;
    }
    // A cached statement is reset, its bindings are cleared, and it goes back to the cache for the
    // next prepare of the same SQL.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    *inUse_ = false;
}

static void checkBind(SqliteDatabase& db, int rc) {
    if (rc != SQLITE_OK) db.fail("bind", rc);
}

SqliteStatement& SqliteStatement::bindNull(int index) {
    checkBind(*db_, sqlite3_bind_null(stmt_, index));
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, int64_t value) {
    checkBind(*db_, sqlite3_bind_int64(stmt_, index, value));
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, const QString& value) { return bindText(index, value.toUtf8()); }

SqliteStatement& SqliteStatement::bindText(int index, const QByteArray& utf8) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because utf8 may be a temporary that dies once
    // this returns.
    checkBind(*db_, sqlite3_bind_text64(stmt_, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT,
                                        SQLITE_UTF8));
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, const std::optional<QString>& value) {
    return value ? bind(index, *value) : bindNull(index);
}

SqliteStatement& SqliteStatement::bind(int index, const std::optional<int64_t>& value) {
    return value ? bind(index, *value) : bindNull(index);
}

bool SqliteStatement::step() {
    int rc = sqlite3_step(stmt_);
    // Any code other than a row or done throws through fail.
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    db_->fail("step", rc);
}

void SqliteStatement::run() {
    // Steps until done, dropping any rows left, so the statement has finished before it is
    // released.
    while (step()) {}
}

bool SqliteStatement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

int64_t SqliteStatement::columnInt(int column) const { return sqlite3_column_int64(stmt_, column); }

QString SqliteStatement::columnText(int column) const {
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    // A NULL column yields a null pointer and an empty QString. The length comes from
    // sqlite3_column_bytes after the pointer is read, so the conversion does not rely on a
    // terminator.
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(stmt_, column)) : QString();
}

std::optional<QString> SqliteStatement::columnOptionalText(int column) const {
    if (isNull(column)) return std::nullopt;
    return columnText(column);
}

std::optional<int64_t> SqliteStatement::columnOptionalInt(int column) const {
    if (isNull(column)) return std::nullopt;
    return columnInt(column);
}

int64_t SqliteStatement::scalarInt() {
    // No row gives 0, and run drains the rest.
    int64_t value = step() ? columnInt(0) : 0;
    run();
    return value;
}

SqliteDatabase::~SqliteDatabase() { close(); }

void SqliteDatabase::open(const QString& path) {
    close();
    // NOMUTEX means SQLite does not serialize this connection, so only one thread may use it at a
    // time.
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &db_,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // The handle may exist even after a failed open, so its message is taken before it is
        // closed.
        std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw SqliteError("open " + path.toStdString() + ": " + message, rc);
    }
    // Extended result codes give SqliteError a finer code, such as the kind of constraint that
    // failed.
    sqlite3_extended_result_codes(db_, 1);
}

void SqliteDatabase::close() {
    if (!db_) return;
    // Every cached statement is finalized and the hook is removed before the handle is closed.
    for (auto& [sql, cached] : cache_) sqlite3_finalize(cached.stmt);
    cache_.clear();
    sqlite3_update_hook(db_, nullptr, nullptr);
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

void SqliteDatabase::fail(const std::string& what, int code) const {
    std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
    throw SqliteError(what + ": " + message, code);
}

void SqliteDatabase::exec(const std::string& sql) {
    if (!db_) throw SqliteError("the database is not open");
    char* error = nullptr;
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        // The engine's own message comes first and is freed with sqlite3_free, because SQLite
        // allocated it.
        std::string message = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        throw SqliteError(message, rc);
    }
}

sqlite3_stmt* SqliteDatabase::compile(const std::string& sql, bool persistent) {
    sqlite3_stmt* stmt = nullptr;
    // Cached statements are compiled as persistent; one-off copies are not.
    int rc = sqlite3_prepare_v3(db_, sql.c_str(), int(sql.size()), persistent ? SQLITE_PREPARE_PERSISTENT : 0, &stmt,
                                nullptr);
    if (rc != SQLITE_OK) fail("prepare", rc);
    return stmt;
}

SqliteStatement SqliteDatabase::prepare(const std::string& sql) {
    if (!db_) throw SqliteError("the database is not open");
    auto it = cache_.find(sql);
    if (it == cache_.end()) it = cache_.emplace(sql, Cached{compile(sql, true), false}).first;
    Cached& cached = it->second;
    // If the cached statement is still held, for example by a select of the same SQL still being
    // stepped, a fresh copy with no inUse flag is compiled, and its destructor finalizes it.
    if (cached.inUse) return SqliteStatement(*this, compile(sql, false), nullptr);
    cached.inUse = true;
    return SqliteStatement(*this, cached.stmt, &cached.inUse);
}

int64_t SqliteDatabase::changes() const { return sqlite3_changes64(db_); }

// Autocommit off means a BEGIN is open; a closed database counts as not being in a transaction.
bool SqliteDatabase::inTransaction() const { return db_ && !sqlite3_get_autocommit(db_); }

void SqliteDatabase::createFunction(const char* name, int argumentCount, ScalarFunction function) {
    // The function is registered as deterministic and innocuous, taking UTF-8, with no user data
    // and no destructor.
    int rc = sqlite3_create_function_v2(db_, name, argumentCount, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                        nullptr, function, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) fail(std::string("create function ") + name, rc);
}

void SqliteDatabase::setUpdateHook(std::function<void(const char*, int64_t)> hook) {
    updateHook_ = std::move(hook);
    // this is passed as the hook's context, which onUpdate casts back to forward the table and
    // rowid. An empty hook unregisters it.
    sqlite3_update_hook(db_, updateHook_ ? &SqliteDatabase::onUpdate : nullptr, this);
}

void SqliteDatabase::onUpdate(void* self, int, const char*, const char* table, long long rowid) {
    static_cast<SqliteDatabase*>(self)->updateHook_(table, rowid);
}

// IMMEDIATE takes the write lock at begin, so a clash with another writer shows up here and not at
// the first write.
SqliteTransaction::SqliteTransaction(SqliteDatabase& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }

SqliteTransaction::~SqliteTransaction() {
    if (done_) return;
    try {
        db_.exec("ROLLBACK");
    } catch (const SqliteError&) {
        // The engine has already rolled back (for example after a failed commit).
    }
}

// done_ is set only after COMMIT succeeds. A commit that throws leaves the destructor to try the
// rollback.
void SqliteTransaction::commit() {
    db_.exec("COMMIT");
    done_ = true;
}

}  // namespace app
