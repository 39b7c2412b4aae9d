#include "worker_thread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace app {

QPointer<QThread> WorkerThread::start(const QString& name, std::function<void()> body, std::function<void()> finished) {
    QThread* thread = QThread::create(std::move(body));
    thread->setObjectName(name);
    QObject* context = QCoreApplication::instance();
    QObject::connect(
        thread, &QThread::finished, context,
        [thread, finished = std::move(finished)] {
            if (finished) finished();
            thread->deleteLater();
        },
        Qt::QueuedConnection);
    // When the event loop ended before that deletion had its turn (the program ends, a start
    // failed), the thread goes with the application object: asked to stop, awaited a moment, and
    // deleted once it has ended. One still busy then is left to the end of the process.
    QObject::connect(context, &QObject::destroyed, thread, [thread] {
        thread->requestInterruption();
        if (thread->wait(QDeadlineTimer(kEndWaitMs))) delete thread;
    });
    thread->start();
    return thread;
}

void WorkerThread::stop(const QPointer<QThread>& thread) {
    if (thread) thread->requestInterruption();
}

bool WorkerThread::stopRequested() { return QThread::currentThread()->isInterruptionRequested(); }

bool WorkerThread::sleepUnlessStopped(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (stopRequested()) return false;
        QThread::msleep(std::min<qint64>(10, std::max<qint64>(1, deadline.remainingTime())));
    }
    return !stopRequested();
}

}  // namespace app
