// The re-play's buffer keeps only the newest audio: what it plays, what it drops and what it tells.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "utils/arrival_age.h"
#include "utils/replay_buffer.h"

using host::ReplayBuffer;

namespace {

// Frames of 4 bytes, each holding its running number; sizes below are in frames.
constexpr size_t kReplayTestReserve = 40;
constexpr size_t kReplayTestSlack = 100;
constexpr size_t kReplayTestLimit = 1000;
constexpr size_t kReplayTestRequest = 50;

struct ReplayRig {
    struct Report {
        size_t largestBacklog, dropped;  // frames
    };
    std::vector<Report> reports;
    ReplayBuffer buffer{{4, 4 * kReplayTestReserve, 4 * kReplayTestSlack, 4 * kReplayTestLimit},
                        [this](size_t largest, size_t dropped) {
                            reports.push_back({largest / 4, dropped / 4});
                        }};
    uint32_t nextPushed = 0;

    void push(size_t frames) {
        std::vector<uint32_t> block(frames);
        for (uint32_t& f : block) f = nextPushed++;
        buffer.push(reinterpret_cast<const uint8_t*>(block.data()), frames * 4);
    }
    // The frames of one request, or nothing when it played silence.
    std::vector<uint32_t> fetch(size_t frames = kReplayTestRequest) {
        std::vector<uint32_t> out(frames);
        if (!buffer.fetch(reinterpret_cast<uint8_t*>(out.data()), frames * 4)) return {};
        return out;
    }
    size_t held() { return buffer.size() / 4; }
};

void expectRun(const std::vector<uint32_t>& frames, uint32_t first) {
    ASSERT_FALSE(frames.empty());
    for (size_t i = 0; i < frames.size(); ++i) ASSERT_EQ(frames[i], first + i) << "at " << i;
}

}  // namespace

TEST(ReplayBuffer, ABacklogIsDroppedOldestFirstDownToTheReserveAndToldOnceItEnds) {
    ReplayRig rig;
    rig.push(800);  // the output asked for nothing meanwhile
    expectRun(rig.fetch(), 800 - kReplayTestRequest - kReplayTestReserve);
    EXPECT_EQ(rig.held(), kReplayTestReserve);
    EXPECT_TRUE(rig.reports.empty()) << "told before the episode ended";
    for (int i = 0; i < 5; ++i) {
        rig.push(kReplayTestRequest);
        expectRun(rig.fetch(), 800 - kReplayTestReserve + uint32_t(i * kReplayTestRequest));
    }
    ASSERT_EQ(rig.reports.size(), 1u);
    EXPECT_EQ(rig.reports[0].largestBacklog, 800u);
    EXPECT_EQ(rig.reports[0].dropped, 800 - kReplayTestRequest - kReplayTestReserve);
}

TEST(ReplayBuffer, WhileNobodyPlaysItHoldsAtMostItsLimitAndPlaysOnWithTheNewest) {
    ReplayRig rig;
    for (int i = 0; i < 50; ++i) rig.push(100);
    EXPECT_EQ(rig.held(), kReplayTestLimit);
    expectRun(rig.fetch(), 5000 - kReplayTestRequest - kReplayTestReserve);
    rig.push(kReplayTestRequest);
    rig.fetch();
    ASSERT_EQ(rig.reports.size(), 1u);
    EXPECT_EQ(rig.reports[0].largestBacklog, kReplayTestLimit);
    EXPECT_EQ(rig.reports[0].dropped, 5000 - kReplayTestRequest - kReplayTestReserve);
}

// Arrivals that come unevenly but keep pace: every frame is played, in order, and none dropped.
TEST(ReplayBuffer, UnevenArrivalWithinTheSlackCostsNothing) {
    const std::vector<std::vector<size_t>> patterns = {
        {50}, {30, 70}, {0, 100}, {0, 0, 150}, {20, 80, 0, 100, 50}, {140, 0, 10}};
    for (const auto& pattern : patterns) {
        ReplayRig rig;
        uint32_t expected = 0;
        size_t silent = 0;
        for (int tick = 0; tick < 200; ++tick) {
            rig.push(pattern[size_t(tick) % pattern.size()]);
            auto frames = rig.fetch();
            if (frames.empty()) {
                ++silent;
                continue;
            }
            expectRun(frames, expected);
            expected += uint32_t(frames.size());
        }
        EXPECT_TRUE(rig.reports.empty()) << "pattern of " << pattern.size();
        EXPECT_LE(silent, 3u) << "pattern of " << pattern.size();  // only while it fills at the start
    }
}

TEST(ReplayBuffer, ADryBufferFillsItsReserveBeforeItPlaysAgain) {
    ReplayRig rig;
    EXPECT_TRUE(rig.fetch().empty());
    rig.push(kReplayTestRequest + 10);
    EXPECT_TRUE(rig.fetch().empty()) << "played without a reserve";
    rig.push(kReplayTestReserve);
    expectRun(rig.fetch(), 0);
    rig.push(kReplayTestRequest);
    expectRun(rig.fetch(), kReplayTestRequest);
    expectRun(rig.fetch(), 2 * kReplayTestRequest);
    // Ran dry: silence until the reserve is back, then on from where it stopped.
    EXPECT_TRUE(rig.fetch().empty());
    rig.push(kReplayTestRequest + kReplayTestReserve - 10);
    EXPECT_TRUE(rig.fetch().empty());
    rig.push(10);
    expectRun(rig.fetch(), 3 * kReplayTestRequest);
    EXPECT_TRUE(rig.reports.empty());
}

TEST(ReplayBuffer, TakesWholeRequestsOfWholeFramesOnly) {
    ReplayRig rig;
    rig.push(200);
    std::vector<uint8_t> out(4 * 300);
    EXPECT_FALSE(rig.buffer.fetch(out.data(), 6));
    EXPECT_FALSE(rig.buffer.fetch(out.data(), 4 * 300));
    EXPECT_FALSE(rig.buffer.fetch(out.data(), 0));
    EXPECT_EQ(rig.held(), 200u);
    uint8_t odd[7] = {};
    rig.buffer.push(odd, sizeof odd);  // the lone 3 bytes are no frame
    EXPECT_EQ(rig.held(), 201u);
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

// The age of arriving audio: steady arrivals and a slow source clock are never stale; after a
// stop of the program, the backlog the server hands on is, all but its newest part.
TEST(ArrivalAge, OnlyTheBacklogOfAStopIsStale) {
    using host::ArrivalAge;
    using std::chrono::milliseconds;
    const double rate = 176400;  // bytes a second
    const size_t piece = 1024;   // about 5.8 ms
    const auto pieceTime =
        std::chrono::duration_cast<ArrivalAge::Clock::duration>(std::chrono::duration<double>(double(piece) / rate));
    const milliseconds maxAge(50);
    struct Case {
        const char* name;
        double clockRatio;  // the source's seconds per second of ours
        int jitterMs;       // every fourth piece comes that much late
    } cases[] = {{"steady", 1.0, 0}, {"slow source", 0.9999, 0}, {"fast source", 1.0001, 0}, {"jittery", 1.0, 20}};
    for (const Case& c : cases) {
        ArrivalAge age(rate);
        auto now = ArrivalAge::Clock::time_point() + std::chrono::hours(1);
        size_t stale = 0;
        for (int i = 0; i < 100000; ++i) {  // about 10 minutes
            const auto due = now + std::chrono::duration_cast<ArrivalAge::Clock::duration>(pieceTime / c.clockRatio);
            now = due;
            stale += age.staleBytes(piece, i % 4 == 3 ? due + milliseconds(c.jitterMs) : due, maxAge);
        }
        EXPECT_EQ(stale, 0u) << c.name;
    }

    ArrivalAge age(rate);
    auto now = ArrivalAge::Clock::time_point() + std::chrono::hours(1);
    for (int i = 0; i < 1000; ++i) age.staleBytes(piece, now += pieceTime, maxAge);
    // What was still held when the program stopped: fresh then, stale once it resumes.
    const size_t heldFrom = age.position() - 4 * piece;
    EXPECT_EQ(age.capturedBefore(heldFrom, age.position(), now - milliseconds(80)), 0u);
    EXPECT_EQ(age.capturedBefore(heldFrom, age.position(), now + std::chrono::seconds(1) - milliseconds(80)),
              4 * piece);
    // Stopped for a second; then the second's 172 pieces arrive within 20 ms, and on it goes.
    now += std::chrono::seconds(1);
    size_t stale = 0, total = 0;
    for (int i = 0; i < 172; ++i, total += piece) stale += age.staleBytes(piece, now += milliseconds(20) / 172, maxAge);
    EXPECT_GE(double(stale), double(total) - (0.05 + 0.02) * rate);
    EXPECT_LE(double(stale), double(total) - 0.02 * rate);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(age.staleBytes(piece, now += pieceTime, maxAge), 0u) << i;
}

TEST(ReplayBuffer, WhatOneStallDropsBeforeAndInTheBufferIsToldOnce) {
    ReplayRig rig;
    rig.push(kReplayTestRequest + kReplayTestReserve);
    expectRun(rig.fetch(), 0);
    rig.buffer.discard(4 * 500);  // too old on arrival
    rig.push(kReplayTestRequest);
    rig.fetch();
    rig.buffer.discard(4 * 300);
    rig.push(kReplayTestRequest);
    rig.buffer.discardHeld(4 * 10);
    rig.fetch();
    EXPECT_TRUE(rig.reports.empty()) << "told while it went on";
    rig.push(kReplayTestRequest);
    rig.fetch();
    ASSERT_EQ(rig.reports.size(), 1u);
    EXPECT_EQ(rig.reports[0].dropped, 810u);
}
