#pragma once
// Maps a record class to its table: reads rows, inserts new records and writes back only the
// columns that a caller changed since the record was read or last stored.
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "models/record_id.h"
#include "models/timestamp.h"
#include "sqlite.h"

namespace app {

using SqlValue = std::variant<std::monostate, int64_t, QString>;

inline SqlValue toSql(bool v) { return int64_t(v ? 1 : 0); }
inline SqlValue toSql(int64_t v) { return v; }
inline SqlValue toSql(const QString& v) { return v; }
inline SqlValue toSql(const Timestamp& v) { return v.micros; }
inline SqlValue toSql(const std::optional<QString>& v) { return v ? SqlValue(*v) : SqlValue(); }
inline SqlValue toSql(const std::optional<int64_t>& v) { return v ? SqlValue(*v) : SqlValue(); }

inline void fromSql(const SqliteStatement& s, int i, bool& v) { v = s.columnInt(i) != 0; }
inline void fromSql(const SqliteStatement& s, int i, int64_t& v) { v = s.columnInt(i); }
inline void fromSql(const SqliteStatement& s, int i, QString& v) { v = s.columnText(i); }
inline void fromSql(const SqliteStatement& s, int i, Timestamp& v) { v.micros = s.columnInt(i); }
inline void fromSql(const SqliteStatement& s, int i, std::optional<QString>& v) { v = s.columnOptionalText(i); }
inline void fromSql(const SqliteStatement& s, int i, std::optional<int64_t>& v) { v = s.columnOptionalInt(i); }

inline void bindValue(SqliteStatement& s, int index, const SqlValue& value) {
    if (auto* i = std::get_if<int64_t>(&value))
        s.bind(index, *i);
    else if (auto* t = std::get_if<QString>(&value))
        s.bind(index, *t);
    else
        s.bindNull(index);
}

template <typename R> struct ColumnDef {
    std::string name;
    std::function<SqlValue(const R&)> get;
    std::function<void(R&, const SqliteStatement&, int)> read;
    // A running total: an update adds the caller's growth (`col = col + ?`) instead of
    // overwriting what other writers added meanwhile.
    bool runningSum = false;
    // Computed from other fields for the database's own use: written, never read back.
    bool derived = false;
};

template <typename R, typename T> ColumnDef<R> column(const char* name, T R::*member, bool runningSum = false) {
    return ColumnDef<R>{name, [member](const R& r) { return toSql(r.*member); },
                        [member](R& r, const SqliteStatement& s, int i) { fromSql(s, i, r.*member); }, runningSum};
}

inline std::string quotedName(const std::string& identifier) { return '"' + identifier + '"'; }

// A column holding `compute(member)`, kept in step whenever the member changes.
template <typename R, typename T, typename F> ColumnDef<R> derivedColumn(const char* name, T R::*member, F compute) {
    return ColumnDef<R>{name, [member, compute](const R& r) { return toSql(compute(r.*member)); },
                        [](R&, const SqliteStatement&, int) {}, false, true};
}

template <typename R> class RecordTable {
public:
    RecordTable(std::string table, std::vector<ColumnDef<R>> columns)
        : table_(std::move(table)), columns_(std::move(columns)) {
        select_ = "SELECT \"id\"";
        for (const auto& c : columns_)
            if (!c.derived) select_ += ", " + quotedName(c.name);
        select_ += " FROM " + quotedName(table_);
    }

    const std::string& table() const { return table_; }
    // "SELECT id, <columns> FROM <table>"; append a WHERE clause.
    const std::string& select() const { return select_; }

    // Reads a row of select(); the record remembers it as its stored state.
    R read(const SqliteStatement& s) const {
        R record;
        record.id = s.columnInt(0);
        int index = 1;
        for (const auto& c : columns_)
            if (!c.derived) c.read(record, s, index++);
        remember(record);
        return record;
    }

    std::vector<R> readAll(SqliteStatement& s) const {
        std::vector<R> rows;
        while (s.step()) rows.push_back(read(s));
        return rows;
    }

    // Inserts a new record, or writes the changed columns of a stored one. False when the
    // record has an id but its row no longer exists: nothing is written and nothing comes back.
    bool store(SqliteDatabase& db, R& record) const {
        return record.id == kAutoIncrementId ? (insert(db, record), true) : update(db, record);
    }

    void insert(SqliteDatabase& db, R& record) const {
        std::string names, marks;
        for (const auto& c : columns_) {
            names += (names.empty() ? "" : ", ") + quotedName(c.name);
            marks += marks.empty() ? "?" : ", ?";
        }
        auto s = db.prepare("INSERT INTO " + quotedName(table_) + " (" + names + ") VALUES (" + marks +
                            ") RETURNING \"id\"");
        for (size_t i = 0; i < columns_.size(); ++i) bindValue(s, int(i) + 1, columns_[i].get(record));
        if (!s.step()) throw SqliteError("insert into " + table_ + " returned no id");
        record.id = s.columnInt(0);
        s.run();
        remember(record);
    }

    bool update(SqliteDatabase& db, R& record) const {
        std::string sets, returning;
        std::vector<SqlValue> values;
        std::vector<size_t> returned;
        for (size_t i = 0; i < columns_.size(); ++i) {
            const auto& c = columns_[i];
            SqlValue now = c.get(record);
            if (record.stored_) {
                SqlValue before = c.get(*record.stored_);
                if (now == before) continue;
                if (c.runningSum) {
                    sets += (sets.empty() ? "" : ", ") + quotedName(c.name) + " = " + quotedName(c.name) + " + ?";
                    values.push_back(std::get<int64_t>(now) - std::get<int64_t>(before));
                    returning += ", " + quotedName(c.name);
                    returned.push_back(i);
                    continue;
                }
            }
            sets += (sets.empty() ? "" : ", ") + quotedName(c.name) + " = ?";
            values.push_back(std::move(now));
        }
        if (sets.empty()) return exists(db, record.id);
        auto s = db.prepare("UPDATE " + quotedName(table_) + " SET " + sets + " WHERE \"id\" = ? RETURNING \"id\"" +
                            returning);
        for (size_t i = 0; i < values.size(); ++i) bindValue(s, int(i) + 1, values[i]);
        s.bind(int(values.size()) + 1, record.id);
        if (!s.step()) return false;
        for (size_t k = 0; k < returned.size(); ++k) columns_[returned[k]].read(record, s, int(k) + 1);
        s.run();
        remember(record);
        return true;
    }

    bool exists(SqliteDatabase& db, int64_t id) const {
        auto s = db.prepare("SELECT 1 FROM " + quotedName(table_) + " WHERE \"id\" = ?");
        s.bind(1, id);
        bool found = s.step();
        s.run();
        return found;
    }

private:
    static void remember(R& record) {
        auto copy = std::make_shared<R>(record);
        copy->stored_.reset();
        record.stored_ = std::move(copy);
    }

    std::string table_;
    std::vector<ColumnDef<R>> columns_;
    std::string select_;
};

}  // namespace app
