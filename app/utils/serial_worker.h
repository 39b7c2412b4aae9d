#pragma once
// One thread that runs jobs one after another, in the order they were given: the store's flushes
// of its commits and the file changes that follow them, which must not overtake one another. A
// job gets plain values and writes no log; its value comes back on the event loop, when the event
// loop still runs. The worker's end waits for the jobs given before it.
#include <QCoreApplication>
#include <QFuture>
#include <QPointer>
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

    // The future finishes on the event loop with the job's value; continue from it with
    // QtFuture::Launch::Sync, which runs there too.
    template <typename T> QFuture<T> run(std::function<T()> job) {
        auto promise = std::make_shared<QPromise<T>>();
        promise->start();
        QFuture<T> future = promise->future();
        post([promise, job = std::move(job)] { deliver(promise, job()); });
        return future;
    }

    // Finishes the promise with the value on the event loop. Once the application has ended the
    // promise goes unfinished, which cancels its future: nothing continues from it.
    template <typename T> static void deliver(const std::shared_ptr<QPromise<T>>& promise, T value) {
        QPointer<QCoreApplication> application = QCoreApplication::instance();
        if (!application) return;
        QMetaObject::invokeMethod(
            application,
            [promise, value = std::move(value)] {
                promise->addResult(value);
                promise->finish();
            },
            Qt::QueuedConnection);
    }

private:
    void post(std::function<void()> job);
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace app
