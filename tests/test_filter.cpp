// The sweep's filter language on lines as the sweep writes them: what each form
// selects, and each mistake told with its place.
#include <gtest/gtest.h>

#include "filter.h"

namespace {

const std::string highwayline =
    R"({"n":0,"rule":"{{{1,2,0},{0,8,0}}}","ant":"RL","as":"itself","outcome":"running","steps":100000,)"
    R"("wrap":15352,"highway":{"start":9977,"period":104,"dx":-2,"dy":2,"rotation":12,"id":"185eedf9430160b4"},)"
    R"("touched":16120,"bbox":[0,0,319,199],"colors":{"0":55394,"15":8606},"class":"highway","visits":43,)"
    R"("file":"a \"b\"\u00e9","seconds":0.0027})";
// Holds the ways a member can fail to hold: wrap and highway are null, touched is 0, and file and
// colors are absent. Its visits of 2 against the other line's 43 lets one threshold, such as
// visits>10, tell the two apart.
const std::string cycleline =
    R"({"n":2,"ant":"NN","outcome":"cycle","mu":0,"lambda":400,"steps":400,"wrap":null,"highway":null,)"
    R"("touched":0,"bbox":null,"class":"walker","visits":2})";

TEST(Filter, WhatEachFormSelects)
{
    flatline hw, cy;
    // ASSERT, since a line that did not flatten would make every row below meaningless.
    ASSERT_TRUE(flatten(highwayline, hw));
    ASSERT_TRUE(flatten(cycleline, cy));
    struct {
        const char* filter;
        bool highway, cycle;
    } cases[] = {
        {"all", true, true},
        {"cycle", false, true},
        {"running", true, false},
        {"highway", true, false},        // a member alone: there and not null
        {"wrap", true, false},
        {"touched", true, false},        // 0 does not hold
        {"cycle,wrap", false, false},    // the comma is and
        {"highway.period>2 and highway.start>1000", true, false},
        {"highway.period>=104 and highway.period<=104 and highway.period==104", true, false},
        {"highway.period!=104", false, false},  // a missing member compares false, != too
        {"highway.dx<-1", true, false},
        {"lambda=400", false, true},
        {"class==\"walker\" or class=='highway'", true, true},
        {"not wrap", false, true},
        {"not (cycle or highway.rotation>0)", false, false},
        {"cycle or running and visits>100", false, true},  // and binds closer
        {"(cycle or running) and visits>10", true, false},
        {"bbox.2==319 and colors.15>8000", true, false},
        {"steps>visits", true, true},                       // member against member
        {"highway.id==\"185eedf9430160b4\"", true, false},
        {"file=='a \"b\"\u00e9'", true, false},      // either quote, the other inside it
        {"ant>\"NO\"", true, false},                     // strings by their bytes
        {"ant==2", false, false},                        // unlike kinds are never equal
    };
    // A filter that does not parse ends the test, but a wrong match lets the later rows run.
    for (const auto& c : cases) {
        filter f;
        ASSERT_EQ(parsefilter(c.filter, f), "") << c.filter;
        EXPECT_EQ(matches(f, hw), c.highway) << c.filter;
        EXPECT_EQ(matches(f, cy), c.cycle) << c.filter;
    }
    // Escapes in the line's strings are read.
    ASSERT_NE(hw.find("file"), nullptr);
    // U+00E9 has to come out as its two UTF-8 bytes, c3 a9.
    EXPECT_EQ(hw.find("file")->str, "a \"b\"\xc3\xa9");
}

// Places count from 1, and a mistake at the end is placed one past the last character: "(cycle or
// wrap" has 14, so its missing ')' is told at 15. No line is given to parsefilter, so a misspelt
// member is refused at parsing, whereas a known one that a line lacks merely compares false.
TEST(Filter, MistakesAreToldWithTheirPlace)
{
    struct {
        const char* filter;
        const char* err;
    } cases[] = {
        {"", "an empty filter"},
        {"highway.perod>2", "at 1: 'highway.perod' is no member"},
        {"mu>>2", "at 4: expected a member, a number or a string, got '>'"},
        {"(cycle or wrap", "at 15: expected ')' to close the '(' at 1"},
        {"cycle and", "at 10: the filter ends where"},
        {"cycle wrap", "at 7: expected 'and', 'or' or the end"},
        {"or cycle", "at 1: 'or' where"},
        {"ant==\"RL", "at 6: a string without its closing quote"},
        {"2", "at 1: a number or string alone is no test"},
        {"mu>2x", "at 4: not a number"},
    };
    for (const auto& c : cases) {
        filter f;
        const std::string err = parsefilter(c.filter, f);
        // rfind from position 0 can match only at the start, so the table needs just the beginning
        // of each message. A filter wrongly accepted gives "", which fails here too.
        EXPECT_EQ(err.rfind(c.err, 0), 0u) << c.filter << ": " << err;
    }
}

TEST(Filter, BothAndNotJSON)
{
    flatline l;
    ASSERT_TRUE(flatten(highwayline, l));
    filter a, b;
    ASSERT_EQ(parsefilter("highway", a), "");
    ASSERT_EQ(parsefilter("visits<10", b), "");
    // A default filter matches every line, so joining it to a leaves a's answer unchanged.
    EXPECT_TRUE(matches(both(a, filter{}), l));
    // The line has a highway but 43 visits, so a holds and b does not: both needs the two
    // together.
    EXPECT_FALSE(matches(both(a, b), l));
    EXPECT_TRUE(matches(filter{}, l));
    // In turn: nothing, an object left open twice, text after the object, an array at the top, and
    // a member without a value. Here l still holds the earlier line, so only the result is
    // checked.
    for (const char* bad : {"", "{", "{\"n\":1", "{\"n\":1}x", "[1]", "{\"n\":}"})
        EXPECT_FALSE(flatten(bad, l)) << bad;
}

}  // namespace
