#pragma once
// One thread that runs jobs one after another, in the order they were given: the store's flushes
// of its commits and the file changes that follow them, which must not overtake one another. A
// job gets plain values and writes no log; its value comes back on the event loop, when the event
// loop still runs. The worker's end waits for the jobs given before it.
#include <QCoreApplication>
#include <QFuture>
#include <QPromise>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace app {

class SerialWorker {
public:
    SerialWorker();
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    // The future finishes on the event loop with the job's value.
    template <typename T> QFuture<T> run(std::function<T()> job) {
        auto promise = std::make_shared<QPromise<T>>();
        promise->start();
        QFuture<T> future = promise->future();
        post([promise, job = std::move(job)](bool dropped) {
            if (!dropped) promise->addResult(job());
            if (dropped) promise->future().cancel();
            promise->finish();
        });
        return future.then(QCoreApplication::instance(), [](const T& value) { return value; });
    }

private:
    void post(std::function<void(bool dropped)> job);
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void(bool)>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace app
