#pragma once
// The flushes and renames this process makes while a log is open, in order: the test program
// stands in for the C library's fdatasync, fsync and rename (the program's own definitions come
// first for the libraries it loads too) and passes each call on to the real one.
#include <QString>
#include <vector>

namespace file_testing {

struct DiskCall {
    enum Kind { DataSync, Sync, Rename } kind;
    QString path;  // the flushed file or folder; the old name of a rename
    QString to;    // the new name of a rename
};

// Records from construction to destruction; one at a time.
class DiskCallLog {
public:
    DiskCallLog();
    ~DiskCallLog();
    DiskCallLog(const DiskCallLog&) = delete;
    DiskCallLog& operator=(const DiskCallLog&) = delete;
    std::vector<DiskCall> calls() const;
};

}  // namespace file_testing
