// The renderer's progress bar, as drawn on standard error.
#include <gtest/gtest.h>

#include "progress.h"

// Compares the exact text of progressbar and duration with tables of cases. The bar's 40 cells and
// the percentage both round down, so 999 of 1,000 steps gives 39 marks and 99%; a total of 0 shows
// as complete.
TEST(Progress, BarPercentCountsAndTimeLeft)
{
    // The 1 is converted before the shift, since shifting a plain int by 64 is undefined.
    const stepcount two64 = stepcount(1) << 64;
    struct {
        stepcount done, total;
        // In seconds: -1 leaves the time out, while 0 still prints "0 s left".
        double left;
        std::string bar;
    } cases[] = {
        {0, 3000000, -1, "[----------------------------------------]   0%  0/3,000,000 steps"},
        {1260000, 3000000, 125, "[################------------------------]  42%  1,260,000/3,000,000 steps  2 min 5 s left"},
        {3000000, 3000000, 0, "[########################################] 100%  3,000,000/3,000,000 steps  0 s left"},
        // Two program files of 2^63 steps each: more than 64 bits hold.
        {two64 / 4, two64, -1,
         "[##########------------------------------]  25%  4,611,686,018,427,387,904/18,446,744,073,709,551,616 steps"},
        {0, 0, -1, "[########################################] 100%  0/0 steps"},
        {999, 1000, -1, "[#######################################-]  99%  999/1,000 steps"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(progressbar(c.done, c.total, c.left), c.bar);
}

// Seconds are rounded before being split, so 59.6 reads "1 min". A zero second unit is left out
// and smaller ones are dropped: 2 days and 59 s reads "2 days".
TEST(Progress, DurationInTwoUnitsAtMost)
{
    struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "0 s"},
        {0.4, "0 s"},
        {59.6, "1 min"},
        {61, "1 min 1 s"},
        {3599, "59 min 59 s"},
        {3600, "1 h"},
        {3600 * 3 + 60 * 20 + 59, "3 h 20 min"},
        {86400, "1 day"},
        {86400 * 24 + 3600 * 6, "24 days 6 h"},
        {86400 * 2 + 59, "2 days"},
        {86400 * 365.25, "1 year"},
        {86400 * 365.25 * 3170.5, "3,170 years"},
        {1e300, "more than 1,000,000,000,000 years"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(duration(c.seconds), c.text) << c.seconds;
}
