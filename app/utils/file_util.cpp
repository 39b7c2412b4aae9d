/*
 * Finds the support folder's files and subfolders, keeps the log switch in a small JSON file, and
 * replaces files so that a reader sees either the old content or the new content. stageFile
 * follows a symbolic-link chain to its end and makes a temporary file beside that target with
 * mkostemp. A caller's fill callback writes into it, and the file is then flushed and given its
 * mode. placeStagedFile renames it over the target, and writeFileAtomically also flushes the
 * folder. The other helpers create, delete, copy and rename folders and files, read UTF-8 text and
 * transcript documents, and clean up names.
 */
#include "file_util.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QStorageInfo>
#include <cerrno>
#include <cstring>

#include "app_paths.h"
#include "clock.h"
#include "log_util.h"
#include "preferences/pref.h"

namespace app {

QString FileUtil::getFlagFilePath() {
    return QDir(AppPaths::supportFolder()).filePath(QStringLiteral("database/flag.json"));
}

// Parsing with allow_exceptions set to false gives a discarded value instead of throwing on
// malformed text. A missing file gives an empty object without a log entry; a file that cannot be
// opened or is invalid is logged.
nlohmann::ordered_json FileUtil::readFlagJson() {
    QFile file(getFlagFilePath());
    if (!file.exists()) return nlohmann::ordered_json::object();
    if (!file.open(QIODevice::ReadOnly)) {
        LogUtil::error("fileUtil", "readFlagJson error: " + file.errorString());
        return nlohmann::ordered_json::object();
    }
    QByteArray bytes = file.readAll();
    auto parsed = nlohmann::ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (parsed.is_discarded()) {
        LogUtil::error("fileUtil", QStringLiteral("readFlagJson error: invalid JSON"));
        return nlohmann::ordered_json::object();
    }
    return parsed;
}

bool FileUtil::writeFlagJson(int value) {
    nlohmann::ordered_json object = readFlagJson();
    // Valid JSON that is not an object, such as the array [1], parses without error. It is
    // replaced as a whole so that indexing by key below works.
    if (!object.is_object()) object = nlohmann::ordered_json::object();
    object["log_enable"] = value;
    QString path = getFlagFilePath();
    // The "database" folder is made first because mkostemp in stageFile cannot create a file in a
    // folder that does not exist.
    AppPaths::makePrivatePath(QFileInfo(path).absolutePath());
    // Indent of 2 with ensure_ascii off; the replace handler writes U+FFFD for invalid UTF-8 in
    // stored strings instead of throwing.
    std::string text = object.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return writeFileAtomically(path, QByteArray::fromStdString(text));
}

QString FileUtil::getApplicationLogPath() { return QDir(AppPaths::supportFolder()).filePath(QStringLiteral("logs")); }

// With the preference empty the result is the relative "logs", so it depends on the process's
// working folder.
QString FileUtil::getNativeLogPath() {
    QString support = PrefUtil::getString("supportPath").value_or(QString());
    return support.isEmpty() ? QStringLiteral("logs") : QDir(support).filePath(QStringLiteral("logs"));
}

bool FileUtil::initCreateDir(const QString& supportPath) {
    bool ok = createDir(supportPath);
    // An earlier version created these readable by everyone: they are tightened at each start.
    QFile::setPermissions(supportPath, AppPaths::kPrivateFolder);
    for (const char* name : {"database", "audio", "logs", "file"}) {
        QString folder = QDir(supportPath).filePath(name);
        // createDir comes before "&& ok", so each folder is still attempted after an earlier one
        // failed, and ok stays false once any fails.
        ok = createDir(folder) && ok;
        QFile::setPermissions(folder, AppPaths::kPrivateFolder);
    }
    for (const char* name : {"database", "logs"}) {
        // The iterator has no Subdirectories flag, so only the top level is changed. Hidden
        // includes dot-files, and NoSymLinks keeps setPermissions off the files that links point
        // to.
        QDirIterator files(QDir(supportPath).filePath(name), QDir::Files | QDir::Hidden | QDir::NoSymLinks);
        while (files.hasNext()) QFile::setPermissions(files.next(), AppPaths::kPrivateFile);
    }
    return ok;
}

QString FileUtil::errnoText(int code) {
    // strerrorname_np gives null for a code it does not know, and the number is shown instead. For
    // example, ENOSPC gives "No space left on device (ENOSPC)", where only the first part changes
    // with the locale.
    const char* name = strerrorname_np(code);
    return QString::fromLocal8Bit(std::strerror(code)) + " (" +
           (name ? QString::fromLatin1(name) : "errno " + QString::number(code)) + ')';
}

// write may take fewer bytes than asked, so the loop moves past what was taken. For example, with
// size 7000, 4096 are taken and the next write fails with ENOSPC, giving "short write: 4096 of
// 7000 bytes: No space left on device (ENOSPC)".
bool FileUtil::writeAll(int fd, const char* data, qint64 size, QString* error) {
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        // errno is read only when write returned -1. An interrupted call is retried without
        // counting.
        if (n < 0 && errno == EINTR) continue;
        // A return of 0 makes no progress and would loop forever, so it is reported as EIO.
        if (n <= 0) {
            if (error)
                *error = QStringLiteral("short write: %1 of %2 bytes: %3")
                             .arg(done)
                             .arg(size)
                             .arg(errnoText(n < 0 ? errno : EIO));
            return false;
        }
        done += n;
    }
    return true;
}

namespace {

// The kernel's own limit on the links one path may pass through.
constexpr int kFileUtilMaxLinkHops = 40;

// The file a write to `path` (absolute) gives new content: the path itself, or for a symbolic link
// the end of its chain, so that the link stays a link and its target gets the content. A relative
// link is read from the folder that holds it; the text is never tidied (a ".." after a linked
// folder must go where the system takes it). A dangling link names the file to be made.
bool fileUtilWriteTarget(const QByteArray& path, QByteArray* target, QString* error) {
    QByteArray current = path;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        // A failing lstat (the entry does not exist) or an entry that is not a link ends the walk
        // at that path, which is then the file to write or create.
        if (::lstat(current.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *target = current;
            return true;
        }
        // hops counts the links already followed, so at most 40 are followed. Meeting a 41st link
        // gives ELOOP.
        if (hops == kFileUtilMaxLinkHops) {
            *error = FileUtil::errnoText(ELOOP) + " while following the links";
            return false;
        }
        char link[PATH_MAX];
        const ssize_t n = ::readlink(current.constData(), link, sizeof link);
        // readlink does not add a terminator and quietly truncates. A result that fills the whole
        // buffer may be cut short, so it is refused as ENAMETOOLONG.
        if (n < 0 || n == ssize_t(sizeof link)) {
            *error = FileUtil::errnoText(n < 0 ? errno : ENAMETOOLONG) + " while reading the link " +
                     QFile::decodeName(current);
            return false;
        }
        const QByteArray next(link, n);
        // A relative link replaces only the last component. For example, "/a/b/link" pointing at
        // "../c" becomes "/a/b/../c", left as is.
        current = next.startsWith('/') ? next : current.left(current.lastIndexOf('/') + 1) + next;
    }
}

}  // namespace

std::optional<FileUtil::StagedFile> FileUtil::stageFile(const QString& path, unsigned mode,
                                                        const std::function<bool(int fd, QString* error)>& fill,
                                                        QString* error) {
    auto fail = [&](const QString& text) -> std::optional<StagedFile> {
        if (error) *error = text;
        return std::nullopt;
    };
    QString reason;
    QByteArray target;
    // The path is made absolute so that target always holds a '/'. A relative path is resolved
    // against the working folder.
    if (!fileUtilWriteTarget(QFile::encodeName(QFileInfo(path).absoluteFilePath()), &target, &reason))
        return fail(reason);
    const qsizetype slash = target.lastIndexOf('/');
    // A target directly under the root, such as "/f", has its slash at 0, so the folder is "/".
    const QByteArray folder = slash > 0 ? target.left(slash) : QByteArray("/");
    // The temporary file sits in the target's own folder, so the rename in placeStagedFile stays
    // on one file system.
    QByteArray temp = folder + '/' + kTemporaryPrefix + "XXXXXX";
    // mkostemp replaces the six X characters and creates the file exclusively with mode 0600.
    // O_CLOEXEC keeps the descriptor out of child processes started meanwhile.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return fail(errnoText(errno) + " while creating a temporary file in " + QFile::decodeName(folder));
    // The data must be on the disk before the name points at it; file systems that allocate at
    // write-back report a full disk only at the flush.
    bool ok = fill(fd, &reason);
    // Each later step runs only while ok is true, but close always runs so the descriptor is
    // released. A close error is reported only when nothing failed before it.
    if (ok && ::fdatasync(fd) != 0) {
        reason = errnoText(errno) + " while flushing";
        ok = false;
    }
    // The final mode is set before the file gets its final name, so the name never appears with
    // the temporary 0600 mode unless that is the mode asked for.
    if (ok && ::fchmod(fd, mode_t(mode)) != 0) {
        reason = errnoText(errno) + " while setting the permissions";
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        reason = errnoText(errno) + " while closing";
        ok = false;
    }
    // Only the temporary file is removed; the target has not been touched yet.
    if (!ok) {
        ::unlink(temp.constData());
        return fail(reason);
    }
    return StagedFile{QFile::decodeName(temp), QFile::decodeName(target)};
}

bool FileUtil::placeStagedFile(const StagedFile& staged, QString* error) {
    // rename replaces any file at the target in one step. A reader opening the target gets either
    // the old file or the new one.
    if (::rename(QFile::encodeName(staged.temporary).constData(), QFile::encodeName(staged.target).constData()) == 0)
        return true;
    if (error) *error = errnoText(errno) + " while renaming";
    // After a failed rename the temporary file is removed, so the StagedFile must not be placed
    // again.
    discardStagedFile(staged);
    return false;
}

void FileUtil::discardStagedFile(const StagedFile& staged) {
    ::unlink(QFile::encodeName(staged.temporary).constData());
}

bool FileUtil::replaceFile(const QString& path, unsigned mode, const std::function<bool(int fd, QString* error)>& fill,
                           QString* error, QString* placedAt) {
    std::optional<StagedFile> staged = stageFile(path, mode, fill, error);
    if (!staged || !placeStagedFile(*staged, error)) return false;
    // placedAt receives the end of the link chain, not the path given, so that a caller flushes
    // the right folder.
    if (placedAt) *placedAt = staged->target;
    return true;
}

namespace {
// Writes every byte and checks that the file holds them all.
std::function<bool(int, QString*)> writeWhole(const QByteArray& bytes) {
    // The lambda holds a reference to bytes, so it must run while those bytes live, as it does in
    // both calls below.
    return [&bytes](int fd, QString* e) {
        if (!FileUtil::writeAll(fd, bytes.constData(), bytes.size(), e)) return false;
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            *e = FileUtil::errnoText(errno) + " while checking the size";
            return false;
        }
        // The temporary file starts empty, so its size must equal the byte count exactly; fstat
        // confirms what the system holds.
        if (st.st_size == bytes.size()) return true;
        *e = QStringLiteral("short write: %1 of %2 bytes in the file").arg(qint64(st.st_size)).arg(bytes.size());
        return false;
    };
}
}  // namespace

std::optional<FileUtil::StagedFile> FileUtil::stageBytes(const QString& path, const QByteArray& bytes, QString* error) {
    QString reason;
    // The 0600 mode and writeWhole match writeFileAtomically, so staged and directly written files
    // look the same.
    std::optional<StagedFile> staged = stageFile(path, 0600, writeWhole(bytes), &reason);
    if (!staged && error) *error = "writing " + path + ": " + reason;
    return staged;
}

bool FileUtil::writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error,
                                   QString* folderWarning) {
    QString reason, placed;
    const bool written = replaceFile(path, 0600 /* owner only */, writeWhole(bytes), &reason, &placed);
    if (!written) {
        if (error) *error = "writing " + path + ": " + reason;
        return false;
    }
    // The new name itself is kept across a power cut only once the folder is flushed. The file is
    // whole and in place already, so a folder that cannot be flushed is only logged.
    const QString folder = folderOf(placed);
    QString folderError;
    if (!syncFolder(folder, &folderError)) {
        const QString warning = "cannot flush the folder " + folder + " (" + folderError + ")";
        if (folderWarning)
            *folderWarning = warning;
        else
            LogUtil::warning("fileUtil", warning);
    }
    return true;
}

// For example, "/a/b/c.txt" gives "/a/b", and "/c.txt" (slash at 0) gives "/".
QString FileUtil::folderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash > 0 ? path.left(slash) : QStringLiteral("/");
}

bool FileUtil::syncFolder(const QString& folder, QString* error) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // When open fails, errno comes from open. It is consulted after fsync only when fsync failed,
    // and EINVAL there counts as success.
    const bool ok = fd >= 0 && (::fsync(fd) == 0 || errno == EINVAL);
    // errno is captured before close, which could change it.
    if (!ok && error) *error = errnoText(errno);
    if (fd >= 0) ::close(fd);
    return ok;
}

bool FileUtil::syncFile(const QString& path, QString* error) {
    // O_NOFOLLOW makes a symbolic link at the path fail with ELOOP instead of flushing the link's
    // target.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    const bool ok = fd >= 0 && (::fdatasync(fd) == 0 || errno == EINVAL);
    if (!ok && error) *error = errnoText(errno) + " while flushing " + path;
    if (fd >= 0) ::close(fd);
    return ok;
}

bool FileUtil::isDiskFull(const QString& reason) {
    // "disk is full" matches SQLite's message, and "ENOSPC" matches the name that errnoText
    // appends.
    if (reason.contains(QLatin1String("disk is full")) || reason.contains(QLatin1String("ENOSPC"))) return true;
    QStorageInfo storage(getRealPath());
    // Measures the file system holding the projects folder. An invalid QStorageInfo, such as for a
    // missing path, counts as not full. For example, 60000 bytes free is below 65536, so the
    // result is true.
    return storage.isValid() && storage.bytesAvailable() < kMinFreeBytes;
}

QString FileUtil::supportPath() { return PrefUtil::getString("supportPath").value_or(QString()); }

bool FileUtil::createDir(const QString& path) {
    // An existing folder returns true without its permissions being changed.
    if (QFileInfo(path).isDir()) return true;
    if (path.isEmpty() || !AppPaths::makePrivatePath(path)) {
        LogUtil::error("fileUtil", "createDir error: cannot create " + path);
        return false;
    }
    return true;
}

bool FileUtil::deleteDir(const QString& path) {
    QFileInfo info(path);
    // isDir follows links, so a link to a file, a dangling link or a plain file returns true with
    // nothing removed. isSymLink then tells a link to a folder apart from a real folder.
    if (!info.isDir()) return true;
    if (info.isSymLink()) {
        // A link to a folder: remove the link, never what it points at.
        if (QFile::remove(path)) return true;
        LogUtil::error("fileUtil", "deleteDir error: cannot remove the link " + path);
        return false;
    }
    if (!QDir(path).removeRecursively()) {
        LogUtil::error("fileUtil", "deleteDir error: cannot remove everything in " + path);
        return false;
    }
    return true;
}

bool FileUtil::writeFile(const QString& path, const QString& text) { return writeUtf8File(path, text.toUtf8()); }

bool FileUtil::writeUtf8File(const QString& path, const QByteArray& utf8, QString* error) {
    if (!createDir(QFileInfo(path).absolutePath())) {
        LogUtil::error("fileUtil", "Failed to create directory for file: " + path);
        if (error) *error = "cannot create the folder of " + path;
        return false;
    }
    QString reason;
    if (!writeFileAtomically(path, utf8, &reason)) {
        LogUtil::error("fileUtil", "writeFile error: " + reason);
        if (error) *error = reason;
        return false;
    }
    return true;
}

namespace {

std::optional<QByteArray> readBytes(const QString& path) {
    QFile file(path);
    // isFile follows links, so a folder or missing path is refused before open, while a link to a
    // file is read.
    if (!QFileInfo(path).isFile()) {
        LogUtil::error("fileUtil", "File does not exist: " + path);
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        LogUtil::error("fileUtil", "readFile error: " + file.errorString() + " (" + path + ")");
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    // readAll can stop partway on a read error, so the device error is checked before the bytes
    // are trusted.
    if (file.error() != QFileDevice::NoError) {
        LogUtil::error("fileUtil", "readFile error: " + file.errorString() + " (" + path + ")");
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

std::optional<QString> FileUtil::readFile(const QString& path) {
    std::optional<QByteArray> bytes = readBytes(path);
    if (!bytes) return std::nullopt;
    // fromUtf8 replaces invalid sequences with U+FFFD.
    return QString::fromUtf8(*bytes);
}

QList<Segment> FileUtil::readJsonFile(const QString& path) {
    std::optional<QByteArray> bytes = readBytes(path);
    if (!bytes) return {};
    try {
        // Text that is not valid UTF-8 is decoded with replacement characters, as readFile does.
        if (!QByteArrayView(*bytes).isValidUtf8()) *bytes = QString::fromUtf8(*bytes).toUtf8();
        return Segment::decodeDocument(*bytes);
    } catch (const TranscriptFormatError& e) {
        LogUtil::error("fileUtil", "readJsonFile error: " + QString::fromUtf8(e.what()));
        return {};
    }
}

std::optional<int64_t> FileUtil::getFileSize(const QString& path) {
    QFileInfo info(path);
    // Following links, a link to a file gives its target's size; a folder gives nothing.
    if (!info.isFile()) return std::nullopt;
    return info.size();
}

bool FileUtil::pathExists(const QString& path) {
    struct stat st;
    // lstat does not follow links, so a dangling link counts as existing. An empty path is refused
    // before the call.
    return !path.isEmpty() && lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool FileUtil::isInsideFolder(const QString& path, const QString& folder) {
    if (path.isEmpty() || folder.isEmpty() || QDir::isRelativePath(path) || QDir::isRelativePath(folder)) return false;
    // canonicalFilePath resolves links and "..", and gives an empty text when the entry is
    // missing.
    QString target = QFileInfo(path).canonicalFilePath();
    QString root = QFileInfo(folder).canonicalFilePath();
    if (target.isEmpty() || root.isEmpty()) return false;
    // The trailing slash keeps "/data/ab" from counting as inside "/data/a"; a root of "/" is left
    // as is.
    if (!root.endsWith('/')) root += '/';
    // The size test excludes the folder itself.
    return target.startsWith(root) && target.size() > root.size();
}

void FileUtil::copyDirectoryContents(const QString& source, const QString& target) {
    if (!QFileInfo(source).isDir())
        throw FileSystemError("sourceDir 不存在: sourceDir: " + QDir::toNativeSeparators(source), source);
    if (!QFileInfo(target).isDir())
        throw FileSystemError("targetDir 不存在: targetDir: " + QDir::toNativeSeparators(target), target);
    const QFileInfoList entries =
        QDir(source).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // Checked first because isDir and isFile follow links. Other entries such as sockets or
        // pipes match neither branch and are passed over.
        if (entry.isSymLink()) continue;
        QString destination = QDir(target).filePath(entry.fileName());
        if (entry.isDir()) {
            // When createDir fails, it logs and that subfolder is skipped without an exception.
            if (createDir(destination)) copyDirectoryContents(entry.filePath(), destination);
        } else if (entry.isFile()) {
            // QFile::copy will not overwrite an existing file, so the old one is removed first.
            if (pathExists(destination) && !QFile::remove(destination))
                throw FileSystemError("Cannot replace file", destination);
            QFile file(entry.filePath());
            if (!file.copy(destination))
                throw FileSystemError("Cannot copy file: " + file.errorString(), entry.filePath());
        }
    }
}

QString FileUtil::replaceLastDirName(const QString& path, const QString& newName) {
    if (!QFileInfo(path).isDir()) throw FileSystemError(QStringLiteral("Dir不存在"), path);
    QString trimmed = path;
    while (!trimmed.isEmpty() && trimmed.back().isSpace()) trimmed.chop(1);
    if (trimmed.size() > 1 && trimmed.endsWith('/')) trimmed.chop(1);
    return QDir(QFileInfo(trimmed).path()).filePath(newName);
}

QString FileUtil::renameLocalFile(const QString& path, const QString& newBaseName) {
    QFileInfo info(path);
    if (!info.isFile()) throw FileSystemError(QStringLiteral("文件不存在"), path);
    QString name = info.fileName();
    // The extension starts at the last dot and includes it. For example, "a.tar.gz" keeps ".gz",
    // ".bashrc" keeps the whole name, and a name without a dot keeps nothing.
    qsizetype dot = name.lastIndexOf('.');
    QString extension = dot >= 0 ? name.mid(dot) : QString();
    QString target = info.dir().filePath(newBaseName + extension);
    if (pathExists(target)) throw FileSystemError(QStringLiteral("同名文件已存在"), target);
    QFile file(path);
    if (!file.rename(target)) throw FileSystemError("Cannot rename file: " + file.errorString(), path);
    return target;
}

QString FileUtil::sanitizeFileName(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A character outside the Basic Multilingual Plane (a surrogate pair) counts as one;
        // a lone surrogate too.
        char32_t c = text[i].unicode();
        // A valid pair is read as one code point and both units are consumed; a lone surrogate
        // stays a single unit.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '.' || c == '-' || (c >= 0x4E00 && c <= 0x9FA5);
        // Every kept code point is at most U+9FA5, so it fits in one QChar; each removed one, a
        // pair included, becomes one "_". For example, "a😀b" gives "a_b".
        result += keep ? QChar(char16_t(c)) : QChar('_');
    }
    return result;
}

bool FileUtil::isValidFileName(const QString& text) {
    // The check runs over UTF-16 units; an empty text is accepted.
    for (QChar c : text)
        if (c == '.' || c == '*' || c == '/' || c == '\\') return false;
    return true;
}

QString FileUtil::getFolderNameByCurrentDate() {
    // The C locale keeps the digits ASCII whatever the user's locale. The slashes make three
    // nested folder levels when the result is used as a path.
    return QLocale::c().toString(Clock::now().toLocalTime(), QStringLiteral("yyyy/MM/dd"));
}

QString FileUtil::getRealPath() {
    QString support = supportPath();
    return support.isEmpty() ? QStringLiteral("file") : QDir(support).filePath(QStringLiteral("file"));
}

int64_t FileUtil::getNowMillisecondsSinceEpochWithUtcOffset() {
    QDateTime now = Clock::now().toLocalTime();
    // The local offset is added to the UTC count. For example, at UTC+8 that adds 8 × 3600 × 1000
    // = 28,800,000 ms.
    return now.toMSecsSinceEpoch() + int64_t(now.offsetFromUtc()) * 1000;
}

}  // namespace app
