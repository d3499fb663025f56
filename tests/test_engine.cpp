// The engine against the reference: runsteps must leave the screen and every machine
// variable exactly as the same number of turingstep calls would.
//
// Each case is a random machine (tables over 64 states and 256 colours, entries in
// and out of range, pictures, positions from the odd corners of 16 bits), run on two
// copies: one by turingstep, one by runsteps in uneven slices like the run loop's,
// with a table entry changed between some slices. The cases take turns at the ways
// the engine can pick the colour ahead (its own timed choice, the branch, no branch). The two are compared after every
// slice, and the first difference is printed with the seed that makes the case.
//
// Built with sanitizers (VELDRIFT_SANITIZE), the cases and step counts shrink.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/machine.h"
#include "core/screen.h"
#include "engine/engine.h"
#include "engine/world.h"

namespace {

#ifdef VELDRIFT_SANITIZE
constexpr int scale = 4;  // divides cases and steps
#else
constexpr int scale = 1;
#endif

struct rng {
    std::mt19937_64 g;
    explicit rng(uint64_t seed) : g(seed) {}
    int below(int n) { return static_cast<int>(g() % static_cast<uint64_t>(n)); }
    int16_t any() { return static_cast<int16_t>(g()); }
    bool chance(int percent) { return below(100) < percent; }
    uint64_t between(uint64_t lo, uint64_t hi) { return lo + g() % (hi - lo + 1); }
};

struct twins {
    std::unique_ptr<machine> ref = std::make_unique<machine>(), fast = std::make_unique<machine>();
    std::unique_ptr<screen> rs = std::make_unique<screen>(), fs = std::make_unique<screen>();
    std::unique_ptr<engine> e = std::make_unique<engine>();  // fast's, kept across slices
    void copy()
    {
        *fast = *ref;
        *fs = *rs;
    }
};

// The first difference between the two, or "" when they are equal.
std::string difference(const twins& p)
{
    const machine &a = *p.ref, &b = *p.fast;
    if (a == b && std::memcmp(p.rs->pix, p.fs->pix, scrsize) == 0)
        return "";
    std::ostringstream o;
    auto var = [&](const char* name, int va, int vb) {
        if (va != vb && o.tellp() == 0)
            o << name << ": turingstep gives " << va << ", runsteps " << vb;
    };
    var("x", a.x, b.x);
    var("y", a.y, b.y);
    var("dir", a.dir, b.dir);
    var("state", a.state, b.state);
    var("input", a.input, b.input);
    for (int i = 0; i < 8; i++)
        var("inc", a.inc[i / 2][i % 2], b.inc[i / 2][i % 2]);
    for (int i = 0; i < nstates * ncolors; i++) {
        var("turn", a.turn[i / ncolors][i % ncolors], b.turn[i / ncolors][i % ncolors]);
        var("output", a.output[i / ncolors][i % ncolors], b.output[i / ncolors][i % ncolors]);
        var("nextstate", a.nextstate[i / ncolors][i % ncolors], b.nextstate[i / ncolors][i % ncolors]);
    }
    for (int i = 0; i < scrsize && o.tellp() == 0; i++)
        if (p.rs->pix[i] != p.fs->pix[i])
            o << "pixel (" << i % scrw << ", " << i / scrw << "): turingstep gives " << int(p.rs->pix[i])
              << ", runsteps " << int(p.fs->pix[i]);
    if (o.tellp() == 0 && a != b)
        o << "machine bytes differ";
    return o.str();
}

// The kinds of machine, from the common case to the deliberately odd.
enum class kind {
    plain,      // in-range tables of a few states and colours, on the screen
    oddrules,   // as plain, with some entries out of range and a picture of all 256 colours
    wild,       // every entry any 16-bit value
    oddstarts,  // starts off the screen, at the 16-bit ends, odd headings and states
};

int16_t oddcoord(rng& r, int size)
{
    static const int16_t ends[] = {-32768, -32767, -32766, 32767, 32766, 32765, -1, -2, 0, 1};
    switch (r.below(5)) {
    case 0: return ends[r.below(10)];
    case 1: return static_cast<int16_t>(-r.below(size + 2));      // negative, near the screen
    case 2: return static_cast<int16_t>(size - 2 + r.below(4));   // at and past the far edge
    case 3: return r.any();
    default: return static_cast<int16_t>(r.below(size));
    }
}

void makemachine(rng& r, kind k, machine& m, screen& s)
{
    startup(m);
    clearscreen(s);
    int states = 1 + (r.chance(50) ? r.below(4) : r.below(nstates));
    int colors = 2 + (r.chance(50) ? r.below(3) : r.below(ncolors - 1));
    bool oddturns = r.chance(25);  // an ant's tables, which step with the branch on the heading
    for (int st = 0; st < nstates; st++)
        for (int c = 0; c < ncolors; c++) {
            if (k == kind::wild) {
                m.turn[st][c] = r.any();
                m.output[st][c] = r.chance(50) ? r.any() : static_cast<int16_t>(r.below(256));
                m.nextstate[st][c] = r.chance(50) ? r.any() : static_cast<int16_t>(r.below(70) - 3);
                continue;
            }
            if (st >= states || c >= colors)
                continue;
            m.turn[st][c] = static_cast<int16_t>(oddturns ? 1 + 2 * r.below(2) : r.below(4));
            m.output[st][c] = static_cast<int16_t>(r.below(colors));
            m.nextstate[st][c] = static_cast<int16_t>(r.below(states));
            if (k == kind::plain || !r.chance(8))
                continue;
            switch (r.below(6)) {
            case 0: m.turn[st][c] = r.any(); break;
            case 1: m.turn[st][c] = static_cast<int16_t>(r.chance(50) ? -1 - r.below(8) : 32767 - r.below(4)); break;
            case 2: m.output[st][c] = static_cast<int16_t>(r.chance(50) ? 64 + r.below(400) : -r.below(300)); break;
            case 3: m.output[st][c] = r.any(); break;
            case 4: m.nextstate[st][c] = static_cast<int16_t>(r.chance(50) ? 64 + r.below(3) : -1 - r.below(3)); break;
            default: m.nextstate[st][c] = r.any(); break;
            }
        }
    // The picture: blank, a sprinkle of table colours, or noise of all 256.
    int picture = r.below(3);
    int maxcolor = k == kind::plain ? colors : 256;
    for (int i = 0; i < scrsize && picture > 0; i++)
        if (picture == 2 || r.chance(3))
            s.pix[i] = static_cast<uint8_t>(r.below(maxcolor));
    m.x = static_cast<int16_t>(r.below(scrw));
    m.y = static_cast<int16_t>(r.below(scrh));
    m.dir = static_cast<int16_t>(r.below(4));
    m.state = static_cast<int16_t>(r.below(states));
    if (k == kind::oddstarts) {
        m.x = oddcoord(r, scrw);
        m.y = oddcoord(r, scrh);
        if (r.chance(30))
            m.dir = r.chance(50) ? r.any() : static_cast<int16_t>(r.below(9) - 4);
        if (r.chance(30))
            m.state = r.chance(50) ? r.any() : static_cast<int16_t>(r.chance(50) ? 64 : -1);
        if (r.chance(5))
            m.inc[r.below(4)][r.below(2)] = static_cast<int16_t>(r.below(5) - 2);
    }
}

// A slice length as the run loop might choose one, or an awkward one.
uint64_t slicelen(rng& r, uint64_t left)
{
    uint64_t n;
    switch (r.below(6)) {
    case 0: n = r.between(1, 3); break;
    case 1: n = r.between(62, 66); break;
    case 2: n = r.between(1, 5000); break;
    case 3: n = r.between(1, 200000); break;
    default: n = left; break;
    }
    return n < left ? n : left;
}

// Runs one case; returns "" or what went wrong, with where.
std::string runcase(uint64_t seed, kind k)
{
    rng r(seed);
    twins p;
    // each way of picking the colour ahead: the engine's own choice, then each fixed
    static const engine::pick picks[] = {engine::pick::timed, engine::pick::branch, engine::pick::flat};
    // and every other case by tiles wherever they apply, not only in long calls
    p.e->set({.pick = picks[seed % 3], .tiles = seed / 3 % 2 == 0 ? engine::tiles::always : engine::tiles::automatic});
    makemachine(r, k, *p.ref, *p.rs);
    p.copy();
    int sizeclass = r.below(100);
    uint64_t total = sizeclass < 2 ? 1000000 : sizeclass < 40 ? r.between(20000, 100000) : r.between(1, 20000);
    total = total / scale + 1;
    uint64_t done = 0;
    while (done < total) {
        uint64_t n = slicelen(r, total - done);
        for (uint64_t i = 0; i < n; i++)
            turingstep(*p.ref, *p.rs);
        runsteps(*p.e, *p.fast, *p.fs, n);
        done += n;
        std::string d = difference(p);
        if (!d.empty()) {
            std::ostringstream o;
            o << "seed " << seed << ", after " << done << " steps (last slice " << n << "): " << d;
            return o.str();
        }
        if (r.chance(30)) {  // poke a table between slices, as a test or a loader might
            int st = r.chance(70) ? p.ref->state : r.below(nstates), c = r.below(r.chance(70) ? 4 : ncolors);
            int16_t v = r.chance(30) ? r.any() : static_cast<int16_t>(r.below(4));
            int16_t(*t)[ncolors] = r.chance(33) ? p.ref->turn : r.chance(50) ? p.ref->output : p.ref->nextstate;
            if (st >= 0 && st < nstates)
                t[st][c] = v;
            *p.fast = *p.ref;  // the engine must notice the change
        }
    }
    return "";
}

struct kindcase {
    const char* name;
    kind k;
    int cases;
};

void PrintTo(const kindcase& c, std::ostream* o)
{
    *o << c.name;
}

class Engine : public testing::TestWithParam<kindcase> {};

TEST_P(Engine, EqualsTheReferenceStep)
{
    const kindcase& c = GetParam();
    uint64_t base = 1000003ull * (static_cast<uint64_t>(c.k) + 1);
    for (int i = 0; i < c.cases / scale; i++) {
        std::string d = runcase(base + i, c.k);
        ASSERT_EQ(d, "") << c.name << " machine " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(RandomMachines, Engine,
                         testing::Values(kindcase{"plain", kind::plain, 1200}, kindcase{"oddrules", kind::oddrules, 1200},
                                         kindcase{"wild", kind::wild, 600}, kindcase{"oddstarts", kind::oddstarts, 1200}),
                         [](const testing::TestParamInfo<kindcase>& i) { return std::string(i.param.name); });

// Starts that the random cases reach only now and then, each with a rule that keeps
// the machine there: a column left negative by moves north, the 16-bit ends, states
// and headings outside their range, a changed heading table.
TEST(Engine, OddStartsEqualTheReference)
{
    struct {
        const char* name;
        int16_t x, y, dir, state;
        bool ant;
        int inc;  // an inc entry to change (index into the 8), or -1
    } cases[] = {
        {"negative column moving north", -5, 20, 0, 0, false, -1},
        {"negative row moving west", 7, -3, 3, 0, false, -1},
        {"negative column, ant", -5, 20, 0, 0, true, -1},
        {"column 32767 east", 32767, 5, 1, 0, false, -1},
        {"column -32768 west", -32768, 5, 3, 0, true, -1},
        {"row 32767 south", 3, 32767, 2, 0, true, -1},
        {"beyond the screen", 500, 20, 1, 0, true, -1},
        {"column -319 west", -319, 10, 3, 0, false, -1},
        {"state 64", 100, 100, 0, 64, true, -1},
        {"state -1", 100, 100, 0, -1, true, -1},
        {"heading -1", 100, 100, -1, 0, true, -1},
        {"heading 32767", 100, 100, 32767, 0, true, -1},
        {"changed heading table", 100, 100, 0, 0, true, 3},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        twins p;
        startup(*p.ref);
        clearscreen(*p.rs);
        if (c.ant) {
            p.ref->turn[0][0] = 1, p.ref->output[0][0] = 1;
            p.ref->turn[0][1] = 3, p.ref->output[0][1] = 0;
        }
        p.ref->x = c.x, p.ref->y = c.y, p.ref->dir = c.dir, p.ref->state = c.state;
        if (c.inc >= 0)
            p.ref->inc[c.inc / 2][c.inc % 2] = 2;
        p.copy();
        for (int slice : {1, 64, 1000, 5000, 100000 / scale}) {
            for (int i = 0; i < slice; i++)
                turingstep(*p.ref, *p.rs);
            runsteps(*p.e, *p.fast, *p.fs, slice);
            ASSERT_EQ(difference(p), "") << "after a slice of " << slice;
        }
    }
}

// runmany on groups of one to nine machines of every kind side by side (different
// tables, some off the screen or with odd states, so some step on their own, most
// by tiles where they apply), in uneven slices, each compared with its own
// turingstep copy after every slice.
TEST(Engine, ManyInLockStepEqualTheReference)
{
    for (int g = 0; g < 120 / scale; g++) {
        rng r(7000000 + g);
        int k = 1 + r.below(9);
        std::vector<std::unique_ptr<world>> fast;
        std::vector<world*> ptrs;
        std::vector<twins> refs(k);
        for (int i = 0; i < k; i++) {
            kind kd = r.chance(60) ? kind::plain : static_cast<kind>(r.below(4));
            makemachine(r, kd, *refs[i].ref, *refs[i].rs);
            refs[i].copy();
            fast.push_back(newworld());
            if (i % 3 != 2)  // most by tiles where they apply, in lanes of their own
                fast[i]->e.set({.tiles = engine::tiles::always});
            fast[i]->m = *refs[i].fast;
            fast[i]->s = *refs[i].fs;
            ptrs.push_back(fast[i].get());
        }
        uint64_t left = 60000 / scale;
        while (left > 0) {
            uint64_t n = slicelen(r, left);
            left -= n;
            runmany(ptrs.data(), k, n);
            for (int i = 0; i < k; i++) {
                for (uint64_t j = 0; j < n; j++)
                    turingstep(*refs[i].ref, *refs[i].rs);
                *refs[i].fast = fast[i]->m;
                *refs[i].fs = fast[i]->s;
                ASSERT_EQ(difference(refs[i]), "") << "group " << g << ", machine " << i << " of " << k;
            }
        }
    }
}

// The tile loop at its limits: random tables of up to 4 colours and 16 states (and one
// beyond each limit, which must step by pixels), pictures in colours other than 0..3,
// starts on every edge and corner of the grid, each slice length from 64 up, pixels
// painted between slices (a few, many, or in a colour the tiles do not hold), a
// machine circling inside one tile and one shuttling across a tile's edge (both make
// the loop hand over to the pixels). Each compared with turingstep after every slice.
TEST(Engine, TilesEqualTheReference)
{
    struct {
        const char* name;
        int states, colours;
        bool tiled;  // whether the tiles must have taken steps
    } tables[] = {
        {"2 states, 2 colours", 2, 2, true},   {"1 state, 4 colours", 1, 4, true},
        {"16 states, 4 colours", 16, 4, true}, {"5 colours", 2, 5, false},
        {"17 states", 17, 2, false},
    };
    const int16_t xs[] = {0, 1, 2, 318, 319, 160}, ys[] = {0, 1, 2, 198, 199, 100};
    const uint8_t palette[] = {7, 200, 12, 0};  // 200 has no table column: its rule writes 0
    for (auto& t : tables)
        for (int start = 0; start < 6 * 6; start++) {
            SCOPED_TRACE(testing::Message() << t.name << ", start " << start);
            rng r(9100000 + start * 31 + t.states * 7 + t.colours);
            twins p;
            startup(*p.ref);
            clearscreen(*p.rs);
            for (int st = 0; st < t.states; st++)
                for (int c = 0; c < t.colours; c++) {
                    int col = c < 4 ? palette[c] : c;
                    if (col >= ncolors)
                        continue;
                    p.ref->turn[st][col] = static_cast<int16_t>(r.below(4));
                    p.ref->output[st][col] = palette[r.below(std::min(t.colours, 4))];
                    p.ref->nextstate[st][col] = static_cast<int16_t>(r.below(t.states));
                }
            for (int st = 0; st < t.states; st++)  // every state can be reached
                p.ref->nextstate[st][palette[0]] = static_cast<int16_t>((st + 1) % t.states);
            if (t.colours > 4)
                p.ref->output[0][palette[0]] = 4;  // and a fifth colour
            for (int i = 0; i < scrsize; i++)
                p.rs->pix[i] = palette[r.chance(90) ? 0 : r.below(std::min(t.colours, 4))];
            p.ref->x = xs[start % 6], p.ref->y = ys[start / 6];
            p.ref->dir = static_cast<int16_t>(r.below(4));
            p.ref->state = static_cast<int16_t>(r.below(t.states));
            p.copy();
            p.e->set({.tiles = engine::tiles::always});
            for (uint64_t slice = 64; slice < 40000 / scale; slice += slice / 3 + r.below(50)) {
                for (uint64_t i = 0; i < slice; i++)
                    turingstep(*p.ref, *p.rs);
                runsteps(*p.e, *p.fast, *p.fs, slice);
                ASSERT_EQ(difference(p), "") << "after a slice of " << slice;
                // paint between slices, as a program might: a few pixels in the
                // colours in use, a stretch of them, or one in a colour of its own
                int paint = r.below(6), many = paint == 3 ? 3000 : 1 + r.below(8);
                for (int i = 0; i < many && paint <= 3; i++) {
                    int at = r.below(scrsize);
                    p.rs->pix[at] = p.fs->pix[at] = paint == 2 ? 99 : palette[r.below(std::min(t.colours, 4))];
                }
            }
            if (t.tiled)  // took steps, or handed a walk with no end to the pixels
                EXPECT_TRUE(p.e->counted().bytiles > 0 || p.e->counted().handovers > 0);
            else
                EXPECT_EQ(p.e->counted().bytiles, 0u);
        }

    // Machines the tiles hand over: one circling in its tile (turning right on the
    // colour it leaves), and an ant shuttling across a tile's edge (turning back on
    // every colour), in a long slice so the walks are counted.
    struct {
        const char* name;
        int16_t turn, x, y;
    } handovers[] = {{"circling", 1, 100, 100}, {"shuttling", 2, 101, 99}};
    for (auto& h : handovers) {
        SCOPED_TRACE(h.name);
        twins p;
        startup(*p.ref);
        clearscreen(*p.rs);
        p.ref->turn[0][0] = h.turn;
        p.ref->x = h.x, p.ref->y = h.y;
        p.copy();
        p.e->set({.tiles = engine::tiles::always});
        for (uint64_t slice : {uint64_t(100), uint64_t(300000), uint64_t(1000)}) {  // long enough to count
            for (uint64_t i = 0; i < slice; i++)
                turingstep(*p.ref, *p.rs);
            runsteps(*p.e, *p.fast, *p.fs, slice);
            ASSERT_EQ(difference(p), "") << "after a slice of " << slice;
        }
        EXPECT_GT(p.e->counted().handovers, 0u) << "the pixel loop took over";
    }
}

}  // namespace
