/*
 * Drives the library's exit procedure from the host side: each test sends menu calls through a
 * FakeHost and counts the "eventByExit" calls that come back to it. The fixture first clears any
 * before-exit hook, then waits for NativeApplicationUtil::init with the English menu texts to
 * finish with an ok result, so every test starts with the channel answered and no hook. A hook
 * returns a QFuture<bool>. The tests expect true to let the exit through and false to keep both
 * the program and the hook. A second exit request while the hook's future is pending starts no
 * second run, and clearing with an owner pointer removes the hook only when that owner set it.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPromise>

#include "fake_host.h"
#include "l10n/app_localizations.h"
#include "utils/native_application_util.h"

using namespace app;
using testing_support::waitUntil;

namespace {

struct ExitFixture : ::testing::Test {
    // Built before SetUp runs; its constructor installs the app side of the channels, so init
    // already has a host to answer it.
    FakeHost host;
    void SetUp() override {
        // The hook is static state of NativeApplicationUtil and outlives each fixture, so a hook
        // an earlier test left is cleared first.
        NativeApplicationUtil::clearBeforeExitHook();
        auto reply =
            NativeApplicationUtil::init(NativeApplicationUtil::menuTextsFor(AppLocalizations::forLocale("en")));
        ASSERT_TRUE(waitUntil([&] { return reply.isFinished(); }));
        ASSERT_TRUE(reply.result().ok());
    }
    void menu(const char* method) { host.send(method); }
    int exits() const { return host.count("eventByExit"); }
};

// Returns a future that has already finished with value, so a hook built on it answers at once.
QFuture<bool> answered(bool value) {
    QPromise<bool> p;
    p.start();
    p.addResult(value);
    p.finish();
    return p.future();
}

}  // namespace

TEST_F(ExitFixture, WithoutAHookExitIsSentAtOnce) {
    menu("menuOnExit");
    ASSERT_TRUE(waitUntil([&] { return exits() == 1; }));
}

TEST_F(ExitFixture, ShutdownEventBehavesLikeTheExitItemAndOtherItemsOnlyLog) {
    menu("menuOnAbout");
    menu("menuOnUpdate");
    menu("menuOnSettings");
    // Only eventByShutdown of these four calls may lead to an exit; the three items sent before it
    // must not add one, so the count has to be exactly 1.
    menu("eventByShutdown");
    ASSERT_TRUE(waitUntil([&] { return exits() == 1; }));
}

TEST_F(ExitFixture, ARefusingHookKeepsTheProgramAndItsHook) {
    int runs = 0;
    NativeApplicationUtil::setBeforeExitHook([&] {
        ++runs;
        return answered(false);
    });
    menu("menuOnExit");
    ASSERT_TRUE(waitUntil([&] { return runs == 1; }));
    // Lets any queued continuation of the refused answer run before the test checks that no exit
    // went out.
    QCoreApplication::processEvents();
    EXPECT_EQ(exits(), 0);
    EXPECT_TRUE(NativeApplicationUtil::hasBeforeExitHook());
}

TEST_F(ExitFixture, ASecondExitWhileTheHookRunsStartsNoSecondHook) {
    int runs = 0;
    // The test finishes this promise itself later, so the hook's future stays unfinished while the
    // second exit call arrives.
    auto pending = std::make_shared<QPromise<bool>>();
    NativeApplicationUtil::setBeforeExitHook([&] {
        ++runs;
        pending->start();
        return pending->future();
    });
    menu("menuOnExit");
    menu("menuOnExit");
    // Both exit calls must have been replied to while the hook ran once: the second request gets
    // its reply without starting the hook again.
    ASSERT_TRUE(waitUntil([&] { return runs == 1 && host.count("menuOnExit-replied") == 2; }));
    EXPECT_EQ(exits(), 0);
    pending->addResult(true);
    pending->finish();
    ASSERT_TRUE(waitUntil([&] { return exits() == 1; }));
    // An extra turn of the event loop, so that a late second hook run or second exit would be
    // counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(exits(), 1);
}

TEST_F(ExitFixture, AnOwnerClearsOnlyItsOwnAction) {
    int recording = 0, copy = 0;
    // The pointer only tells who set the hook; the second setBeforeExitHook replaces the first, so
    // the recording hook must never run and recording stays 0.
    NativeApplicationUtil::setBeforeExitHook([&] { return answered(++recording > 0); }, &recording);
    NativeApplicationUtil::setBeforeExitHook([&] { return answered(++copy < 0); }, &copy);  // the copy took the slot
    NativeApplicationUtil::clearBeforeExitHook(&recording);  // the recording screen closes
    ASSERT_TRUE(NativeApplicationUtil::hasBeforeExitHook());
    menu("menuOnExit");
    ASSERT_TRUE(waitUntil([&] { return copy == 1; }));
    EXPECT_EQ(recording, 0);
    NativeApplicationUtil::clearBeforeExitHook(&copy);
    EXPECT_FALSE(NativeApplicationUtil::hasBeforeExitHook());
}
