#include "worker_thread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <algorithm>
#include <cerrno>

namespace app {
namespace {
constexpr int kNicestNiceness = 19;

// Linux keeps a niceness per thread: the calling one's becomes `above` the event loop's (the
// process's first thread, whose id is the process's). Qt's thread priorities change nothing under
// the usual scheduling policy, and its idle priority would leave a worker without a core for as
// long as the machine is busy.
void runNicerThanEventLoop(int above) {
    errno = 0;
    const int eventLoop = getpriority(PRIO_PROCESS, getpid());
    if (errno != 0) return;
    setpriority(PRIO_PROCESS, gettid(), std::min(eventLoop + above, kNicestNiceness));
}
}  // namespace

QPointer<QThread> WorkerThread::start(const QString& name, std::function<void()> body, std::function<void()> finished,
                                      int endWaitMs) {
    QThread* thread = QThread::create([body = std::move(body)] {
        runNicerThanEventLoop(kNicenessAboveEventLoop);
        body();
    });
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
    // failed), the thread goes with the application object: asked to stop, awaited up to its
    // bound, and deleted once it has ended. One still busy then is left to the end of the process.
    QObject::connect(context, &QObject::destroyed, thread, [thread, endWaitMs] {
        thread->requestInterruption();
        const QDeadlineTimer bound =
            endWaitMs == kWaitUntilEnded ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(endWaitMs);
        if (thread->wait(bound)) delete thread;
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
