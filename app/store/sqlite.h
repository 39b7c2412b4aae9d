#pragma once
// A small wrapper of the SQLite C API: one connection, cached prepared statements with typed
// binding, and an RAII write transaction. Every failure throws SqliteError.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_context;
struct sqlite3_value;

namespace app {

class SqliteError : public std::runtime_error {
public:
    explicit SqliteError(const std::string& message, int code = 0) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

class SqliteDatabase;

// A cached statement in use: bind, step, read columns. Resets and clears its bindings when it
// goes out of scope so the cache can hand it out again.
class SqliteStatement {
public:
    // `inUse` is the cache's flag for a cached statement; nullptr for one this object owns.
    SqliteStatement(SqliteDatabase& db, sqlite3_stmt* stmt, bool* inUse);
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement();

    // Parameters are numbered from 1.
    SqliteStatement& bindNull(int index);
    SqliteStatement& bind(int index, int64_t value);
    SqliteStatement& bind(int index, bool value) { return bind(index, int64_t(value ? 1 : 0)); }
    SqliteStatement& bind(int index, int value) { return bind(index, int64_t(value)); }
    SqliteStatement& bind(int index, const QString& value);
    SqliteStatement& bind(int index, const std::optional<QString>& value);
    SqliteStatement& bind(int index, const std::optional<int64_t>& value);
    SqliteStatement& bindText(int index, const QByteArray& utf8);

    // True while a row is available; false when done.
    bool step();
    // Runs a statement that returns no rows (or whose rows are not needed).
    void run();

    bool isNull(int column) const;
    int64_t columnInt(int column) const;
    QString columnText(int column) const;
    std::optional<QString> columnOptionalText(int column) const;
    std::optional<int64_t> columnOptionalInt(int column) const;
    // First column of the first row, as an integer (0 when there is no row).
    int64_t scalarInt();

private:
    SqliteDatabase* db_;
    sqlite3_stmt* stmt_;
    bool* inUse_;
};

class SqliteDatabase {
public:
    SqliteDatabase() = default;
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;
    ~SqliteDatabase();

    // Opens (creating when missing) the database file.
    void open(const QString& path);
    bool isOpen() const { return db_ != nullptr; }
    void close();

    // Runs one or more statements that take no parameters (schema, pragmas).
    void exec(const std::string& sql);
    // A statement from the cache, prepared on first use; a private copy while the cached one is
    // still in use further up the stack.
    SqliteStatement prepare(const std::string& sql);
    int64_t changes() const;
    bool inTransaction() const;

    // A deterministic function of one or two text arguments returning text or an integer.
    using ScalarFunction = void (*)(sqlite3_context*, int, sqlite3_value**);
    void createFunction(const char* name, int argumentCount, ScalarFunction function);
    // Called for every row insert, update and delete with the table name and the rowid.
    void setUpdateHook(std::function<void(const char* table, int64_t rowid)> hook);

    [[noreturn]] void fail(const std::string& what, int code) const;
    sqlite3* handle() const { return db_; }

private:
    static void onUpdate(void* self, int op, const char* dbName, const char* table, long long rowid);

    sqlite3* db_ = nullptr;
    struct Cached {
        sqlite3_stmt* stmt = nullptr;
        bool inUse = false;
    };
    sqlite3_stmt* compile(const std::string& sql, bool persistent);
    std::unordered_map<std::string, Cached> cache_;
    std::function<void(const char*, int64_t)> updateHook_;
};

// BEGIN IMMEDIATE on construction; rolls back unless commit() ran.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDatabase& db);
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    ~SqliteTransaction();
    void commit();

private:
    SqliteDatabase& db_;
    bool done_ = false;
};

}  // namespace app
