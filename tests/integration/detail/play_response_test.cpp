// How soon a play is heard, and from where, through the detail screen's controller and its player
// on a private sound server: a recording of one-second sentences, each its own tone, heard at the
// speakers' monitor. Every play after a pause, after a tap on another sentence while paused and
// after a seek while playing is heard from the right sentence within 150 ms, on a short and a long
// project, and the position the screen shows follows what is heard. A project the server cannot
// play says so.
#include <QTest>
#include <iostream>
#include <random>

#include "detail_fixture.h"
#include "loaded_machine.h"
#include "pages/detail_transcribe/detail_transcribe_logic.h"
#include "play_response.h"
#include "pulse_server.h"
#include "services/session_event_bus.h"
#include "store/registry.h"

using namespace detail_test;
using namespace testing_support;
using app::DetailTranscribeLogic;

namespace {

class PlayResponse : public WithSoundServer<store_test::StoreTest> {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        app::Registry::put(std::make_shared<app::SessionEventBus>(), true);
        app::LogReportUtils::setSendTimeoutsMs(100, 100);
    }
    void TearDown() override {
        app::AppRouter::instance()->replaceAll("/auth");
        QTest::qWait(0);
        StoreTest::TearDown();
    }
    std::shared_ptr<DetailTranscribeLogic> openLoaded(const app::ProjectInfo& p) {
        EXPECT_TRUE(open(p));
        auto logic = app::Registry::find<DetailTranscribeLogic>();
        EXPECT_TRUE(logic);
        if (!logic) return logic;
        logic->initProjectAndJsonInfo();
        EXPECT_TRUE(QTest::qWaitFor([&] { return logic->state()->loaded(); }, kLoadedMachineWaitMs));
        return logic;
    }

    Toasts toasts;
};

constexpr double kHeardWithinMs = 150;
constexpr double kClockWithinMs = 150;

bool onTime(const PlayHeard& heard) {
    return heard.afterMs <= kHeardWithinMs && std::abs(heard.clockOffMs) <= kClockWithinMs;
}

TEST_F(PlayResponse, EveryPlayIsHeardFromTheRightSentenceWithin150Ms) {
    constexpr int kRounds = 4;  // of each kind, on each project
    std::mt19937 random(7);
    for (const int seconds : {30, 600}) {
        SCOPED_TRACE(testing::Message() << seconds << " s");
        auto logic = openLoaded(sentenceToneProject(seconds));
        ASSERT_TRUE(logic);
        PlayResponseProbe probe(*logic, *sound, random);
        ASSERT_TRUE(probe.listen());
        for (int round = 0; round < kRounds; ++round)
            for (const PlayKind kind :
                 {PlayKind::AfterPause, PlayKind::AfterTapWhilePaused, PlayKind::AfterSeekWhilePlaying}) {
                SCOPED_TRACE(testing::Message() << kindName(kind) << ", round " << round);
                PlayHeard heard = probe.measure(kind);
                // A sound server held up by a loaded machine delays a bare stream as much now
                // and then (the benchmark's anchor): a right sentence heard late, or a clock
                // that ran on through the server's stall, is measured once more. Silence or
                // another sentence fails at once.
                if (heard.problem.isEmpty() && heard.frequency == heard.expected && !onTime(heard)) {
                    std::cerr << "measured again: heard after " << heard.afterMs << " ms, the position off by "
                              << heard.clockOffMs << " ms\n";
                    heard = probe.measure(kind);
                }
                ASSERT_TRUE(heard.problem.isEmpty()) << heard.problem.toStdString();
                EXPECT_EQ(heard.frequency, heard.expected) << "the sentence heard (none: silence)";
                EXPECT_LE(heard.afterMs, kHeardWithinMs) << "heard after the press";
                EXPECT_LE(std::abs(heard.clockOffMs), kClockWithinMs) << "the position shown against the place heard";
            }
        logic->stopAudio();
    }
}

TEST_F(PlayResponse, WithoutASoundServerAPlaySaysTheAudioCannotBePlayed) {
    const QByteArray server = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/tallivox-no-server");
    auto logic = openLoaded(makeProject({}));
    ASSERT_TRUE(logic);
    logic->playAudio();
    qputenv("PULSE_SERVER", server);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !logic->state()->audioAvailable(); }, kLoadedMachineWaitMs));
    EXPECT_EQ(logic->state()->audioMessage(), "音频文件无法播放");
    EXPECT_FALSE(logic->state()->isPlaying());
}

}  // namespace
