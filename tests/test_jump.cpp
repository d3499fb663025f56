// runjump against plain stepping, its search by tiles and by pixels: after a run of n
// steps, jump or not, the machine and the screen are those of turingstep at step n; and a cycle it reports is real and
// minimal, checked here by stepping, never by trusting the search: configuration mu
// equals configuration mu + lambda, configuration mu - 1 does not equal mu - 1 +
// lambda, and no configuration between mu and mu + lambda equals configuration mu.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/progfile.h"
#include "engine/jump.h"
#include "engine/world.h"
#include "fixture.h"

namespace {

// The same but for the colour last read, which a cycle's start leaves out.
bool alike(const config& a, const config& b)
{
    machine m = a.m;
    m.input = b.m.input;
    return m == b.m && std::memcmp(a.s.pix, b.s.pix, scrsize) == 0;
}

std::unique_ptr<config> stepped(const config& start, uint64_t n)
{
    auto c = std::make_unique<config>(start);
    for (uint64_t i = 0; i < n; i++)
        turingstep(c->m, c->s);
    return c;
}

// Checks one run of n steps from start, searching by tiles where they apply or only
// by pixels; "" or what went wrong.
std::string checkwith(const config& start, uint64_t n, bool tiles)
{
    auto e = std::make_unique<engine>();
    e->set({.tiles = tiles ? engine::tiles::always : engine::tiles::off});
    auto got = std::make_unique<config>(start);
    cycle c = runjump(*e, got->m, got->s, n);
    std::string at = std::string(tiles ? "by tiles, " : "by pixels, ") + "n = " + std::to_string(n) + ": ";
    if (!c.found())
        return same(*got, *stepped(start, n)) ? "" : at + "differs from plain stepping, no cycle found";
    if (c.mu > n || c.lambda > n - c.mu)
        return at + "cycle beyond the steps run";
    auto mu = stepped(start, c.mu);
    auto ahead = stepped(*mu, c.lambda);
    if (!alike(*mu, *ahead))
        return at + "configuration mu + lambda is not configuration mu";
    if (c.mu > 0 && alike(*stepped(start, c.mu - 1), *stepped(start, c.mu - 1 + c.lambda)))
        return at + "mu is not the smallest";
    auto walk = std::make_unique<config>(*mu);
    for (uint64_t d = 1; d < c.lambda; d++) {
        turingstep(walk->m, walk->s);
        if (walk->m.x == mu->m.x && walk->m.y == mu->m.y && alike(*walk, *mu))
            return at + "lambda is not the smallest: " + std::to_string(d) + " repeats too";
    }
    // A cycle is seen only once it has come round, so n >= mu + lambda; one lap on,
    // the colour last read agrees too.
    if (n < c.mu + c.lambda)
        return at + "a cycle found before it came round";
    auto want = stepped(*mu, c.lambda + (n - c.mu) % c.lambda);
    return same(*got, *want) ? "" : at + "differs from plain stepping to mu + lambda + (n - mu) mod lambda";
}

std::string check(const config& start, uint64_t n)
{
    std::string d = checkwith(start, n, true);
    return d.empty() ? checkwith(start, n, false) : d;
}

std::unique_ptr<config> loaded(const std::string& text)
{
    auto c = std::make_unique<config>();
    startup(c->m);
    clearscreen(c->s);
    EXPECT_TRUE(loadprogram(text.data(), text.size(), c->m, c->s).ok());
    return c;
}

// Step counts around a cycle's start and end, and far beyond.
std::vector<uint64_t> around(uint64_t mu, uint64_t lambda)
{
    return {1, mu, mu + lambda - 1, mu + lambda, mu + 2 * lambda + 1, 3 * (mu + lambda) + 7,
            1000000000000000ull, ~uint64_t(0)};
}

// Machines whose cycles are known by reasoning: with no rules at all a machine walks
// north writing 0, and on a blank screen is back where it was after 200 steps. It
// repeats from step 0 whatever colour it last read (the machine repeats in full only
// from step 1 when that was not 0, but that colour decides nothing); off
// the screen's columns it keeps its negative column, and the same holds.
TEST(Jump, KnownCycles)
{
    struct {
        const char* name;
        int16_t x, input;
        uint64_t mu, lambda;
    } cases[] = {
        {"straight north", 100, 0, 0, 200},
        {"straight north, a colour read before", 100, 5, 0, 200},  // which decides nothing
        {"straight north on a negative column", -5, 0, 0, 200},
    };
    for (auto& t : cases) {
        SCOPED_TRACE(t.name);
        auto start = std::make_unique<config>();
        startup(start->m);
        clearscreen(start->s);
        start->m.x = t.x;
        start->m.input = t.input;
        auto e = std::make_unique<engine>();
        auto got = std::make_unique<config>(*start);
        cycle c = runjump(*e, got->m, got->s, 1000000000000000ull);
        EXPECT_EQ(c.mu, t.mu);
        EXPECT_EQ(c.lambda, t.lambda);
        for (uint64_t n : around(t.mu, t.lambda))
            EXPECT_EQ(check(*start, n), "");
    }
}

// Turmites of the examples that enter a cycle early (one with a painted picture and
// colours its rules do not name), and an ant that does not cycle.
TEST(Jump, TurmitesEqualPlainStepping)
{
    const std::string diamond =
        "position 160 100 direction north table 0 0 1 10 0 0 10 1 0 1 1 0 0 10 3 1 10 0 10 1 endtable end";
    const std::string framedant =
        "position 160 100 direction east block 0 0 319 199 1 block 4 4 315 195 0 block 40 40 120 90 14 "
        "block 200 110 280 160 14 line 0 0 319 199 4 line 20 100 300 100 13 pixel 160 100 0 "
        "table 0 0 0 14 1 0 14 0 0 3 0 1 0 1 2 0 4 0 15 3 0 15 0 4 1 0 13 0 0 1 endtable end";
    struct {
        const char* name;
        const std::string& text;
        std::vector<uint64_t> steps;
    } cases[] = {
        {"diamond", diamond, around(67296, 16)},
        {"framed ant", framedant, around(105698, 35816)},
        {"langton, not cycling", "table 0 0 0 1 1 0 1 0 0 -1 endtable end", {1, 64, 11000, 40000}},
    };
    for (auto& t : cases) {
        SCOPED_TRACE(t.name);
        auto start = loaded(t.text);
        for (uint64_t n : t.steps)
            EXPECT_EQ(check(*start, n), "");
    }
}

// A binary counter on a line of k pixels: it walks back and forth over the low
// digits, writing them, so it is back at one pixel with one heading and state every
// few steps while the screen keeps changing, for 2^k increments before the counter
// overflows into the wall and starts again (with no wall it never cycles). Laid out
// along its forward heading from (x, 100), started a few pixels behind the wall, so
// the cycle starts a few steps in. Along a column on a negative x it is stepped by
// turingstep alone.
std::unique_ptr<config> counter(int16_t x, int16_t forward, int k, bool wall)
{
    enum { walkback, walkon };                        // states: carry backward, return forward
    enum { zero, one, marker, stop };                 // colours
    auto c = std::make_unique<config>();
    startup(c->m);
    clearscreen(c->s);
    auto rule = [&](int st, int colour, int out, int turn, int next) {
        c->m.output[st][colour] = static_cast<int16_t>(out);
        c->m.turn[st][colour] = static_cast<int16_t>(turn);
        c->m.nextstate[st][colour] = static_cast<int16_t>(next);
    };
    rule(walkback, one, zero, 0, walkback);
    rule(walkback, zero, one, 2, walkon);
    rule(walkback, stop, stop, 2, walkon);
    rule(walkon, zero, zero, 0, walkon);
    rule(walkon, one, one, 0, walkon);
    rule(walkon, stop, stop, 0, walkon);
    rule(walkon, marker, marker, 2, walkback);
    int dx = headings[forward][0], dy = headings[forward][1];
    // the pixel d steps forward of (x, 100)
    auto col = [&](int d) { return static_cast<int16_t>(x + d * dx); };
    auto row = [&](int d) { return static_cast<int16_t>(100 + d * dy); };
    putpix(c->s, col(1), row(1), marker);
    if (wall)
        putpix(c->s, col(-k), row(-k), stop);
    c->m.x = col(-k - 5);
    c->m.y = row(-k - 5);
    c->m.dir = forward;
    c->m.state = walkon;
    return c;
}

TEST(Jump, CirclingCounterEqualsPlainStepping)
{
    struct {
        const char* name;
        int16_t x, forward;
        int k;
        bool wall;
        std::vector<uint64_t> steps;
    } cases[] = {
        {"along a row", 160, 1, 13, true, {}},
        {"along a column off the screen", -5, 2, 9, true, {}},
        {"along a row, no wall", 160, 3, 0, false, {1, 5000, 300000}},
    };
    for (auto& t : cases) {
        SCOPED_TRACE(t.name);
        auto start = counter(t.x, t.forward, t.k, t.wall);
        std::vector<uint64_t> steps = t.steps;
        if (t.wall) {
            auto e = std::make_unique<engine>();
            auto probe = std::make_unique<config>(*start);
            cycle c = runjump(*e, probe->m, probe->s, 100000000);
            ASSERT_TRUE(c.found());
            EXPECT_GT(c.mu, 0u);
            EXPECT_GT(c.lambda, uint64_t(2) << t.k);  // every increment takes two steps at least
            steps = around(c.mu, c.lambda);
        }
        for (uint64_t n : steps)
            EXPECT_EQ(check(*start, n), "");
    }
}

// Random turmites of two to four states and colours (many of them settle into a
// cycle within a few thousand steps), some started off the screen or in a state
// outside the tables, run for uneven step counts.
TEST(Jump, RandomTurmitesEqualPlainStepping)
{
#ifdef VELDRIFT_SANITIZE
    constexpr int cases = 40;
#else
    constexpr int cases = 160;
#endif
    std::mt19937_64 g(11);
    int cycled = 0;
    for (int i = 0; i < cases; i++) {
        auto start = std::make_unique<config>();
        startup(start->m);
        clearscreen(start->s);
        int states = 1 + static_cast<int>(g() % 3), colors = 2 + static_cast<int>(g() % 3);
        for (int st = 0; st < states; st++)
            for (int c = 0; c < colors; c++) {
                start->m.turn[st][c] = static_cast<int16_t>(g() % 4);
                start->m.output[st][c] = static_cast<int16_t>(g() % colors);
                start->m.nextstate[st][c] = static_cast<int16_t>(g() % 8 == 0 ? 64 : g() % states);
            }
        start->m.x = static_cast<int16_t>(g() % 8 == 0 ? -7 : static_cast<int>(g() % scrw));
        start->m.y = static_cast<int16_t>(g() % scrh);
        start->m.dir = static_cast<int16_t>(g() % 4);
        if (g() % 8 == 0)
            start->m.state = 70;
        uint64_t n = 1 + g() % 30000;
        std::string d = check(*start, n);
        ASSERT_EQ(d, "") << "case " << i;
        auto e = std::make_unique<engine>();
        auto probe = std::make_unique<config>(*start);
        cycled += runjump(*e, probe->m, probe->s, n).found();
    }
    EXPECT_GT(cycled, cases / 10) << "too few cases reach a cycle to test the jump";
}

// runjumps on groups of one to nine machines side by side (turmites that cycle and
// that do not, one off the screen, one of five colours, which tiles cannot step),
// against runjump on each alone: the same cycle, steps and configuration. And a
// search told to stop by its stopcheck stops there, exactly as plain stepping, while the
// others of its group run on.
TEST(Jump, ManySideBySideEqualOneAtATime)
{
    std::mt19937_64 g(23);
    for (int group = 0; group < 40; group++) {
        int k = 1 + static_cast<int>(g() % 9);
        uint64_t n = g() % 3 == 0 ? uint64_t(1) << 20 : 1 + g() % 200000;
        std::vector<std::unique_ptr<world>> many, alone;
        std::vector<world*> ptrs;
        for (int i = 0; i < k; i++) {
            auto w = newworld();
            int states = 1 + static_cast<int>(g() % 3), colors = g() % 10 == 0 ? 5 : 2 + static_cast<int>(g() % 3);
            for (int st = 0; st < states; st++)
                for (int c = 0; c < colors; c++) {
                    w->m.turn[st][c] = static_cast<int16_t>(g() % 4);
                    w->m.output[st][c] = static_cast<int16_t>(g() % colors);
                    w->m.nextstate[st][c] = static_cast<int16_t>(g() % states);
                }
            w->m.x = static_cast<int16_t>(g() % 10 == 0 ? -7 : static_cast<int>(g() % scrw));
            w->m.y = static_cast<int16_t>(g() % scrh);
            w->m.dir = static_cast<int16_t>(g() % 4);
            if (g() % 4 != 0)
                w->e.set({.tiles = engine::tiles::always});
            alone.push_back(std::make_unique<world>(*w));
            ptrs.push_back(w.get());
            many.push_back(std::move(w));
        }
        std::vector<cycle> got(k);
        runjumps(ptrs.data(), k, n, nullptr, got.data());
        for (int i = 0; i < k; i++) {
            SCOPED_TRACE(testing::Message() << "group " << group << ", machine " << i << " of " << k << ", n " << n);
            cycle want = runjump(alone[i]->e, alone[i]->m, alone[i]->s, n);
            EXPECT_EQ(got[i].mu, want.mu);
            EXPECT_EQ(got[i].lambda, want.lambda);
            EXPECT_EQ(got[i].steps, want.steps);
            EXPECT_TRUE(many[i]->m == alone[i]->m && std::memcmp(many[i]->s.pix, alone[i]->s.pix, scrsize) == 0);
        }
    }

    // Langton's ants that do not cycle for long, the second told to stop at its
    // first question, which comes after some millions of steps.
    std::vector<std::unique_ptr<world>> ants;
    std::vector<world*> ptrs;
    for (int i = 0; i < 3; i++) {
        ants.push_back(newworld());
        ants[i]->m.turn[0][0] = 1, ants[i]->m.output[0][0] = 1, ants[i]->m.turn[0][1] = 3;
        ants[i]->m.x = static_cast<int16_t>(60 + 90 * i);
        ptrs.push_back(ants[i].get());
    }
    auto start = std::make_unique<config>();
    start->m = ants[1]->m, start->s = ants[1]->s;
    uint64_t asked = 0;
    const stopcheck stop[3] = {{}, {[](uint64_t done, void* at) {
                                       *static_cast<uint64_t*>(at) = done;
                                       return true;
                                   },
                                   &asked},
                               {}};
    std::vector<cycle> got(3);
    const uint64_t n = 12000000;
    runjumps(ptrs.data(), 3, n, stop, got.data());
    EXPECT_GT(asked, 0u);
    EXPECT_EQ(got[1].steps, asked);
    EXPECT_FALSE(got[1].found());
    auto plain = stepped(*start, asked);
    EXPECT_TRUE(ants[1]->m == plain->m && std::memcmp(ants[1]->s.pix, plain->s.pix, scrsize) == 0);
    EXPECT_EQ(got[0].steps, n);
    EXPECT_EQ(got[2].steps, n);
}

}  // namespace

namespace {

// A search in lock-step finds what it finds alone, whatever searches beside it: its
// hand-over to the pixels (at the end of its stretch, or where its walks stop paying)
// falls at the same step, so a cycle entered late, or one found only by the pixels,
// is found or missed alike; and by pixels, every piece of its windows exact. Random
// turmites of two states and two to four colours, which tiles step, and of five to
// seven, which the pixels do, six to a group so that lanes end at odd lookups and are
// taken again, each for 10^6 steps: some cycle late, some walks stop paying after a
// few windows of lookups, beside lanes that ended mid-block.
TEST(Jump, LockStepSearchFindsWhatOneAloneFinds)
{
    std::mt19937_64 g(41);
    const uint64_t n = 1000000;
    int found = 0, gaveup = 0;  // cycles found; searches whose walks stopped paying after a window or more
    uint64_t pixelsinlanes = 0;
    for (int group = 0; group < 60; group++) {
        const int k = 6;
        std::vector<std::unique_ptr<world>> many, alone;
        std::vector<world*> ptrs;
        for (int i = 0; i < k; i++) {
            auto w = newworld();
            const int colors = 2 + static_cast<int>(g() % 6);
            for (int st = 0; st < 2; st++)
                for (int c = 0; c < colors; c++) {
                    w->m.turn[st][c] = static_cast<int16_t>(g() % 4);
                    w->m.output[st][c] = static_cast<int16_t>(g() % colors);
                    w->m.nextstate[st][c] = static_cast<int16_t>(g() % 2);
                }
            w->m.x = static_cast<int16_t>(g() % scrw);
            w->m.y = static_cast<int16_t>(g() % scrh);
            alone.push_back(std::make_unique<world>(*w));
            ptrs.push_back(w.get());
            many.push_back(std::move(w));
        }
        std::vector<cycle> got(k);
        runjumps(ptrs.data(), k, n, nullptr, got.data());
        for (int i = 0; i < k; i++) {
            SCOPED_TRACE(testing::Message() << "group " << group << ", machine " << i);
            const cycle want = runjump(alone[i]->e, alone[i]->m, alone[i]->s, n);
            EXPECT_EQ(got[i].lambda, want.lambda);
            EXPECT_EQ(got[i].mu, want.mu);
            EXPECT_EQ(got[i].steps, want.steps);
            // the steps the search took by tiles say where it handed over
            EXPECT_EQ(many[i]->e.counted().tilesearch, alone[i]->e.counted().tilesearch);
            found += want.found();
            const engine::stats c = alone[i]->e.counted();
            gaveup += c.handovers > 0 && c.tilesearch > (uint64_t(1) << 16);
            const engine::stats d = many[i]->e.counted();
            pixelsinlanes += d.tilesearch == 0 ? d.inlanes : 0;
        }
    }
    EXPECT_GT(found, 30);
    EXPECT_GT(gaveup, 0);
    EXPECT_GT(pixelsinlanes, uint64_t(1) << 20);
}

}  // namespace
