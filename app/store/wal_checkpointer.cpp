#include "wal_checkpointer.h"

#include <sqlite3.h>

#include <chrono>

namespace app {

namespace {
// How long a checkpoint waits for more commits to gather.
constexpr auto kGatherTime = std::chrono::milliseconds(200);
// How long the log must have been left alone before this thread begins it anew.
constexpr auto kIdle = std::chrono::seconds(1);

// The writer's log after its latest commit, in frames (the write-ahead log hook's count).
int walHookFrames(void* frames, sqlite3*, const char*, int count) {
    *static_cast<int*>(frames) = count;
    return SQLITE_OK;
}
}  // namespace

WalCheckpointer::WalCheckpointer(const QString& databasePath) {
    writer_.open(databasePath);
    writer_.exec("PRAGMA busy_timeout = 5000");
    // Its checkpoints flush the log before and the database file after; its commits, as any
    // connection's at NORMAL, flush only the header of a log they begin.
    writer_.exec("PRAGMA synchronous = NORMAL");
    // A log begun anew is cut back to this size.
    writer_.exec("PRAGMA journal_size_limit = 4194304");
    // The hook replaces the automatic checkpoints: this connection checkpoints on its own.
    sqlite3_wal_hook(writer_.handle(), walHookFrames, &commitFrames_);
    pinner_.open(databasePath);
    pinner_.exec("PRAGMA busy_timeout = 5000");
    pinner_.exec("PRAGMA query_only = 1");
    readyPromise_.start();
    ready_ = readyPromise_.future();
    thread_ = std::thread([this] { run(); });
}

WalCheckpointer::~WalCheckpointer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void WalCheckpointer::nudge() {
    {
        std::lock_guard lock(mutex_);
        if (pending_) return;
        pending_ = true;
    }
    wake_.notify_all();
}

void WalCheckpointer::setRestartFramesForTest(int frames, int forcedFrames) {
    restartFrames_ = frames;
    forcedRestartFrames_ = forcedFrames;
}

WalCheckpointer::LogState WalCheckpointer::checkpoint() {
    auto s = writer_.prepare("PRAGMA wal_checkpoint(PASSIVE)");
    if (s.step()) log_ = {int(s.columnInt(1)), int(s.columnInt(2))};
    s.run();
    return log_;
}

void WalCheckpointer::unpin() {
    if (pinner_.inTransaction()) pinner_.exec("ROLLBACK");
}

void WalCheckpointer::pin() {
    unpin();
    pinner_.exec("BEGIN");
    // The read that opens the snapshot: the newest commit, with a read lock above 0 as long as a
    // frame is left that is not copied back.
    auto s = pinner_.prepare("SELECT count(*) FROM \"StoreState\"");
    s.scalarInt();
}

void WalCheckpointer::checkpointAndPin() {
    // Each round copies back up to the pin; frames committed after it stay, and the pin moves on
    // to them. A few rounds are enough: what comes after the last one waits for the next nudge.
    for (int round = 0; round < 3; ++round) {
        const LogState state = checkpoint();
        if (state.frames <= state.copied) return;
        pin();
    }
}

void WalCheckpointer::restartLog() {
    const int framesBefore = log_.frames;
    writer_.exec("BEGIN IMMEDIATE");
    try {
        // With the write lock held nobody else commits: the pin may go, and this commit restarts
        // the log when its snapshot found it all copied back and no reader is left in it.
        unpin();
        writer_.exec(
            "INSERT INTO \"StoreState\" (\"key\", \"value\") VALUES ('logBegun', 1) "
            "ON CONFLICT (\"key\") DO UPDATE SET \"value\" = \"value\" + 1");
        commitFrames_ = 0;
        writer_.exec("COMMIT");
    } catch (const SqliteError&) {
        try {
            writer_.exec("ROLLBACK");
        } catch (const SqliteError&) {
            // Rolled back already.
        }
        throw;
    }
    const int frames = commitFrames_;
    if (frames > 0 && (framesBefore <= 0 || frames < framesBefore)) ++restarts_;
    log_ = {frames, 0};
    // The frames just written are not copied back yet: the pin gets a read lock above 0.
    pin();
}

void WalCheckpointer::run() {
    try {
        const LogState state = checkpoint();
        if (state.frames <= state.copied)
            restartLog();
        else
            pin();
    } catch (const SqliteError&) {
        // The event loop's first commit writes the header then, on its own thread.
    }
    readyPromise_.finish();

    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const int bound = restartFrames_;
        const bool restartDue = bound > 0 && log_.frames >= bound && log_.frames <= log_.copied;
        if (restartDue) {
            if (!wake_.wait_for(lock, kIdle, [this] { return pending_ || stopping_; })) {
                lock.unlock();
                try {
                    restartLog();
                } catch (const SqliteError&) {
                    // Tried again after the next checkpoint.
                }
                lock.lock();
                continue;
            }
        } else {
            wake_.wait(lock, [this] { return pending_ || stopping_; });
        }
        if (stopping_) break;
        if (wake_.wait_for(lock, kGatherTime, [this] { return stopping_; })) break;
        pending_ = false;
        lock.unlock();
        try {
            checkpointAndPin();
            const int forced = forcedRestartFrames_;
            if (forced > 0 && log_.frames >= forced && log_.frames <= log_.copied) restartLog();
        } catch (const SqliteError&) {
            // Busy or failed: the next nudge tries again; the log only grows meanwhile.
        }
        ++checkpoints_;
        lock.lock();
    }
    lock.unlock();
    // The end: everything copied back, so the last connection's close has nothing left to flush.
    try {
        unpin();
        checkpoint();
    } catch (const SqliteError&) {
        // The close of the last connection checkpoints what is left.
    }
}

}  // namespace app
