#include <gtest/gtest.h>

#include <cmath>

#include "utils/stream_clock.h"

using host::StreamClock;

namespace {

StreamClock::TimePoint atSeconds(double s) {
    return StreamClock::TimePoint(std::chrono::nanoseconds(int64_t(std::llround(s * 1e9))));
}

// Lateness of block k: a fixed scatter of 0 to 20 ms, as blocks read late or rendered ahead.
double lateness(int k) { return 0.001 * double((k * 8) % 21); }

}  // namespace

TEST(StreamClock, TakesTheEarliestStartSoThatLateBlocksNeverMoveIt) {
    // 10 ms blocks of a stream that started at 5 s; each arrives up to 20 ms late, and twice a
    // stall holds back 12 blocks that then arrive at once, as a burst, 130 ms late.
    struct Case {
        const char* name;
        bool bursts;
    } cases[] = {{"scattered lateness", false}, {"scattered lateness and late bursts", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamClock clock;
        const double start = 5.0, block = 0.01;
        double worst = 0;
        for (int k = 1; k <= 300; ++k) {
            const double capturedUpTo = start + k * block;
            double arrival = capturedUpTo + lateness(k);
            // Blocks 40 to 51 of each hundred arrive with block 52.
            const int burstEnd = k - k % 100 + 52;
            if (c.bursts && k % 100 >= 40 && k < burstEnd) arrival = start + burstEnd * block + lateness(burstEnd);
            clock.add(atSeconds(arrival), 160);
            ASSERT_TRUE(clock.known());
            // Once a block has come on time (block 21 has no lateness), the newest sample is
            // placed where it was captured.
            if (k >= 21) worst = std::max(worst, std::abs(clock.newestSample() - capturedUpTo));
        }
        EXPECT_LT(worst, 0.0005);
    }
}

TEST(StreamClock, FollowsAStreamThatLostSamplesOnceASecondHasPassed) {
    // A stall of 1.5 s whose samples were lost: the samples after it were captured 1.5 s later
    // than their count says. Within a second of the stream the start is the new one.
    StreamClock clock;
    for (int k = 1; k <= 100; ++k) clock.add(atSeconds(10.0 + k * 0.01), 160);
    for (int k = 101; k <= 203; ++k) clock.add(atSeconds(11.5 + k * 0.01), 160);
    EXPECT_NEAR(clock.newestSample(), 11.5 + 2.03, 0.001);
    clock.reset();
    EXPECT_FALSE(clock.known());
}
