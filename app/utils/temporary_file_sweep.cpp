/*
 * Removes the temporary files that interrupted writes leave in the program's own folders.
 * ownFolders turns the preferences and support paths into roots, each with a depth. sweep walks
 * each root through open folder descriptors, and sweepFolder removes matching regular files older
 * than the bound before descending into sub-folders. startAtLaunch fixes the bound at the current
 * time and runs sweep on a worker. It stops and awaits that worker when the program quits, and
 * logs the result on the event loop.
 */
#include "temporary_file_sweep.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "file_util.h"
#include "log_util.h"
#include "preferences/pref.h"
#include "worker_thread.h"

namespace app {
namespace {

const char* const kSweepTag = "fileUtil";

// True only for "." and ".."; names such as ".x" or "..x" are ordinary entries.
bool sweepIsDotEntry(const char* name) { return name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2])); }

qint64 sweepModifiedMs(const struct stat& st) {
    // Sub-millisecond parts are truncated: 10 s and 999999999 ns give 10999 ms.
    return qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

// Removes the entry `name` of the open folder when it is a regular file last written before the
// bound: a temporary file of this run's writes is made after it.
void sweepRemoveIfStale(int folder, const QString& path, const char* name, qint64 beforeMs, SweepResult* result) {
    struct stat st {};
    // AT_SYMLINK_NOFOLLOW stats a link itself, so a link bearing a temporary name is not a regular
    // file here and stays.
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return;
    // A file stamped in the bound's own millisecond or later is kept.
    if (sweepModifiedMs(st) >= beforeMs) return;
    const QString file = path + '/' + QFile::decodeName(name);
    // ENOENT means the file went away between the stat and the unlink, so it counts neither as
    // removed nor as a failure.
    if (::unlinkat(folder, name, 0) == 0)
        result->removed << file;
    else if (errno != ENOENT)
        result->failures << file + ": " + FileUtil::errnoText(errno);
}

// Sweeps the open folder `fd` (taken over) and its sub-folders down to `depth`.
void sweepFolder(int fd, const QString& path, int depth, qint64 beforeMs, SweepResult* result) {
    // On success the DIR owns fd and closedir closes it; on failure fd is still open and is closed
    // here.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        result->failures << path + ": " + FileUtil::errnoText(errno) + " while reading the folder";
        ::close(fd);
        return;
    }
    ++result->foldersRead;
    std::vector<QByteArray> folders;
    while (const dirent* entry = ::readdir(dir)) {
        const unsigned char type = entry->d_type;
        if (sweepIsDotEntry(entry->d_name)) continue;
        // DT_UNKNOWN comes from file systems that report no entry types. A temporary-named entry
        // is then settled by fstatat, and any other entry by openat, where O_DIRECTORY fails for
        // non-folders. Temporary-named entries are never descended into.
        if ((type == DT_REG || type == DT_UNKNOWN) && TemporaryFileSweep::isTemporaryName(entry->d_name))
            sweepRemoveIfStale(::dirfd(dir), path, entry->d_name, beforeMs, result);
        else if (depth > 0 && (type == DT_DIR || type == DT_UNKNOWN))
            folders.emplace_back(entry->d_name);
    }
    // Sub-folders are visited only after the whole listing is read, and the stop request is
    // checked before each one. One descriptor stays open per level, so at most depth plus one are
    // open at a time.
    for (const QByteArray& name : folders) {
        if (WorkerThread::stopRequested()) break;
        // O_NOFOLLOW: a link to a folder elsewhere is not ours to sweep.
        const int sub = ::openat(::dirfd(dir), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // A sub-folder that cannot be opened is skipped without a failure entry.
        if (sub >= 0) sweepFolder(sub, path + '/' + QFile::decodeName(name), depth - 1, beforeMs, result);
    }
    ::closedir(dir);
}

}  // namespace

bool TemporaryFileSweep::isTemporaryName(const char* name) {
    const size_t prefix = std::strlen(FileUtil::kTemporaryPrefix);
    // The name must be the prefix plus exactly six characters, each an ASCII letter or digit; a
    // seventh character, or a '-' among the six, makes it false.
    if (std::strncmp(name, FileUtil::kTemporaryPrefix, prefix) != 0 || std::strlen(name) != prefix + 6) return false;
    for (const char* c = name + prefix; *c; ++c)
        if (!((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9'))) return false;
    return true;
}

QList<SweepRoot> TemporaryFileSweep::ownFolders(const QString& preferencesFolder, const QString& supportFolder) {
    QList<SweepRoot> roots;
    auto add = [&roots](const QString& folder, int depth) {
        // cleanPath drops a trailing slash and "." parts, so "/a/b/" becomes "/a/b" and the joined
        // paths carry no double slash.
        if (!folder.isEmpty() && QDir::isAbsolutePath(folder)) roots.append({QDir::cleanPath(folder), depth});
    };
    add(preferencesFolder, 0);
    // Without an absolute support folder only the preferences folder is swept.
    if (supportFolder.isEmpty() || !QDir::isAbsolutePath(supportFolder)) return roots;
    add(supportFolder, 0);
    const QDir support(supportFolder);
    // These three folders are swept at their own level only.
    for (const char* name : {"database", "logs", "audio"}) add(support.filePath(name), 0);
    add(support.filePath("file"), 4);  // file/yyyy/MM/dd/<project>
    return roots;
}

SweepResult TemporaryFileSweep::sweep(const QList<SweepRoot>& roots, qint64 beforeMs) {
    SweepResult result;
    for (const SweepRoot& root : roots) {
        // A root that cannot be opened, such as one not created yet, is skipped silently and adds
        // no folder read.
        const int fd = ::open(QFile::encodeName(root.folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) sweepFolder(fd, root.folder, root.depth, beforeMs, &result);
    }
    return result;
}

QFuture<SweepResult> TemporaryFileSweep::startAtLaunch() {
    const QString preferences = PreferenceStore::instance().filePath();
    const QList<SweepRoot> roots = ownFolders(preferences.isEmpty() ? QString() : QFileInfo(preferences).absolutePath(),
                                              PrefUtil::getString("supportPath").value_or(QString()));
    // The system's own time, as the file system stamps files; no test clock.
    const qint64 beforeMs = QDateTime::currentMSecsSinceEpoch();
    // Held by this function and by the worker's task, so the promise lives until the later of the
    // two lets go of it.
    auto promise = std::make_shared<QPromise<SweepResult>>();
    promise->start();
    QFuture<SweepResult> future = promise->future();
    QPointer<QThread> worker = WorkerThread::start(QStringLiteral("temporary file sweep"), [promise, roots, beforeMs] {
        promise->addResult(sweep(roots, beforeMs));
        promise->finish();
    });
    // A program that ends meanwhile stops the sweep after the folder it is reading.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, worker, [worker] {
        // worker is the connection's context, so once the thread object is gone the connection
        // goes with it. wait holds up the quit until the sweep has returned.
        WorkerThread::stop(worker);
        worker->wait();
    });
    // The worker writes no log: its findings are logged here, on the event loop.
    return future.then(QCoreApplication::instance(), [](const SweepResult& result) {
        if (!result.removed.isEmpty())
            LogUtil::info(kSweepTag, QStringLiteral("removed %1 temporary files that writes cut off left: %2")
                                         .arg(result.removed.size())
                                         .arg(result.removed.join(", ")));
        for (const QString& failure : result.failures)
            LogUtil::warning(kSweepTag, "sweeping leftover temporary files: " + failure);
        // The result is passed on, so callers of the returned future see the same SweepResult
        // after it has been logged.
        return result;
    });
}

}  // namespace app
