/*
 * Checks that rung numbers and speeds convert both ways, and that a step slower or faster lands on
 * the neighbouring rung.
 */
#include <gtest/gtest.h>

#include "../src/run/speeds.h"

TEST(Speeds, TheLadderRunsOneTwoFiveToTenMillionThenNoLimit)
{
    // Sized by nrungs, so a shorter ladder will not compile and a longer one is compared against
    // trailing zeros.
    const int64_t want[nrungs] = {1,      2,      5,       10,      20,      50,
                                  100,    200,    500,     1000,    2000,    5000,
                                  10000,  20000,  50000,   100000,  200000,  500000,
                                  1000000, 2000000, 5000000, 10000000, nolimit};
    for (int r = 0; r < nrungs; r++) {
        EXPECT_EQ(rungspeed(r), want[r]) << r;
        EXPECT_EQ(rungof(want[r]), r) << r;
    }
}

TEST(Speeds, KeysStepOneRungAndStopAtTheEnds)
{
    // 20,000,000 lies above the last finite rung, so down gives 10,000,000 and up gives nolimit.
    struct {
        int64_t from, down, up;
    } cases[] = {
        {nolimit, 10000000, nolimit}, {10000000, 5000000, nolimit}, {1, 1, 2},
        {5, 2, 10},                   {300, 200, 500},  // between rungs: to the neighbours
        {20000000, 10000000, nolimit},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(slower(c.from), c.down) << c.from;
        EXPECT_EQ(faster(c.from), c.up) << c.from;
    }
}
