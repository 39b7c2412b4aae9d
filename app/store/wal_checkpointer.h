#pragma once
// Keeps every disk flush of the write-ahead log off the event loop's connection, which commits at
// synchronous = NORMAL without checkpointing (wal_autocheckpoint = 0). At NORMAL a commit flushes
// nothing but the log's header, and only when the commit begins the log at its first frame: an
// empty log, or a "restart" (a writer whose read snapshot found every frame copied back, and no
// reader using the log, starts it over from the top). This thread, with two connections of its
// own, sees to it that neither falls to the event loop:
// - At open, when the log is empty or all copied back, it writes first (a counter in
//   "StoreState"), so the header and its flush are its own. ready() finishes then.
// - It holds a "pin": a read transaction whose snapshot includes frames not yet copied back. A
//   reader like that holds one of the log's read locks above 0, and while one is held no writer
//   restarts the log: it appends. The pin moves forward only while some frame is not copied back,
//   which stays so until this thread checkpoints, as only this thread does.
// - Checkpoints (PASSIVE: never waits for, nor blocks, the event loop's writer) copy the log back
//   up to the pin, flushing the log before and the database file after.
// - Once the log is all copied back, has grown past a bound and has been idle for a moment, it
//   restarts the log itself: it takes the write lock while every frame is copied back (so its
//   snapshot is one a restart starts from), lets the pin go, commits (the restart and the header's
//   flush happen here) and pins again. Meanwhile the event loop waits for the write lock only if it
//   commits then: for that one flush.
#include <QFuture>
#include <QPromise>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "sqlite.h"

namespace app {

class WalCheckpointer {
public:
    // A log of this many frames or more, all copied back, is begun anew once idle for kIdle.
    static constexpr int kRestartFrames = 256;
    // Past this the log is begun anew without waiting for a quiet moment.
    static constexpr int kForcedRestartFrames = 4 * kRestartFrames;

    // Opens its connections now (throws SqliteError when it cannot) and starts the thread.
    explicit WalCheckpointer(const QString& databasePath);
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    // Finished (on no particular thread) once the log has its header, written by this thread; a
    // commit of another connection before then could write it on that connection's thread.
    QFuture<void> ready() const { return ready_; }
    // Asks for a checkpoint soon; nudges that come close together share one.
    void nudge();

    // Tests: how often this thread began the log (at the opening and at each restart since), its
    // thread, and smaller bounds for restarts (0: none).
    int restarts() const { return restarts_; }
    int checkpoints() const { return checkpoints_; }  // rounds after nudges
    std::thread::id threadId() const { return thread_.get_id(); }
    void setRestartFramesForTest(int frames, int forcedFrames);

private:
    void run();
    // Checkpoints and moves the pin forward while frames are left that it keeps back.
    void checkpointAndPin();
    // Begins the log anew with a write of this thread, the write lock held across the pin's move.
    void restartLog();
    struct LogState {
        int frames = 0;  // in the log
        int copied = 0;  // of which copied back into the database file
    };
    LogState checkpoint();
    void pin();
    void unpin();

    SqliteDatabase writer_;  // checkpoints and begins the log
    SqliteDatabase pinner_;  // holds the pin
    std::mutex mutex_;
    std::condition_variable wake_;
    bool pending_ = false;
    bool stopping_ = false;
    LogState log_;
    int commitFrames_ = 0;  // the log after the writer's latest commit
    std::atomic<int> restarts_{0};
    std::atomic<int> checkpoints_{0};
    std::atomic<int> restartFrames_{kRestartFrames};
    std::atomic<int> forcedRestartFrames_{kForcedRestartFrames};
    QPromise<void> readyPromise_;
    QFuture<void> ready_;
    std::thread thread_;
};

}  // namespace app
