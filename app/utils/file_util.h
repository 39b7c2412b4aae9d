#pragma once
// File and folder helpers of the library.
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "file_system_error.h"
#include "models/struct/segment.h"

namespace app {

class FileUtil {
public:
    // flag.json: the log switch, in the "database" folder under the support folder.
    static QString getFlagFilePath();
    // The decoded object; an empty object when absent, unreadable or not valid JSON.
    static nlohmann::ordered_json readFlagJson();
    // Sets "log_enable" and rewrites the file, keeping the other keys of a valid object.
    static bool writeFlagJson(int value);

    // "logs" under the support folder.
    static QString getApplicationLogPath();
    // "logs" under the folder of the preference "supportPath" (the host's log folder).
    static QString getNativeLogPath();
    // Creates "database", "audio", "logs" and "file" under `supportPath`, all owner-only, and makes
    // the files already in "database" and "logs" owner-only; false when a folder cannot be made.
    static bool initCreateDir(const QString& supportPath);

    // Writes bytes through a temporary file in the same folder (replaceFile), checked to hold
    // every byte, and flushes the folder, so a reader never sees half a file. The file is readable
    // by its owner only. False, with the reason in `error` ("writing <path>: short write: 4096 of
    // 7000 bytes: No space left on device (ENOSPC)"), when any step fails: the file that was at
    // the path before stays as it was and no temporary file is left.
    // A folder that cannot be flushed is logged, or told in `folderWarning` when one is given
    // (a worker writes no log): safe on any thread then.
    static bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                                    QString* folderWarning = nullptr);
    // Gives `path` new content through a temporary file with a short name in the same folder (so a
    // final name of the full 255 bytes still has one): `fill` writes the content into the
    // descriptor, which gets the permissions `mode` and is flushed to the disk before a rename
    // gives it the final name. A symbolic link at `path` stays: the end of its chain gets the
    // content (made when the link dangles), with the temporary file beside it. On any failure the
    // temporary file is removed, what was at `path` stays, and `error` says why (a step's failure
    // starts with the system's text). `placedAt` gets the path the content went to. The folder is
    // not flushed: a caller flushes it with syncFolder, once for many files.
    static bool replaceFile(const QString& path, unsigned mode, const std::function<bool(int fd, QString* error)>& fill,
                            QString* error, QString* placedAt = nullptr);
    // replaceFile in two steps, for a caller that flushes several files side by side and names
    // them only later: the content in a temporary file beside the target (the end of a link's
    // chain), flushed to the disk, and nothing at the target yet; then the rename that puts it in
    // place. A failure of either step removes the temporary file.
    struct StagedFile {
        QString temporary;
        QString target;
    };
    static std::optional<StagedFile> stageFile(const QString& path, unsigned mode,
                                               const std::function<bool(int fd, QString* error)>& fill, QString* error);
    // The bytes staged as writeFileAtomically writes them (owner only, checked to hold every byte);
    // the reason of a failure as it gives it.
    static std::optional<StagedFile> stageBytes(const QString& path, const QByteArray& bytes, QString* error);
    static bool placeStagedFile(const StagedFile& staged, QString* error);
    static void discardStagedFile(const StagedFile& staged);
    // How the temporary files of replaceFile begin; six letters or digits follow.
    static constexpr const char* kTemporaryPrefix = ".saving-";
    // The folder part of an absolute path, taken from the text alone ("/" for a file at the root):
    // a ".." in it still means what the system makes of it.
    static QString folderOf(const QString& path);
    // Writes every byte to a descriptor, writing again after a short count (the next write says
    // why). False with the reason in `error` ("short write: 4096 of 7000 bytes: ...").
    static bool writeAll(int fd, const char* data, qint64 size, QString* error);
    // A system error as "No space left on device (ENOSPC)": its text, then its name, which stays
    // the same in every locale.
    static QString errnoText(int code);
    // Flushes a folder's entries (new names, renames) to the disk. False with the reason in `error`;
    // a file system that cannot flush a folder (EINVAL) keeps its entries as safe as it makes them.
    static bool syncFolder(const QString& folder, QString* error = nullptr);
    // Flushes a file's content and length to the disk, whoever wrote them. False with the reason in
    // `error`; a file system that cannot flush (EINVAL) keeps the file as safe as it makes it.
    // Safe on any thread.
    static bool syncFile(const QString& path, QString* error = nullptr);

    // True when a failure's reason names a full disk (SQLite's "database or disk is full", ENOSPC
    // of a write here) or the projects folder has less than kMinFreeBytes left.
    static bool isDiskFull(const QString& reason);
    // Less than this is no room for a recording: a second of audio and its files' records.
    static constexpr qint64 kMinFreeBytes = 64 * 1024;

    // The folder and its missing parents (new ones owner-only); true also when it existed. Logs
    // and gives false on error.
    static bool createDir(const QString& path);
    // The folder with everything in it; true when it does not exist. Logs and gives false on error.
    static bool deleteDir(const QString& path);
    // Creates the parent folder, then replaces the file's content with the text as UTF-8 (a reader
    // sees the old or the new content, never half). Logs and gives false on error.
    static bool writeFile(const QString& path, const QString& text);
    // The same for text already encoded as UTF-8 (large documents skip a round trip through UTF-16);
    // the reason of a failure also goes to `error`.
    static bool writeUtf8File(const QString& path, const QByteArray& utf8, QString* error = nullptr);
    // The file decoded as UTF-8 (bad bytes replaced); nothing, after a logged error, when the file
    // is missing or unreadable.
    static std::optional<QString> readFile(const QString& path);
    // The segments of a transcript document; an empty list when the file is missing or malformed.
    static QList<Segment> readJsonFile(const QString& path);
    // Length in bytes; nothing when no file exists at the path.
    static std::optional<int64_t> getFileSize(const QString& path);
    // True when anything (file, folder, link, even a dangling one) exists at the path.
    static bool pathExists(const QString& path);
    // True when `path` names an existing entry strictly inside `folder`, links resolved.
    static bool isInsideFolder(const QString& path, const QString& folder);

    // Copies each entry of `source` into `target` (files replaced, folders recursively, links
    // skipped). Throws FileSystemError when a folder is missing or a copy fails.
    static void copyDirectoryContents(const QString& source, const QString& target);
    // The sibling of the folder at `path` named `newName`. Throws FileSystemError("Dir不存在").
    static QString replaceLastDirName(const QString& path, const QString& newName);
    // Renames the file to `newBaseName` plus its own extension in the same folder and gives the new
    // path. Throws FileSystemError "文件不存在" or "同名文件已存在".
    static QString renameLocalFile(const QString& path, const QString& newBaseName);

    // Every character but ASCII letters and digits, "_", CJK ideographs U+4E00-U+9FA5, "." and "-"
    // becomes "_" (one per code point).
    static QString sanitizeFileName(const QString& text);
    // False when the text holds ".", "*", "/" or a backslash.
    static bool isValidFileName(const QString& text);
    // Today's local date as "yyyy/MM/dd".
    static QString getFolderNameByCurrentDate();
    // The project folders' root: "file" under the support folder.
    static QString getRealPath();
    // Local wall-clock time counted as if it were UTC, in milliseconds.
    static int64_t getNowMillisecondsSinceEpochWithUtcOffset();

private:
    // The preference "supportPath", or the empty text.
    static QString supportPath();
};

}  // namespace app
