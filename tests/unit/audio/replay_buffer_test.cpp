// The re-play: its buffer (what it holds, drops and tells), its plan (what it writes when) and the
// two together against a simulated server and monitor (tests/support/replay_model.h).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "replay_model.h"
#include "utils/replay_buffer.h"
#include "utils/replay_plan.h"

using host::ReplayBuffer;
using host::ReplayPlan;

namespace {

// Frames of 4 bytes, each holding its running number; sizes below are in frames.
constexpr size_t kReplayTestLimit = 1000;

struct ReplayRig {
    struct Report {
        size_t largestBacklog, dropped;  // frames
    };
    std::vector<Report> reports;
    ReplayBuffer buffer{4, 4 * kReplayTestLimit, [this](size_t largest, size_t dropped) {
                            reports.push_back({largest / 4, dropped / 4});
                        }};
    uint32_t nextPushed = 0;

    void push(size_t frames) {
        std::vector<uint32_t> block(frames);
        for (uint32_t& f : block) f = nextPushed++;
        buffer.push(reinterpret_cast<const uint8_t*>(block.data()), frames * 4);
    }
    std::vector<uint32_t> take(size_t frames) {
        std::vector<uint32_t> out(frames);
        out.resize(buffer.take(reinterpret_cast<uint8_t*>(out.data()), frames * 4) / 4);
        return out;
    }
    size_t held() { return buffer.size() / 4; }
};

void expectRun(const std::vector<uint32_t>& frames, uint32_t first, size_t count) {
    ASSERT_EQ(frames.size(), count);
    for (size_t i = 0; i < frames.size(); ++i) ASSERT_EQ(frames[i], first + i) << "at " << i;
}

}  // namespace

TEST(ReplayBuffer, HandsOnWhatItHoldsInOrderInWholeFrames) {
    ReplayRig rig;
    rig.push(30);
    expectRun(rig.take(10), 0, 10);
    expectRun(rig.take(50), 10, 20);  // a take larger than what is held takes what there is
    EXPECT_TRUE(rig.take(5).empty());
    rig.push(8);
    std::vector<uint8_t> out(64);
    EXPECT_EQ(rig.buffer.take(out.data(), 6), 4u);  // one whole frame of the six bytes asked
    uint8_t odd[7] = {};
    rig.buffer.push(odd, sizeof odd);  // the lone 3 bytes are no frame
    EXPECT_EQ(rig.held(), 8u);
    EXPECT_TRUE(rig.reports.empty());
}

TEST(ReplayBuffer, WhileNobodyTakesItHoldsAtMostItsLimitOfTheNewest) {
    ReplayRig rig;
    for (int i = 0; i < 50; ++i) rig.push(100);
    EXPECT_EQ(rig.held(), kReplayTestLimit);
    rig.push(3 * kReplayTestLimit);  // a block longer than the whole buffer: its newest part stays
    EXPECT_TRUE(rig.reports.empty()) << "told before the episode ended";
    expectRun(rig.take(10), 8000 - kReplayTestLimit, 10);
    expectRun(rig.take(10), 8000 - kReplayTestLimit + 10, 10);
    ASSERT_EQ(rig.reports.size(), 1u);
    EXPECT_EQ(rig.reports[0].dropped, 8000 - kReplayTestLimit);
    EXPECT_EQ(rig.reports[0].largestBacklog, 4 * kReplayTestLimit);
}

// Drops of one episode (before the buffer is taken from without dropping again) make one report.
TEST(ReplayBuffer, WhatOneEpisodeDropsIsToldOnce) {
    ReplayRig rig;
    rig.push(500);
    rig.buffer.dropOldest(4 * 100);
    rig.take(10);                       // dropped just before: the episode goes on
    rig.buffer.dropOldest(4 * 50 + 3);  // whole frames only
    rig.take(10);
    EXPECT_TRUE(rig.reports.empty()) << "told while it went on";
    expectRun(rig.take(10), 170, 10);
    ASSERT_EQ(rig.reports.size(), 1u);
    EXPECT_EQ(rig.reports[0].dropped, 150u);
    EXPECT_EQ(rig.reports[0].largestBacklog, 500u);
}

TEST(ReplayBuffer, AClearTellsTheEpisodeStillOpen) {
    ReplayRig rig;
    rig.push(kReplayTestLimit + 300);
    rig.buffer.clear();
    EXPECT_EQ(rig.held(), 0u);
    ASSERT_EQ(rig.reports.size(), 1u);
    EXPECT_EQ(rig.reports[0].dropped, 300u);
    rig.buffer.clear();
    EXPECT_EQ(rig.reports.size(), 1u);
}

// What the plan writes, for a server buffer of 300 bytes, a backlog of 40 and catching up beyond
// 1,000 (frames of 4 bytes). A server that asks for more than its buffer played past what it held.
TEST(ReplayPlan, WritesAudioAsSoonAsThereIsRoomAndSilenceOnlyOnceTheServerRanDry) {
    const host::ReplayPacing pacing{4, 300, 40, 1000};
    struct Case {
        const char* name;
        size_t writable, held;
        bool request;
        size_t drop, zeros, play;
    } cases[] = {
        // The server holds audio: whatever is held goes out, however little; nothing else.
        {"little held, much room", 200, 8, false, 0, 0, 8},
        {"more held than room", 100, 120, false, 0, 0, 100},
        {"nothing held while the server plays", 200, 0, true, 0, 0, 0},
        {"a request finds no more than the backlog beyond its room", 100, 140, true, 0, 0, 100},
        {"a request finds more: the rest goes", 100, 141, true, 40, 0, 100},
        {"data beyond the room outside a request stays", 100, 400, false, 0, 0, 100},
        {"the server just played the last it held", 300, 60, false, 0, 0, 60},
        // The server played past what it held.
        {"nothing held, not far behind", 380, 0, true, 0, 0, 0},
        {"nothing held, far behind: silence catches up", 1600, 0, true, 0, 1300, 0},
        {"a backlog covering the skip: its late part goes", 380, 100, false, 80, 80 + 280, 20},
        {"a stall's backlog: its late part goes", 600, 500, true, 300, 300 + 100, 200},
        {"audio short of the skip waits for the rest", 380, 60, false, 0, 0, 0},
        {"until the server asks again: all of it behind silence", 380, 60, true, 0, 80 + 240, 60},
        {"a long stretch after a gap, behind silence", 600, 252, true, 0, 300 + 48, 252},
        // At the start or after a pause.
        {"fresh audio once the server holds nothing", 300, 60, false, 0, 240, 60},
        {"fresh audio while the server still plays", 200, 100, false, 0, 0, 100},
        {"much fresh audio: the newest buffer's worth", 300, 500, false, 200, 0, 300},
    };
    for (const Case& c : cases) {
        const bool fresh = std::string(c.name).find("fresh") != std::string::npos;
        const ReplayPlan plan = host::planReplayWrite(pacing, c.writable, c.held, c.request, fresh);
        EXPECT_EQ(plan.drop, c.drop) << c.name;
        EXPECT_EQ(plan.zeros, c.zeros) << c.name;
        EXPECT_EQ(plan.play, c.play) << c.name;
        EXPECT_LE(plan.zeros + plan.play, c.writable) << c.name;
    }
}

namespace {

std::string describe(const testing_support::ReplayModelResult& r) {
    std::string s = "holes " + std::to_string(r.holes) + ", silent " + std::to_string(r.silentMs) + " ms, dropped " +
                    std::to_string(r.droppedByReplayMs) + " ms, delay last " + std::to_string(r.lastDelayMs) +
                    " ms, max " + std::to_string(r.maxDelayMs) + " ms, holes at";
    for (double at : r.holeAt) s += " " + std::to_string(at);
    return s;
}

}  // namespace

// Reads that come late by less than the server holds cost nothing: no silence, no drop, and the
// user hears the system as late as always. (The server holds 30 ms, of which it asks for 10 at a
// time: what it holds just before a read is 14 ms at the least.)
TEST(ReplayModel, JitterThatTheServerHoldsCostsNothing) {
    struct Case {
        const char* name;
        std::function<double(double)> delayMs;
    } cases[] = {
        {"steady", [](double) { return 0.0; }},
        {"every fourth read 10 ms late", [](double t) { return int(t * 1000 / 5.8) % 4 == 3 ? 10.0 : 0.0; }},
        {"every read up to 12 ms late", [](double t) { return 6 + 6 * std::sin(t * 37); }},
        {"a 12 ms hold-up each second", [](double t) { return std::fmod(t, 1.0) < 0.012 ? 12.0 : 0.0; }},
    };
    for (const Case& c : cases) {
        testing_support::ReplayModelScenario scenario;
        scenario.readDelayMs = c.delayMs;
        const auto r = testing_support::runReplayModel(scenario);
        EXPECT_EQ(r.holes, 0) << c.name << ": " << describe(r);
        EXPECT_EQ(r.droppedByReplayMs, 0.0) << c.name << ": " << describe(r);
        EXPECT_LE(r.maxDelayMs, 60.0) << c.name << ": " << describe(r);
    }
}

// The re-play's thread held up longer than the server holds: one hole, after which the user hears
// the system as late as before, whatever came meanwhile having been left out.
TEST(ReplayModel, AStallOfTheReplayCostsOneHoleAndNoLastingDelay) {
    for (double stall : {0.05, 0.1, 1.0}) {
        testing_support::ReplayModelScenario scenario;
        scenario.threadStalls = {{4.0, stall}};
        const auto r = testing_support::runReplayModel(scenario);
        EXPECT_EQ(r.holes, 1) << stall << " s: " << describe(r);
        EXPECT_LE(r.silentMs, stall * 1000 + 1) << stall << " s: " << describe(r);
        EXPECT_LE(r.lastDelayMs, 45.0) << stall << " s: " << describe(r);
    }
}

// The monitor gave nothing for a while (its positions stopped while time went on): after any such
// gap the user hears the system again within the server's buffer and a read, and nothing of what
// came after it is left out.
TEST(ReplayModel, AfterAGapInTheMonitorTheUserHearsItAgainAtOnce) {
    for (double gap : {0.1, 1.0, 5.0}) {
        testing_support::ReplayModelScenario scenario;
        scenario.seconds = 12;
        scenario.sourceGaps = {{4.0, gap}};
        const auto r = testing_support::runReplayModel(scenario);
        ASSERT_EQ(r.heardAgainAfterMs.size(), 1u) << gap << " s: " << describe(r);
        EXPECT_LE(r.heardAgainAfterMs[0], 45.0) << gap << " s: " << describe(r);
        EXPECT_EQ(r.droppedByReplayMs, 0.0) << gap << " s: " << describe(r);
        EXPECT_EQ(r.holes, 1) << gap << " s: " << describe(r);
        EXPECT_LE(r.lastDelayMs, 45.0) << gap << " s: " << describe(r);
    }
}

// An output whose clock is slower than the monitor's: the delay stays bounded, and what is left
// out goes in skips of at least the backlog, not a few frames at a time.
TEST(ReplayModel, AFastMonitorCostsFewSkipsOfAtLeastTheBacklog) {
    testing_support::ReplayModelScenario scenario;
    scenario.seconds = 30;
    scenario.outputSpeed = 0.998;  // 60 ms in 30 s
    const auto r = testing_support::runReplayModel(scenario);
    EXPECT_LE(r.maxDelayMs, 60.0) << describe(r);
    EXPECT_GE(r.holes, 1) << describe(r);
    EXPECT_LE(r.holes, 6) << describe(r);
    EXPECT_EQ(r.silentMs, 0.0) << describe(r);
}
