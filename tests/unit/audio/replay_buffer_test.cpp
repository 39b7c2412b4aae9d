// The re-play's buffer keeps only the newest audio: what it plays, what it drops and what it tells.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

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
