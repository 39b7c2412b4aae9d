// The position follower against a player that keeps time by the clock: while it plays, the
// follower reads the position once per moment the screen asked for (at 2x, twice as often in
// time), never before the moment; jumps pass straight on; paused or stalled, it does not spin.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>

#include "loaded_machine.h"
#include "pages/detail_transcribe/detail_audio_player.h"
#include "pages/detail_transcribe/position_follower.h"

using app::PositionFollower;

namespace {

class ClockPlayer : public app::DetailAudioPlayer {
public:
    void play(const QString&, qint64) override {
        clock_.start();
        playing_ = true;
        emit playingChanged(true);
    }
    void pause() override {
        from_ = position();
        playing_ = false;
        emit playingChanged(false);
        emit positionChanged(from_);
    }
    void stop() override { pause(); }
    void seek(qint64 ms) override {
        from_ = ms;
        clock_.start();
        emit positionChanged(ms);
    }
    void setRate(double rate) override {
        from_ = position();
        clock_.start();
        rate_ = rate;
    }
    double rate() const override { return rate_; }
    bool isPlaying() const override { return playing_; }
    qint64 position() const override {
        if (!playing_ || stalled_) return from_;
        return from_ + qint64(double(clock_.elapsed()) * rate_);
    }
    void stall() {
        from_ = position();
        stalled_ = true;
    }

private:
    QElapsedTimer clock_;
    qint64 from_ = 0;
    double rate_ = 1.0;
    bool playing_ = false;
    bool stalled_ = false;
};

// Moments every 100 ms, as a transcript whose sentences change that often.
qint64 nextTenth(qint64 ms) { return (ms / 100 + 1) * 100; }

TEST(PositionFollower, ReadsThePositionOncePerMomentAtEachRate) {
    for (double rate : {1.0, 2.0}) {
        SCOPED_TRACE(rate);
        ClockPlayer player;
        PositionFollower follower(player, nextTenth);
        QList<qint64> reports;
        QObject::connect(&follower, &PositionFollower::moved, [&](qint64 ms) { reports << ms; });
        player.setRate(rate);
        player.play({}, 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return player.position() >= 1000; }, testing_support::kLoadedMachineWaitMs));
        player.pause();
        ASSERT_GE(reports.size(), 3);
        EXPECT_EQ(reports.first(), 0) << "the start";
        // Each report lies at or past the first moment after the one before; a busy machine may
        // wake late and leave some moments out, never report more than the moments.
        for (int i = 1; i + 1 < reports.size(); ++i)
            EXPECT_GE(reports[i], nextTenth(reports[i - 1])) << "read before its moment";
        EXPECT_LE(reports.size(), 1 + reports.last() / 100 + 1);
        EXPECT_LE(follower.wakeUps(), 2 * reports.size()) << "woken before the moments";
    }
}

TEST(PositionFollower, JumpsPassOnAndPausedOrStalledItRests) {
    ClockPlayer player;
    PositionFollower follower(player, nextTenth);
    QList<qint64> reports;
    QObject::connect(&follower, &PositionFollower::moved, [&](qint64 ms) { reports << ms; });
    player.play({}, 0);
    player.seek(5050);
    EXPECT_EQ(reports.last(), 5050);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.last() >= 5100; }, testing_support::kLoadedMachineWaitMs));

    player.pause();
    const int wakeUps = follower.wakeUps();
    player.seek(200);
    EXPECT_EQ(reports.last(), 200) << "a seek while paused shows at once";
    QTest::qWait(300);  // nothing should happen meanwhile
    EXPECT_EQ(follower.wakeUps(), wakeUps) << "paused, nothing wakes";

    // A player whose position stands still just before a moment is looked at now and then.
    player.play({}, 0);
    player.seek(299);
    player.stall();
    const int before = follower.wakeUps();
    QTest::qWait(300);
    EXPECT_LE(follower.wakeUps() - before, 300 / 50 + 2);
}

}  // namespace
