#pragma once
// Work that waits for the disk (a flush on a slow card can take seconds), run on a worker of its
// own so the event loop goes on drawing; its value comes back on the event loop. The work gets
// plain values and writes no log: it gives what the event loop should log with its value.
#include <QCoreApplication>
#include <QFuture>
#include <QPromise>
#include <QString>
#include <functional>
#include <memory>

#include "worker_thread.h"

namespace app {

// A program that ends before the work does cancels the future: nothing continues from it.
template <typename T> QFuture<T> runOffTheEventLoop(const QString& name, std::function<T()> work) {
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> future = promise->future();
    WorkerThread::start(name, [promise, work = std::move(work)] {
        promise->addResult(work());
        promise->finish();
    });
    return future.then(QCoreApplication::instance(), [](const T& value) { return value; });
}

}  // namespace app
