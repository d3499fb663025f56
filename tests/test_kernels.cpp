// Every loop of the engine, forced through engine::options, against plain stepping:
// each kernel (rules by heading with the colour ahead picked by a branch or with no
// branch, rules by state, tiles) by each watch (none: runsteps and runmany; the cycle
// search: runjump and runjumps) by lanes (one to four machines in lock-step). Each case
// checks that the machine and the screen are those of turingstep, that a cycle found
// is the one a plain Brent's search finds (so the smallest, and where it starts), and
// that the kernel's own counter moved, so no case passes by running some other loop.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/machine.h"
#include "core/progfile.h"
#include "core/screen.h"
#include "engine/jump.h"
#include "engine/world.h"
#include "fixture.h"

namespace {

enum class loop { branch, flat, bystate, tiles };
const char* const loopname[] = {"branch", "flat", "bystate", "tiles"};

engine::options forced(loop l)
{
    switch (l) {
    case loop::branch: return {.pick = engine::pick::branch, .layout = engine::layout::byheading, .tiles = engine::tiles::off};
    case loop::flat: return {.pick = engine::pick::flat, .layout = engine::layout::byheading, .tiles = engine::tiles::off};
    case loop::bystate: return {.layout = engine::layout::bystate, .tiles = engine::tiles::off};
    case loop::tiles: return {.tiles = engine::tiles::always};
    }
    return {};
}

// The steps a loop took, from the engine's stats.
uint64_t taken(const engine::stats& c, loop l)
{
    switch (l) {
    case loop::branch: return c.branchpick;
    case loop::flat: return c.flatpick;
    case loop::bystate: return c.bystate;
    case loop::tiles: return c.bytiles;
    }
    return 0;
}

// The same but for the colour last read, which a cycle leaves out; the place first,
// so that a plain search over many steps stays cheap.
bool alike(const config& a, const config& b)
{
    if (a.m.x != b.m.x || a.m.y != b.m.y || a.m.dir != b.m.dir || a.m.state != b.m.state)
        return false;
    machine m = a.m;
    m.input = b.m.input;
    return m == b.m && std::memcmp(a.s.pix, b.s.pix, scrsize) == 0;
}

void plain(config& c, uint64_t n)
{
    for (uint64_t i = 0; i < n; i++)
        turingstep(c.m, c.s);
}

// Brent's search by turingstep alone, comparing every configuration in full: the
// smallest lambda, then the smallest mu; {0, 0} when none within most steps.
struct found {
    uint64_t mu = 0, lambda = 0;
};
found brent(const config& start, uint64_t most)
{
    auto kept = std::make_unique<config>(start), walk = std::make_unique<config>(start);
    uint64_t power = 1, lambda = 0;
    for (uint64_t i = 0;; i++) {
        if (i >= most)
            return {};
        turingstep(walk->m, walk->s);
        lambda++;
        if (alike(*walk, *kept))
            break;
        if (lambda == power) {
            *kept = *walk;
            power *= 2;
            lambda = 0;
        }
    }
    auto a = std::make_unique<config>(start), b = std::make_unique<config>(start);
    plain(*b, lambda);
    uint64_t mu = 0;
    while (!alike(*a, *b)) {
        turingstep(a->m, a->s);
        turingstep(b->m, b->s);
        mu++;
    }
    return {mu, lambda};
}

// Every pixel's colour differs from that of the pixels beside and above it, and from
// the one a row on (where a wrap by the framebuffer offset alone would land).
void stripe(screen& s)
{
    for (int p = 0; p < scrsize; p++)
        s.pix[p] = static_cast<uint8_t>((p % scrw + 2 * (p / scrw)) % 5);
}

using table = std::vector<std::array<int16_t, 5>>;  // state, colour, written, turn, next

std::unique_ptr<config> made(const table& rules, const char* program, int16_t x, int16_t y, int16_t dir,
                             bool striped = false)
{
    auto c = std::make_unique<config>();
    startup(c->m);
    clearscreen(c->s);
    if (striped)
        stripe(c->s);
    if (program) {
        EXPECT_TRUE(loadprogram(program, std::strlen(program), c->m, c->s).ok());
        return c;
    }
    for (auto [st, colour, out, turn, next] : rules) {
        c->m.output[st][colour] = out;
        c->m.turn[st][colour] = turn;
        c->m.nextstate[st][colour] = next;
    }
    c->m.x = x, c->m.y = y, c->m.dir = dir;
    return c;
}

// A walker of 20 states over a wide table (32 colours each), so that the automatic
// layout is by state: it walks straight on from state to state, writing paint over
// colour 0 and keeping any other colour; back where it started after 200 steps, its
// column painted (paint 0: a cycle from step 0; otherwise from step 200).
table walker(int16_t paint)
{
    table t;
    for (int16_t st = 0; st < 20; st++)
        for (int16_t c = 0; c < 32; c++)
            t.push_back({st, c, c == 0 ? paint : c, 0, static_cast<int16_t>((st + 1) % 20)});
    return t;
}

// A wide turmite of 20 states and 40 colours that does not settle soon.
table wide()
{
    table t;
    uint32_t g = 7;
    auto next = [&] { return g = g * 1103515245 + 12345, static_cast<int16_t>(g >> 16); };
    for (int16_t st = 0; st < 20; st++)
        for (int16_t c = 0; c < 40; c++)
            t.push_back({st, c, static_cast<int16_t>(next() % 40), static_cast<int16_t>(next() & 3),
                         static_cast<int16_t>(next() % 20)});
    return t;
}

// A machine over five colours (too many for tiles) that adds 1 to each pixel's colour
// on its way, whatever the colour: run steps straight on, then turns a and b. With a
// run of 0 and a right and a left turn, a diagonal; with a long run and turns that
// cancel, lines of run + 1 steps one way and one step aside, whose ends fall in every
// place of the loops' blocks. On the striped picture (striped), a colour read from
// the wrong pixel is written wrong. Started on an edge, it keeps crossing edges, so
// many of its steps go by the loops' edge paths and their blocks nearest the edges;
// it cycles from step 0 (after five rounds of the screen).
table slant(int16_t run, int16_t a, int16_t b)
{
    table t;
    for (int16_t st = 0; st < run + 2; st++)
        for (int16_t c = 0; c < 5; c++)
            t.push_back({st, c, static_cast<int16_t>((c + 1) % 5), st < run ? int16_t(0) : st == run ? a : b,
                         static_cast<int16_t>((st + 1) % (run + 2))});
    return t;
}

const table ant = {{0, 0, 1, 1, 0}, {0, 1, 0, 3, 0}};
// A few states and colours that tiles can step, with even turns.
const table tilable = {{0, 0, 1, 2, 1}, {0, 1, 2, 1, 0}, {0, 2, 0, 3, 1}, {1, 0, 2, 1, 0},
                       {1, 1, 0, 0, 1}, {1, 2, 1, 3, 0}};

struct machinecase {
    const char* name;
    table rules;
    const char* program;  // or a program to load, for its table and picture
    int16_t x, y, dir;
    bool tiles;    // tiles can step it (at most four colours, sixteen states)
    bool cycles;   // it cycles within a search of a million steps
    bool striped = false;  // on the striped picture
};

const std::vector<machinecase>& machines()
{
    static const std::vector<machinecase> all = {
        {"ant", ant, nullptr, 160, 100, 0, true, false},
        // turns of 0 and 2, entering a cycle of 16 after 67296 steps
        {"diamond", {}, "position 160 100 direction north table 0 0 1 10 0 0 10 1 0 1 1 0 0 10 3 1 10 0 10 1 endtable end",
         0, 0, 0, true, true},
        {"tilable", tilable, nullptr, 30, 190, 1, true, false},
        {"walker", walker(0), nullptr, 100, 50, 0, false, true},
        {"painting walker", walker(3), nullptr, 317, 2, 2, false, true},
        {"painting walker, west over column 0", walker(5), nullptr, 5, 197, 3, false, true},
        {"wide", wide(), nullptr, 5, 5, 3, false, false},
        {"straight north", {}, nullptr, 100, 100, 0, true, true},
        // on every edge: the lanes start further along the same row
        {"east, a row north each 13 steps, from (0, 0)", slant(11, 3, 1), nullptr, 0, 0, 1, false, true, true},
        {"west, a row south each 13 steps, from (319, 199)", slant(11, 3, 1), nullptr, 319, 199, 3, false, true, true},
        {"north, a column east each 13 steps, from (0, 0)", slant(11, 1, 3), nullptr, 0, 0, 0, false, true, true},
        {"south, a column west each 13 steps, from (319, 199)", slant(11, 1, 3), nullptr, 319, 199, 2, false, true, true},
        // through the corners: north-east through (319, 199), north-west through (0, 199)
        {"north-east from (0, 0)", slant(0, 1, 3), nullptr, 0, 0, 0, false, true, true},
        {"north-west from (319, 0)", slant(0, 3, 1), nullptr, 319, 0, 0, false, true, true},
    };
    return all;
}

const loop loops[] = {loop::branch, loop::flat, loop::bystate, loop::tiles};

std::string where(const machinecase& mc, loop l, int k)
{
    return std::string(mc.name) + " by " + loopname[static_cast<int>(l)] + ", " + std::to_string(k) + " in lanes";
}

// No watch: runmany with k copies of the machine started at staggered positions (one
// is runsteps), against turingstep.
TEST(Kernels, StepsEqualTheReference)
{
    constexpr uint64_t n = 299999;  // the walkers end in their last state
    for (const machinecase& mc : machines())
        for (loop l : loops) {
            if (l == loop::tiles && !mc.tiles)
                continue;
            for (int k = 1; k <= 4; k++) {
                SCOPED_TRACE(where(mc, l, k));
                std::vector<std::unique_ptr<world>> w;
                std::vector<std::unique_ptr<config>> want;
                std::vector<world*> ptrs;
                for (int j = 0; j < k; j++) {
                    auto c = made(mc.rules, mc.program, mc.x, mc.y, mc.dir, mc.striped);
                    c->m.x = static_cast<int16_t>((c->m.x + 37 * j) % scrw);
                    auto x = newworld();
                    x->m = c->m;
                    x->s = c->s;
                    x->e.set(forced(l));
                    plain(*c, n);
                    want.push_back(std::move(c));
                    ptrs.push_back(x.get());
                    w.push_back(std::move(x));
                }
                if (k == 1)
                    runsteps(w[0]->e, w[0]->m, w[0]->s, n);
                else
                    runmany(ptrs.data(), k, n);
                for (int j = 0; j < k; j++) {
                    config got{w[j]->m, w[j]->s};
                    EXPECT_TRUE(same(got, *want[j])) << "machine " << j;
                    engine::stats c = w[j]->e.counted();
                    EXPECT_GT(taken(c, l), n / 2) << "machine " << j;
                    if (k > 1) {
                        EXPECT_GT(c.inlanes, 0u) << "machine " << j;
                    }
                }
            }
        }
}

// The cycle search: runjump (k = 1) and runjumps (k up to 4, in lock-step by tiles
// or by pixels)
// find the cycle the plain search finds, and leave m and s as plain stepping would,
// for step counts around the cycle and far past it.
TEST(Kernels, CycleSearchIsMinimal)
{
    for (const machinecase& mc : machines()) {
        if (!mc.cycles)
            continue;
        auto start = made(mc.rules, mc.program, mc.x, mc.y, mc.dir, mc.striped);
        found want = brent(*start, 1000000);
        ASSERT_GT(want.lambda, 0u) << mc.name;
        const uint64_t ns[] = {want.mu + want.lambda, want.mu + 3 * want.lambda + 5, 1000000000000000ull};
        for (loop l : loops) {
            for (int k = 1; k <= 4; k++) {
                SCOPED_TRACE(where(mc, l, k));
                for (uint64_t n : ns) {
                    std::vector<std::unique_ptr<world>> w;
                    std::vector<world*> ptrs;
                    for (int j = 0; j < k; j++) {
                        auto x = newworld();
                        x->m = start->m;
                        x->s = start->s;
                        x->e.set(forced(l));
                        ptrs.push_back(x.get());
                        w.push_back(std::move(x));
                    }
                    // A search that misses the cycle would run on far past it: stopped
                    // at a few million steps, it fails at once.
                    const stopcheck enough{[](uint64_t done, void*) { return done > (uint64_t(1) << 23); }, nullptr};
                    const std::vector<stopcheck> stops(k, enough);
                    std::vector<cycle> got(k);
                    if (k == 1)
                        got[0] = runjump(w[0]->e, w[0]->m, w[0]->s, n, enough);
                    else
                        runjumps(ptrs.data(), k, n, stops.data(), got.data());
                    auto at = std::make_unique<config>(*start);
                    plain(*at, want.mu + want.lambda + (n - want.mu) % want.lambda);
                    for (int j = 0; j < k; j++) {
                        // Brent's search sees a cycle only once a power of two past mu
                        // has come round; given that many steps, it must.
                        if (got[j].found() || n == ns[2]) {
                            EXPECT_EQ(got[j].mu, want.mu) << "n " << n << ", machine " << j;
                            EXPECT_EQ(got[j].lambda, want.lambda) << "n " << n << ", machine " << j;
                        }
                        EXPECT_TRUE(same({w[j]->m, w[j]->s}, *at)) << "n " << n << ", machine " << j;
                        engine::stats c = w[j]->e.counted();
                        // (searches of a few hundred steps in lock-step may leave them
                        // all to the pixels)
                        if (l == loop::tiles && mc.tiles && n == ns[2]) {
                            EXPECT_GT(c.tilesearch, 0u) << "n " << n << ", machine " << j;
                            if (k > 1) {
                                EXPECT_GT(c.inlanes, 0u) << "n " << n << ", machine " << j;
                            }
                        } else if (l != loop::tiles) {
                            EXPECT_GT(c.watching, 0u) << "n " << n << ", machine " << j;
                            EXPECT_GT(taken(c, l), 0u) << "n " << n << ", machine " << j;
                            if (k > 1 && n == ns[2]) {
                                EXPECT_GT(c.inlanes, 0u) << "n " << n << ", machine " << j;
                            }
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
