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

// A status line of a given width drops the parts least worth their room first and
// keeps where the machine is, its state and colour, while paused.
TEST(Status, ANarrowLineDropsTheLeastUsefulFirst)
{
    runstatus st;
    st.name = "/home/someone/turmites/langton.tm";
    st.paused = true;
    st.steps = 11000;
    st.limit = 500;
    st.x = 126, st.y = 114, st.dir = 2, st.state = 0, st.colour = 1;
    const std::string full =
        "/home/someone/turmites/langton.tm - VELDRIFT - paused - 11,000 steps - limit 500 steps/s - x 126 y 114 "
        "south state 0 colour 1";
    const std::string name = st.name, shortest = "...langton.tm";
    const std::string t0 = " - VELDRIFT - paused - 11,000 steps - limit 500 steps/s - x 126 y 114 south state 0 colour 1",
                      t1 = " - paused - 11,000 steps - limit 500 steps/s - x 126 y 114 south state 0 colour 1",
                      t2 = " - paused - 11,000 steps - x 126 y 114 south state 0 colour 1",
                      t3 = " - paused - 11,000 steps - x 126 y 114 state 0 colour 1";
    auto end = [&](size_t n) { return "..." + name.substr(name.size() - n); };
    struct {
        int width;
        std::string want;
    } cases[] = {
        {200, full},
        {125, full},
        {110, end(15) + t0},        // the name shortened first
        {105, shortest + t0},       // down to its base name
        {104, end(20) + t1},        // then " - VELDRIFT" goes
        {94, shortest + t1},
        {93, end(29) + t2},         // then the limit
        {74, shortest + t2},
        {73, end(15) + t3},         // then the heading's word
        {68, shortest + t3},
        {67, t3.substr(3)},         // then the name; the machine stays
        {52, t3.substr(3)},
        {20, "paused - 11,000 step"},  // only then is the line cut
        {0, ""},
    };
    for (const auto& c : cases) {
        std::string got = statusfit(st, c.width);
        EXPECT_EQ(got, c.want) << c.width;
        EXPECT_LE(got.size(), static_cast<size_t>(c.width));
    }
    // The window's title starts with the base name.
    EXPECT_EQ(titletext(st).rfind("langton.tm - VELDRIFT - paused - 11,000 steps", 0), 0u);
}
