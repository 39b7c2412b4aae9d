#pragma once
// The flushes, renames, removals and writes this process makes while a log is open, in order: the
// test program stands in for the C library's fdatasync, fsync, rename, unlink, write and pwrite64
// (the program's own definitions come first for the libraries it loads too, SQLite's included)
// and passes each call on to the real one. Writes to pipes and sockets are left out.
#include <QString>
#include <functional>
#include <thread>
#include <vector>

namespace testing_support {

struct DiskCall {
    // A flush is logged as it begins (DataSync, Sync) and again as it returns (Flushed).
    enum Kind { DataSync, Sync, Rename, Unlink, Write, Flushed } kind;
    QString path;            // the flushed, removed or written file or folder; the old name of a rename
    QString to;              // the new name of a rename
    std::thread::id thread;  // the caller
};

// Records from construction to destruction; one at a time.
class DiskCallLog {
public:
    // `beforeCall`, when given, runs (on the caller's thread, in any thread) before each flush,
    // rename, removal and write goes on to the system: it may stall the call, change the files,
    // or end the process where the call would have run.
    explicit DiskCallLog(std::function<void(const DiskCall&)> beforeCall = {});
    ~DiskCallLog();
    DiskCallLog(const DiskCallLog&) = delete;
    DiskCallLog& operator=(const DiskCallLog&) = delete;
    std::vector<DiskCall> calls() const;
};

// The index of the first call of `kind` on `path` (the new name of a rename) from `from` on;
// calls.size() when there is none.
size_t indexOfDiskCall(const std::vector<DiskCall>& calls, DiskCall::Kind kind, const QString& path, size_t from = 0);
// True when `file` was written before call `at` and a flush of it began after its last such write
// and returned before `at` (on the thread of call `at`, or on another one): what the file held then
// was on the disk when `at` ran.
bool flushedBefore(const std::vector<DiskCall>& calls, const QString& file, size_t at);
// The same for a file that may have been written before the log opened: true when a flush of it
// that returned before `at` began after the last write to it that the log saw, if any.
bool flushedAfterLastWriteBefore(const std::vector<DiskCall>& calls, const QString& file, size_t at);

}  // namespace testing_support
