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

TEST(StreamClock, AveragesArrivalsThatComeLateByVaryingAmounts) {
    // 10 ms blocks of a stream that started at 5 s; each arrives up to 20 ms late.
    StreamClock clock;
    const double start = 5.0, block = 0.01;
    double worstSpread = 0, lastEstimate = 0, lastTruth = 0;
    for (int k = 1; k <= 200; ++k) {
        const double capturedUpTo = start + k * block;
        clock.add(atSeconds(capturedUpTo + lateness(k)), 160);
        ASSERT_TRUE(clock.known());
        if (k > 64) worstSpread = std::max(worstSpread, std::abs((clock.newestSample() - capturedUpTo) - 0.010));
        lastEstimate = clock.newestSample();
        lastTruth = capturedUpTo;
    }
    // One arrival is up to 20 ms off; the average is steady at the mean lateness (10 ms).
    EXPECT_LT(worstSpread, 0.002);
    EXPECT_NEAR(lastEstimate - lastTruth, 0.010, 0.002);
}

TEST(StreamClock, AJumpBeyondTheJitterStartsANewAverage) {
    // A pause of 1.5 s: the samples after it were captured 1.5 s later than their count says.
    StreamClock clock;
    for (int k = 1; k <= 100; ++k) clock.add(atSeconds(10.0 + k * 0.01), 160);
    for (int k = 101; k <= 103; ++k) clock.add(atSeconds(11.5 + k * 0.01), 160);
    EXPECT_NEAR(clock.newestSample(), 11.5 + 1.03, 0.001);
    clock.reset();
    EXPECT_FALSE(clock.known());
}
