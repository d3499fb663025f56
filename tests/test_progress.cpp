// The renderer's progress bar, as drawn on standard error.
#include <gtest/gtest.h>

#include "progress.h"

TEST(Progress, BarPercentAndCounts)
{
    const stepcount two64 = stepcount(1) << 64;
    struct {
        stepcount done, total;
        std::string bar;
    } cases[] = {
        {0, 3000000, "[----------------------------------------]   0%  0/3000000 steps"},
        {1260000, 3000000, "[################------------------------]  42%  1260000/3000000 steps"},
        {3000000, 3000000, "[########################################] 100%  3000000/3000000 steps"},
        // Two program files of 2^63 steps each: more than 64 bits hold.
        {two64 / 4, two64, "[##########------------------------------]  25%  4611686018427387904/18446744073709551616 steps"},
        {0, 0, "[########################################] 100%  0/0 steps"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(progressbar(c.done, c.total), c.bar);
}
