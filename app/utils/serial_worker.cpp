/*
 * Runs posted jobs in order on one thread. The destructor refuses new posts, lets the thread
 * finish the queued jobs, then joins it.
 */
#include "serial_worker.h"

namespace app {

// thread_ is declared last, so the mutex, condition and queue exist before the loop starts.
SerialWorker::SerialWorker() : thread_([this] { loop(); }) {}

SerialWorker::~SerialWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void SerialWorker::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;  // its promise goes unfinished: the future is cancelled
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void SerialWorker::loop() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        // Returns only on an empty queue, so stopping still runs the queued jobs.
        if (jobs_.empty()) return;
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        // Unlocked during the job so post() can queue more meanwhile.
        lock.unlock();
        job();
        lock.lock();
    }
}

}  // namespace app
