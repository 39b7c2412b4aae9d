// The chip marquee's motion, tick by tick (the ticks are given their elapsed time).
#include <gtest/gtest.h>

#include "pages/home/auto_scroll_ticker.h"

using app::AutoScrollTicker;

TEST(AutoScrollTicker, MovesAt40PxASecondRestsAtTheWrapAndFreezesUnderThePointer) {
    AutoScrollTicker t;
    t.setProperty("rowWidth", 100);
    t.tick(1000);
    EXPECT_EQ(t.position(), 0);  // not scrolling: nothing moves
    t.setActive(true);
    t.tick(500);
    EXPECT_DOUBLE_EQ(t.position(), 20);
    t.setHovered(true);
    t.tick(2000);
    EXPECT_DOUBLE_EQ(t.position(), 20);
    t.setHovered(false);
    t.tick(2000);
    EXPECT_DOUBLE_EQ(t.position(), 100);
    // 100 + 30 is the wrap point: it rests where it is, then starts again from 0.
    t.tick(1000);
    EXPECT_TRUE(t.pausedAtWrap());
    EXPECT_DOUBLE_EQ(t.position(), 100);
    t.tick(1000);
    EXPECT_DOUBLE_EQ(t.position(), 100);
    t.endWrapPause();
    EXPECT_FALSE(t.pausedAtWrap());
    EXPECT_EQ(t.position(), 0);
    t.tick(250);
    EXPECT_DOUBLE_EQ(t.position(), 10);
    t.setActive(false);
    EXPECT_EQ(t.position(), 0);
}
