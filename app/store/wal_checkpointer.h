#pragma once
// Copies the write-ahead log back into the database file on a thread of its own, with a
// connection of its own, so the disk flush that this needs never holds up the event loop.
// The event-loop connection turns its automatic checkpoints off and nudges this after commits.
#include <QString>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "sqlite.h"

namespace app {

class WalCheckpointer {
public:
    // Opens its connection now (throws SqliteError when it cannot) and starts the thread.
    explicit WalCheckpointer(const QString& databasePath);
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    // Asks for a checkpoint soon; nudges that come close together share one.
    void nudge();

private:
    void run();

    SqliteDatabase db_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool pending_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace app
