// Continuations whose owner may be gone when the future finishes.
#include <gtest/gtest.h>

#include <QPromise>
#include <QThread>
#include <memory>

#include "temp_home.h"
#include "utils/guarded_future.h"

using app::thenWhileAlive;
using testing_support::waitUntil;

// Four cases cross whether the owner is destroyed before the promise finishes with whether the
// finish runs on the test thread or on a worker; 21 doubled gives 42 while the owner lives, and 0,
// int's default, once it is gone.
TEST(GuardedFuture, RunsOnTheEventLoopWhileTheOwnerLivesAndGivesADefaultOnceItIsGone) {
    struct Case {
        const char* name;
        bool ownerGone;
        bool finishOnWorker;
        int expected;
    } cases[] = {
        {"owner alive", false, false, 42},
        {"owner alive, finished on a worker", false, true, 42},
        {"owner gone", true, false, 0},
        {"owner gone, finished on a worker", true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPromise<int> promise;
        promise.start();
        auto owner = std::make_unique<QObject>();
        QThread* ranOn = nullptr;
        QFuture<int> result = thenWhileAlive(promise.future(), owner.get(), [&ranOn](int value) {
            ranOn = QThread::currentThread();
            return value * 2;
        });
        if (c.ownerGone) owner.reset();
        auto finish = [&promise] {
            promise.addResult(21);
            promise.finish();
        };
        if (c.finishOnWorker) {
            std::unique_ptr<QThread> worker(QThread::create(finish));
            worker->start();
            // wait() makes the finish complete before waitUntil, so a continuation, if any, still
            // has to be delivered to the test thread's event loop.
            worker->wait();
        } else {
            finish();
        }
        ASSERT_TRUE(waitUntil([&] { return result.isFinished(); }));
        ASSERT_FALSE(result.isCanceled());  // a bare then(owner, ...) is cancelled once the owner is gone
        EXPECT_EQ(result.result(), c.expected);
        // ranOn stays nullptr when the owner is gone, showing the continuation was skipped rather
        // than run and its value thrown away.
        EXPECT_EQ(ranOn, c.ownerGone ? nullptr : QThread::currentThread());
    }
}
