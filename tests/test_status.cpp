#include <gtest/gtest.h>

#include <cstdio>

#include "run/status.h"

TEST(Status, TheTitleSaysWhatTheRunIs)
{
    auto make = [](bool paused, uint64_t steps, int64_t limit, double rate) {
        runstatus st;
        st.name = "langton.tm";
        st.paused = paused;
        st.steps = steps;
        st.limit = limit;
        st.rate = rate;
        st.x = 159, st.y = 98, st.dir = 1, st.state = 3, st.colour = 15;
        return st;
    };
    struct {
        runstatus st;
        const char* want;
    } cases[] = {
        {make(false, 12345678, nolimit, 290.4e6), "langton.tm - VELDRIFT - running - 12,345,678 steps - 290 M steps/s"},
        {make(false, 999, nolimit, 0), "langton.tm - VELDRIFT - running - 999 steps"},  // no rate measured yet
        {make(false, 1000, nolimit, 5.25e6), "langton.tm - VELDRIFT - running - 1,000 steps - 5.2 M steps/s"},
        {make(false, 1000, 5000, 4990), "langton.tm - VELDRIFT - running - 1,000 steps - limit 5,000 steps/s"},
        {make(false, 7, 999, 999),
         "langton.tm - VELDRIFT - running - 7 steps - limit 999 steps/s - x 159 y 98 east state 3 colour 15"},
        {make(true, 1, nolimit, 290e6), "langton.tm - VELDRIFT - paused - 1 step - x 159 y 98 east state 3 colour 15"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(statustext(c.st), c.want);

    runstatus st = make(false, 0, nolimit, 0);
    st.name = "a\x1b[2Jb.tm";  // a name can hold control bytes
    std::snprintf(st.note, sizeof st.note, "not loaded: bad command: bogus");
    EXPECT_EQ(statustext(st), "a\\x1b[2Jb.tm - VELDRIFT - running - 0 steps - not loaded: bad command: bogus");
}

// The page keeps showing a run that ended: neither running nor paused, no rate, no
// machine marked.
TEST(Status, AnEndedRunSaysSo)
{
    runstatus st;
    st.name = "langton.tm";
    st.steps = 12345;
    st.rate = 290e6;
    st.limit = 50;
    st.ended = true;
    EXPECT_EQ(statustext(st), "langton.tm - VELDRIFT - ended - 12,345 steps - limit 50 steps/s");
    EXPECT_FALSE(showmachine(st));
    st.limit = nolimit;
    st.paused = true;
    EXPECT_EQ(statustext(st), "langton.tm - VELDRIFT - ended - 12,345 steps");
}
