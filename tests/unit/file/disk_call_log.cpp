/*
 * Records fdatasync, fsync and rename calls made by the process while a DiskCallLog exists. It
 * does this by defining those C functions in the test program and forwarding each one to the next
 * definition found through dlsym(RTLD_NEXT). A global flag is switched on by the log's constructor
 * and off by its destructor, and a mutex guards the shared list. calls() copies the list and
 * rewrites rename paths to canonical form, so they compare equal to the descriptor paths read from
 * /proc/self/fd.
 */
#include "disk_call_log.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <cstdio>
#include <mutex>

namespace file_testing {
namespace {

std::mutex g_diskCallMutex;
std::vector<DiskCall> g_diskCalls;
std::atomic<bool> g_diskCallsOpen{false};

// canonicalFilePath is empty for a path that does not exist. Such a path falls back to its cleaned
// absolute form instead.
QString canonicalOf(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

// The kernel gives the /proc link of a descriptor as the file's resolved path. readlink writes no
// terminating NUL, so only n bytes are used. A failure gives an empty string.
QString pathOfDescriptor(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n > 0 ? QString::fromLocal8Bit(target, int(n)) : QString();
}

void recordDiskCall(DiskCall call) {
    if (!g_diskCallsOpen) return;
    std::lock_guard lock(g_diskCallMutex);
    g_diskCalls.push_back(std::move(call));
}

// RTLD_NEXT skips the program's own definition and returns the next one in load order, the C
// library's.
template <typename F> F realFunction(const char* name) { return reinterpret_cast<F>(dlsym(RTLD_NEXT, name)); }

}  // namespace

DiskCallLog::DiskCallLog() {
    std::lock_guard lock(g_diskCallMutex);
    g_diskCalls.clear();
    g_diskCallsOpen = true;
}

// The list is kept after destruction; the next log's constructor clears it.
DiskCallLog::~DiskCallLog() { g_diskCallsOpen = false; }

std::vector<DiskCall> DiskCallLog::calls() const {
    std::lock_guard lock(g_diskCallMutex);
    std::vector<DiskCall> out = g_diskCalls;
    for (DiskCall& c : out) {
        // Renamed paths are compared with the canonical paths of descriptors.
        if (c.kind == DiskCall::Rename) {
            // Only the folder of the old name is made canonical, because by the time calls() runs
            // the old name itself no longer exists.
            c.path = QDir(canonicalOf(QFileInfo(c.path).absolutePath())).filePath(QFileInfo(c.path).fileName());
            c.to = canonicalOf(c.to);
        }
    }
    return out;
}

}  // namespace file_testing

using file_testing::DiskCall;

extern "C" int fdatasync(int fd) {
    // The static is set once, on the first call, so dlsym is not repeated for every flush.
    static const auto real = file_testing::realFunction<int (*)(int)>("fdatasync");
    // The flag is checked before pathOfDescriptor, so no /proc lookup happens while no log is
    // open.
    if (file_testing::g_diskCallsOpen)
        file_testing::recordDiskCall({DiskCall::DataSync, file_testing::pathOfDescriptor(fd), {}});
    return real(fd);
}

extern "C" int fsync(int fd) {
    static const auto real = file_testing::realFunction<int (*)(int)>("fsync");
    if (file_testing::g_diskCallsOpen)
        file_testing::recordDiskCall({DiskCall::Sync, file_testing::pathOfDescriptor(fd), {}});
    return real(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept {
    static const auto real = file_testing::realFunction<int (*)(const char*, const char*)>("rename");
    if (file_testing::g_diskCallsOpen)
        file_testing::recordDiskCall({DiskCall::Rename, QString::fromLocal8Bit(from), QString::fromLocal8Bit(to)});
    return real(from, to);
}
