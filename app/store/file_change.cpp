/*
 * Carries out a recorded move or removal of project files and keeps the queue of such changes in
 * the PendingFileChange table. apply acts only inside the given root. It reports a missing source,
 * a finished move and an occupied target as results of their own, so the same change can be
 * applied again. PendingFileChanges stores changes in order, reads them back oldest first and
 * deletes them by id. namedByARow looks for project or file rows at or under a path.
 */
#include "file_change.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>

#include "sqlite.h"
#include "utils/file_util.h"

namespace app {
namespace {

constexpr const char* kMoveKind = "move";
constexpr const char* kRemoveKind = "remove";

// lstat examines the link itself, not what it points at; any lstat failure counts as not a link.
bool isLink(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

FileChange::Outcome failed(const QString& what, int code) {
    return {FileChange::Result::Failed, what + ": " + FileUtil::errnoText(code)};
}

}  // namespace

FileChange::Outcome FileChange::apply(const QString& root) const {
    const bool here = FileUtil::pathExists(path);
    if (kind == Kind::Move) {
        const bool there = FileUtil::pathExists(target);
        // With the source gone, a target already there means the move was finished earlier
        // (AlreadyDone); otherwise nothing is left to do.
        if (!here) return {there ? Result::AlreadyDone : Result::Nothing, {}};
        // The target does not exist yet: its folder must lie inside the root.
        if (!FileUtil::isInsideFolder(path, root) || !FileUtil::isInsideFolder(FileUtil::folderOf(target), root))
            return {Result::Refused, {}};
        // Tested after the root checks, so a target outside the root is Refused even when it
        // exists; rename would otherwise replace an existing file.
        if (there) return {Result::Blocked, {}};
        if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0)
            return failed("cannot move " + path + " to " + target, errno);
        return {Result::Done, {}};
    }
    if (!here) return {Result::Nothing, {}};
    if (!FileUtil::isInsideFolder(path, root)) return {Result::Refused, {}};
    const QFileInfo info(path);
    // QFileInfo::isDir follows links, so the link test comes first: a link to a folder is unlinked
    // rather than emptied recursively.
    if (isLink(path) || !info.isDir()) {
        // A link goes, never what it points at.
        if (::unlink(QFile::encodeName(path).constData()) != 0) return failed("cannot remove " + path, errno);
        return {Result::Done, {}};
    }
    if (!QDir(path).removeRecursively()) return {Result::Failed, "cannot remove everything in " + path};
    return {Result::Done, {}};
}

QStringList FileChange::folders() const {
    QStringList list{FileUtil::folderOf(path)};
    // Example: a/x to a/y gives [a]; a/x to b/x gives [a, b]; a removal gives its path's folder
    // only.
    if (kind == Kind::Move && !list.contains(FileUtil::folderOf(target))) list << FileUtil::folderOf(target);
    return list;
}

QString FileChange::describe() const {
    return kind == Kind::Move ? "move " + path + " to " + target : "remove " + path;
}

// One insert per change in list order, so the returned ids follow the input; a removal stores NULL
// as its target.
QList<int64_t> PendingFileChanges::record(SqliteDatabase& db, const QList<FileChange>& changes) {
    QList<int64_t> ids;
    for (const FileChange& c : changes) {
        auto s = db.prepare(
            "INSERT INTO \"PendingFileChange\" (\"kind\", \"path\", \"target\") VALUES (?, ?, ?) RETURNING \"id\"");
        s.bind(1, QString::fromLatin1(c.kind == FileChange::Kind::Move ? kMoveKind : kRemoveKind));
        s.bind(2, c.path);
        if (c.kind == FileChange::Kind::Move)
            s.bind(3, c.target);
        else
            s.bindNull(3);
        ids << s.scalarInt();
    }
    return ids;
}

QList<PendingFileChanges::Recorded> PendingFileChanges::all(SqliteDatabase& db) {
    QList<Recorded> list;
    // Ordering by id gives insertion order; any kind text other than move is read back as a
    // removal.
    auto s = db.prepare("SELECT \"id\", \"kind\", \"path\", \"target\" FROM \"PendingFileChange\" ORDER BY \"id\"");
    while (s.step()) {
        const bool move = s.columnText(1) == QLatin1String(kMoveKind);
        list << Recorded{s.columnInt(0), move ? FileChange::move(s.columnText(2), s.columnText(3))
                                              : FileChange::remove(s.columnText(2))};
    }
    return list;
}

void PendingFileChanges::forget(SqliteDatabase& db, const QList<int64_t>& ids) {
    for (int64_t id : ids) {
        auto s = db.prepare("DELETE FROM \"PendingFileChange\" WHERE \"id\" = ?");
        s.bind(1, id).run();
    }
}

bool PendingFileChanges::namedByARow(SqliteDatabase& db, const QString& path) {
    // The path itself or anything under it; "/" after the path keeps a sibling that merely begins
    // with the same letters out.
    auto s = db.prepare(
        "SELECT 1 FROM \"ProjectInfo\" WHERE \"path\" = ?1 OR substr(\"path\", 1, length(?2)) = ?2 "
        "UNION ALL SELECT 1 FROM \"FileInfo\" WHERE \"filePath\" = ?1 OR substr(\"filePath\", 1, length(?2)) = ?2 "
        "LIMIT 1");
    // Example: path /p/a binds ?2 as /p/a/, matching /p/a itself and /p/a/b but not /p/ab; UNION
    // ALL with LIMIT 1 stops at the first row either table gives.
    s.bind(1, path).bind(2, path + '/');
    const bool named = s.step();
    s.run();
    return named;
}

}  // namespace app
