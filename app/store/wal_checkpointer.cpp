#include "wal_checkpointer.h"

#include <chrono>

namespace app {

namespace {
// How long a checkpoint waits for more commits to gather.
constexpr auto kGatherTime = std::chrono::milliseconds(200);
}  // namespace

WalCheckpointer::WalCheckpointer(const QString& databasePath) {
    db_.open(databasePath);
    db_.exec("PRAGMA busy_timeout = 5000");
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

void WalCheckpointer::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return pending_ || stopping_; });
        if (stopping_) return;
        if (wake_.wait_for(lock, kGatherTime, [this] { return stopping_; })) return;
        pending_ = false;
        lock.unlock();
        try {
            // PASSIVE never waits for, nor blocks, the writer on the event loop.
            db_.exec("PRAGMA wal_checkpoint(PASSIVE)");
        } catch (const SqliteError&) {
            // Busy or failed: the next nudge tries again; the log only grows meanwhile.
        }
        lock.lock();
    }
}

}  // namespace app
