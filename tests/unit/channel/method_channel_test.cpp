/*
 * Exercises two method channels with the same name, one on the host side and one on the app side
 * of a single messenger built on one QObject context. Calls reach a handler and their replies come
 * back only when the event loop runs, so each test uses waitUntil until the expected replies are
 * in. The tests cover queued delivery and the three reply kinds. They also check the
 * NotImplemented answer when there is no handler or a handler drops its result, that a result
 * answers once, and that calls from another thread arrive on the context's thread in send order.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <thread>

#include "channel/method_channel.h"
#include "temp_home.h"

using namespace channel;
using testing_support::waitUntil;

namespace {
// Members are built in declaration order and destroyed in reverse, so the context outlives the
// messenger and the messenger outlives both channels.
struct Pair {
    QObject context;
    Messenger messenger{&context};
    MethodChannel host{messenger.hostSide(), "native_application_factory"};
    MethodChannel app{messenger.appSide(), "native_application_factory"};
};
}  // namespace

TEST(MethodChannel, DeliversQueuedAndAnswersEachKind) {
    Pair p;
    bool handled = false;
    p.host.setMethodCallHandler([&](const MethodCall& call, const MethodResult& result) {
        handled = true;
        if (call.method == "echo")
            result.success(call.arguments);
        else if (call.method == "fail")
            result.error("INVALID_ARGS", "Missing paths");
        else
            result.notImplemented();
    });
    std::vector<MethodReply> replies;
    // All three calls carry "x" and push replies in arrival order, so indexes 0, 1 and 2 match
    // echo, fail and other only if replies keep send order.
    for (const char* m : {"echo", "fail", "other"})
        p.app.invokeMethod(m, Value("x"), [&](const MethodReply& r) { replies.push_back(r); });
    EXPECT_FALSE(handled);  // nothing runs inside the sender's step
    ASSERT_TRUE(waitUntil([&] { return replies.size() == 3; }));
    EXPECT_TRUE(replies[0].ok());
    EXPECT_EQ(replies[0].value, Value("x"));
    EXPECT_EQ(replies[1].errorCode, "INVALID_ARGS");
    EXPECT_EQ(replies[2].kind, MethodReply::Kind::NotImplemented);
}

TEST(MethodChannel, UnhandledChannelAndDroppedResultAnswerNotImplemented) {
    Pair p;
    auto first = p.app.invoke("init");
    ASSERT_TRUE(waitUntil([&] { return first.isFinished(); }));
    EXPECT_EQ(first.result().kind, MethodReply::Kind::NotImplemented);

    // The handler returns without touching result, yet the call still finishes as NotImplemented:
    // a result dropped unanswered gives that answer by itself.
    p.host.setMethodCallHandler([](const MethodCall&, const MethodResult&) {});  // never answers
    auto second = p.app.invoke("init");
    ASSERT_TRUE(waitUntil([&] { return second.isFinished(); }));
    EXPECT_EQ(second.result().kind, MethodReply::Kind::NotImplemented);
}

TEST(MethodChannel, AResultAnswersOnlyOnce) {
    Pair p;
    p.host.setMethodCallHandler([](const MethodCall&, const MethodResult& result) {
        result.success(1);
        result.success(2);
        result.error("X", "y");
    });
    int calls = 0;
    MethodReply last;
    p.app.invokeMethod("m", {}, [&](const MethodReply& r) {
        ++calls;
        last = r;
    });
    ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
    // One more pass of the event loop gives a late second or third answer the chance to arrive
    // before calls is checked to be exactly 1.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(last.value, Value(1));
}

TEST(MethodChannel, CallsFromOtherThreadsArriveOnTheContextThread) {
    Pair p;
    std::vector<int64_t> order;
    QThread* mainThread = QThread::currentThread();
    bool allOnMain = true;
    p.app.setMethodCallHandler([&](const MethodCall& call, const MethodResult& result) {
        allOnMain = allOnMain && QThread::currentThread() == mainThread;
        order.push_back(call.arguments.asInt());
        result.success();
    });
    std::thread worker([&] {
        // The worker has no event loop; joining it before waiting ensures all 100 calls were sent
        // before any is counted.
        for (int i = 0; i < 100; ++i) p.host.invokeMethod("onPcmData", Value(i));
    });
    worker.join();
    ASSERT_TRUE(waitUntil([&] { return order.size() == 100; }));
    EXPECT_TRUE(allOnMain);
    // order[i] == i shows the calls kept their send order while crossing from the worker to the
    // context's thread.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[size_t(i)], i);
}
