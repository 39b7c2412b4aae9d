#pragma once
// A move or removal of a project's files that follows a commit of the rows that name them. Each
// one is recorded in the commit itself (table "PendingFileChange"), carried out once the commit is
// on the disk and forgotten after that, so that a cut anywhere leaves rows and files that the next
// start brings back into agreement by carrying out what is still recorded. That is why applying a
// change twice does no harm: a move happens only while its source exists and its target does not,
// a removal only while its path exists, and neither touches a path that a row names.
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace app {

class SqliteDatabase;

struct FileChange {
    enum class Kind { Move, Remove };
    Kind kind = Kind::Move;
    QString path;    // what moves or goes: a file or a folder
    QString target;  // where a move puts it

    static FileChange move(const QString& from, const QString& to) { return {Kind::Move, from, to}; }
    static FileChange remove(const QString& path) { return {Kind::Remove, path, {}}; }
    bool operator==(const FileChange&) const = default;

    enum class Result {
        Done,         // moved or removed now
        AlreadyDone,  // a move whose target exists and whose source is gone
        Nothing,      // nothing at the path (and, for a move, nothing at the target either)
        Refused,      // outside the project root, or a row names it: left alone
        Blocked,      // a move whose source and target both exist
        Failed,       // the system refused: `error` says why
    };
    struct Outcome {
        Result result = Result::Nothing;
        QString error;
        bool succeeded() const { return result == Result::Done || result == Result::AlreadyDone; }
    };

    // Carries the change out inside `root` (the project root, absolute). Files only: safe on any
    // thread. Whether a row names the path is the caller's to find out first (namedByARow).
    Outcome apply(const QString& root) const;
    // The folders whose entries the change alters, to be flushed once it is done.
    QStringList folders() const;
    // "move <path> to <target>" or "remove <path>", for the log.
    QString describe() const;
};

// The recorded changes in the database, on the connection's thread, inside the caller's
// transaction where there is one.
class PendingFileChanges {
public:
    // Records the changes in order; gives their ids.
    static QList<int64_t> record(SqliteDatabase& db, const QList<FileChange>& changes);
    struct Recorded {
        int64_t id = 0;
        FileChange change;
    };
    // Every recorded change, oldest first.
    static QList<Recorded> all(SqliteDatabase& db);
    static void forget(SqliteDatabase& db, const QList<int64_t>& ids);
    // True when a project row's folder or a file row's file is `path` or lies inside it: such a
    // path belongs to a project as the rows stand, and no change may move or remove it.
    static bool namedByARow(SqliteDatabase& db, const QString& path);
};

}  // namespace app
