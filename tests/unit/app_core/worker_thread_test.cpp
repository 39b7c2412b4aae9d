// Workers run below the event loop: on a machine short of cores, the loop gets one first. The
// application object's end waits for them within their bound.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>

#include "child_case.h"
#include "utils/worker_thread.h"

using app::WorkerThread;

TEST(WorkerThread, RunsNicerThanTheEventLoopAndTheEventLoopKeepsItsNiceness) {
    const int eventLoop = getpriority(PRIO_PROCESS, getpid());
    ASSERT_EQ(gettid(), getpid()) << "the tests run the event loop on the process's first thread";
    if (eventLoop >= 19) GTEST_SKIP() << "started at the nicest niceness already";
    std::atomic<int> workerNiceness{-100};
    std::atomic<bool> ended{false};
    WorkerThread::start(
        QStringLiteral("niceness probe"), [&] { workerNiceness = getpriority(PRIO_PROCESS, gettid()); },
        [&] { ended = true; });
    const QDeadlineTimer deadline(30000);
    while (!ended && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(ended);
    EXPECT_EQ(workerNiceness, std::min(eventLoop + WorkerThread::kNicenessAboveEventLoop, 19));
    EXPECT_GT(workerNiceness, eventLoop);
    EXPECT_EQ(getpriority(PRIO_PROCESS, getpid()), eventLoop);
}

// Played by this program run again: a worker that cannot stop for a while (a text layout under
// way) is still running when the application object ends.
TEST(WorkerThread, DISABLED_StillRunningAtTheEnd) {
    WorkerThread::start(
        QStringLiteral("long step"),
        [] {
            QThread::msleep(2 * WorkerThread::kEndWaitMs);
            std::printf("worker ended\n");
            std::fflush(stdout);
        },
        {}, WorkerThread::kWaitUntilEnded);
}

// A worker whose end is awaited without a bound ends before the process does, however long its
// last step takes, rather than running on while the exit destroys what it uses.
TEST(WorkerThread, TheEndWaitsForAWorkerToldToBeAwaitedUntilItEnds) {
    QByteArray said;
    ASSERT_NO_FATAL_FAILURE(
        testing_support::runChildCaseToItsEnd(QStringLiteral("WorkerThread.DISABLED_StillRunningAtTheEnd"), &said));
    EXPECT_TRUE(said.contains("worker ended")) << said.constData();
}
