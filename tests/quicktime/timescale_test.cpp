// The time scale chosen for a frame rate.
#include <gtest/gtest.h>

#include <cmath>

#include "qt_mdia.h"

namespace {

TEST(TimeScale, ForFrameRates)
{
    // Common whole rates share 600, 7, 16 and 48 get 100 units a frame, and zero, NaN and infinity
    // give 0 rather than a meaningless scale.
    const struct {
        float fps;
        int scale;
    } cases[] = {
        {24, 600}, {25, 600}, {30, 600}, {50, 600}, {60, 600}, {120, 600},
        {29.97f, 30000}, {23.976f, 24000}, {59.94f, 60000},
        {7, 700}, {16, 1600}, {48, 4800}, {0.5f, 501},
        {0, 0}, {NAN, 0}, {INFINITY, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(quicktime_timescale_for_fps(c.fps), c.scale) << c.fps;
}

}  // namespace
