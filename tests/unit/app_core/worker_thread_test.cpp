// Workers run below the event loop: on a machine short of cores, the loop gets one first.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <algorithm>
#include <atomic>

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
