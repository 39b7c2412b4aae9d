/*
 * Intercepts the C library's flush, rename, unlink and write calls by defining them in the test
 * program. While a DiskCallLog is open, each call is recorded in one process-wide list and then
 * passed on to the next definition that dlsym(RTLD_NEXT) finds. A flush is recorded twice, as it
 * starts and as it returns, so the helpers below can tell whether it had finished before a later
 * call, even on another thread. calls() hands out a copy in which rename and unlink paths are made
 * canonical, so they compare equal to the paths read back from /proc/self/fd.
 */
#include "disk_call_log.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>

namespace testing_support {
namespace {

// Guards g_diskCalls and g_diskCallHooks; the hooks only read the atomics below without taking it.
std::mutex g_diskCallMutex;
std::vector<DiskCall> g_diskCalls;
// Checked without the lock by every intercepted call, so while no log is open each call costs one
// atomic load.
std::atomic<bool> g_diskCallsOpen{false};
// Set while a log with a hook is open. A call may still be reading a hook when its log ends, so
// every hook is kept (reachable) for the rest of the process.
std::atomic<const std::function<void(const DiskCall&)>*> g_beforeDiskCall{nullptr};
// Owns every hook ever given and is never cleared, so the pointer in g_beforeDiskCall stays valid
// even after its log has closed.
std::vector<std::unique_ptr<std::function<void(const DiskCall&)>>> g_diskCallHooks;

// canonicalFilePath is empty for a path that no longer exists, such as a removed file or the old
// name of a rename; the cleaned absolute path is used instead.
QString canonicalOf(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

// readlink does not add a terminating NUL, so only the n bytes it returns are used, and the buffer
// is kept one byte short. A pipe reads back as a name not starting with '/', and a failed read
// gives an empty string.
QString pathOfDescriptor(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n > 0 ? QString::fromLocal8Bit(target, int(n)) : QString();
}

void recordDiskCall(DiskCall call) {
    if (!g_diskCallsOpen) return;
    call.thread = std::this_thread::get_id();
    // A Flushed entry marks a call that has already left the system, so it never runs the hook.
    const bool before = call.kind != DiskCall::Flushed;
    {
        std::lock_guard lock(g_diskCallMutex);
        g_diskCalls.push_back(call);
    }
    // The hook runs after the lock is released: a hook that itself writes or flushes comes back
    // into this function, and the non-recursive mutex would otherwise deadlock.
    if (const auto* hook = g_beforeDiskCall.load(); hook && before) (*hook)(call);
}

// RTLD_NEXT skips this program's own definition and finds the next one in load order, the C
// library's.
template <typename F> F realFunction(const char* name) { return reinterpret_cast<F>(dlsym(RTLD_NEXT, name)); }

}  // namespace

// Clears what the previous log recorded. The hook is moved to the heap so that its address stays
// fixed once published.
DiskCallLog::DiskCallLog(std::function<void(const DiskCall&)> beforeCall) {
    std::lock_guard lock(g_diskCallMutex);
    g_diskCalls.clear();
    if (beforeCall) {
        g_diskCallHooks.push_back(std::make_unique<std::function<void(const DiskCall&)>>(std::move(beforeCall)));
        g_beforeDiskCall = g_diskCallHooks.back().get();
    }
    // Opened last, after the hook is published, so the first recorded call already sees it.
    g_diskCallsOpen = true;
}

DiskCallLog::~DiskCallLog() {
    // The entries are kept after closing; only the next log's constructor clears them.
    g_diskCallsOpen = false;
    g_beforeDiskCall = nullptr;
}

std::vector<DiskCall> DiskCallLog::calls() const {
    std::lock_guard lock(g_diskCallMutex);
    std::vector<DiskCall> out = g_diskCalls;
    for (DiskCall& c : out) {
        // Renamed and removed paths are compared with the canonical paths of descriptors.
        if (c.kind == DiskCall::Rename || c.kind == DiskCall::Unlink) {
            // The removed file itself no longer exists, so only its folder is made canonical and
            // the name is appended, e.g. "/tmp/a/../b/f" becomes "/tmp/b/f".
            c.path = QDir(canonicalOf(QFileInfo(c.path).absolutePath())).filePath(QFileInfo(c.path).fileName());
            c.to = canonicalOf(c.to);
        }
    }
    return out;
}

// A Rename matches on its new name. Returning calls.size() when nothing matches lets a caller pass
// the result + 1 as the next `from`.
size_t indexOfDiskCall(const std::vector<DiskCall>& calls, DiskCall::Kind kind, const QString& path, size_t from) {
    for (size_t i = from; i < calls.size(); ++i)
        if (calls[i].kind == kind && (kind == DiskCall::Rename ? calls[i].to : calls[i].path) == path) return i;
    return calls.size();
}

// True when the flush that call `i` began returned before call `at`.
bool flushReturnedBefore(const std::vector<DiskCall>& calls, size_t i, size_t at) {
    // Calls on one thread are recorded in the order they ran, so a flush started earlier on the
    // same thread has already returned.
    if (calls[i].thread == calls[at].thread) return true;  // one thread: it returned before `at` began
    // On another thread, the flush counts only if its own Flushed entry, with the same thread and
    // path, lies between the start and `at`.
    for (size_t j = i + 1; j < at; ++j)
        if (calls[j].kind == DiskCall::Flushed && calls[j].thread == calls[i].thread && calls[j].path == calls[i].path)
            return true;
    return false;
}

bool isFlushStart(const DiskCall& call) { return call.kind == DiskCall::DataSync || call.kind == DiskCall::Sync; }

bool flushedBefore(const std::vector<DiskCall>& calls, const QString& file, size_t at) {
    if (at >= calls.size()) return false;
    // `at` serves as the "no write seen" marker. Example: [Write f, DataSync f, Flushed f, Rename]
    // with at = 3 gives lastWrite 0, and the DataSync at 1 on the same thread makes the result
    // true.
    size_t lastWrite = at;
    for (size_t i = 0; i < at; ++i)
        if (calls[i].kind == DiskCall::Write && calls[i].path == file) lastWrite = i;
    if (lastWrite == at) return false;
    for (size_t i = lastWrite + 1; i < at; ++i)
        if (isFlushStart(calls[i]) && calls[i].path == file && flushReturnedBefore(calls, i, at)) return true;
    return false;
}

bool flushedAfterLastWriteBefore(const std::vector<DiskCall>& calls, const QString& file, size_t at) {
    if (at >= calls.size()) return false;
    bool flushed = false;
    // Each write to the file clears the flag and each finished flush sets it, so only the order
    // after the last logged write matters. With no write logged, any finished flush is enough.
    for (size_t i = 0; i < at; ++i) {
        if (calls[i].path != file) continue;
        if (calls[i].kind == DiskCall::Write) flushed = false;
        if (isFlushStart(calls[i]) && flushReturnedBefore(calls, i, at)) flushed = true;
    }
    return flushed;
}

}  // namespace testing_support

using testing_support::DiskCall;

extern "C" int fdatasync(int fd) {
    // The static local resolves the real function once, on first use, with thread-safe
    // initialization.
    static const auto real = testing_support::realFunction<int (*)(int)>("fdatasync");
    if (testing_support::g_diskCallsOpen)
        testing_support::recordDiskCall({DiskCall::DataSync, testing_support::pathOfDescriptor(fd), {}});
    const int result = real(fd);
    // Saved because the second recordDiskCall (readlink, allocation) may overwrite errno before
    // the caller reads it.
    const int error = errno;  // the caller reads the flush's own
    if (testing_support::g_diskCallsOpen)
        testing_support::recordDiskCall({DiskCall::Flushed, testing_support::pathOfDescriptor(fd), {}});
    errno = error;
    return result;
}

extern "C" int fsync(int fd) {
    static const auto real = testing_support::realFunction<int (*)(int)>("fsync");
    if (testing_support::g_diskCallsOpen)
        testing_support::recordDiskCall({DiskCall::Sync, testing_support::pathOfDescriptor(fd), {}});
    const int result = real(fd);
    const int error = errno;  // the caller reads the flush's own
    if (testing_support::g_diskCallsOpen)
        testing_support::recordDiskCall({DiskCall::Flushed, testing_support::pathOfDescriptor(fd), {}});
    errno = error;
    return result;
}

extern "C" int rename(const char* from, const char* to) noexcept {
    static const auto real = testing_support::realFunction<int (*)(const char*, const char*)>("rename");
    if (testing_support::g_diskCallsOpen)
        testing_support::recordDiskCall({DiskCall::Rename, QString::fromLocal8Bit(from), QString::fromLocal8Bit(to)});
    return real(from, to);
}

extern "C" int unlink(const char* path) noexcept {
    static const auto real = testing_support::realFunction<int (*)(const char*)>("unlink");
    if (testing_support::g_diskCallsOpen)
        testing_support::recordDiskCall({DiskCall::Unlink, QString::fromLocal8Bit(path), {}});
    return real(path);
}

extern "C" ssize_t write(int fd, const void* data, size_t size) {
    static const auto real = testing_support::realFunction<ssize_t (*)(int, const void*, size_t)>("write");
    if (testing_support::g_diskCallsOpen) {
        // Pipes and sockets (the event loop's wake-ups, the sound server) are no files on the disk.
        const QString path = testing_support::pathOfDescriptor(fd);
        // An empty path, from a failed readlink, is dropped along with pipes and sockets.
        if (path.startsWith(u'/')) testing_support::recordDiskCall({DiskCall::Write, path, {}});
    }
    return real(fd, data, size);
}

extern "C" ssize_t pwrite64(int fd, const void* data, size_t size, off64_t offset) {
    static const auto real = testing_support::realFunction<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    // Unlike write, every descriptor is recorded here, with no filter on the path.
    if (testing_support::g_diskCallsOpen)
        testing_support::recordDiskCall({DiskCall::Write, testing_support::pathOfDescriptor(fd), {}});
    return real(fd, data, size, offset);
}
