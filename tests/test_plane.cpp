// The plane engine against two references: the torus's own turingstep before the
// first wrap, and a plain plane stepper here (a map of cells); its highway jumps
// against plain stepping to the same step; its memory cap.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/machine.h"
#include "core/screen.h"
#include "engine/plane.h"
#include "engine/planecells.h"

namespace {

// A random machine: tables over the given states and colours, with now and then a
// state or colour outside the tables, odd turns, and a start anywhere.
void randommachine(machine& m, screen& s, std::mt19937_64& g, int states, int colors, bool wild)
{
    startup(m);
    for (int st = 0; st < states; st++)
        for (int c = 0; c < colors; c++) {
            m.turn[st][c] = static_cast<int16_t>(g() % 4);
            m.output[st][c] = static_cast<int16_t>(g() % colors);
            m.nextstate[st][c] = static_cast<int16_t>(g() % states);
            if (wild && g() % 16 == 0)
                m.turn[st][c] = static_cast<int16_t>(g());  // a 16-bit sum folded
            if (wild && g() % 32 == 0)
                m.nextstate[st][c] = static_cast<int16_t>(g());  // mostly outside the tables
            if (wild && g() % 32 == 0)
                m.output[st][c] = static_cast<int16_t>(g());  // its low 8 bits
        }
    m.x = static_cast<int16_t>(g() % scrw);
    m.y = static_cast<int16_t>(g() % scrh);
    m.dir = static_cast<int16_t>(g() % 4);
    m.state = static_cast<int16_t>(g() % states);
    if (wild && g() % 4 == 0)
        m.state = static_cast<int16_t>(g());
    clearscreen(s);
    if (wild)
        for (int i = 0; i < 2000; i++)
            s.pix[g() % scrsize] = static_cast<uint8_t>(g() % colors);
}

// The plain plane: a map of the cells that ever held a colour, the rule written out
// from the reference step's own words.
struct mapplane {
    std::map<std::pair<int64_t, int64_t>, uint8_t> cells;
    machine m;
    int64_t x, y;
    int64_t x0 = INT64_MAX, x1 = INT64_MIN, y0 = INT64_MAX, y1 = INT64_MIN;  // the cells read
    mapplane(const machine& m0, const screen& s) : m(m0), x(foldrem(m0.x, scrw)), y(foldrem(m0.y, scrh))
    {
        for (int yy = 0; yy < scrh; yy++)
            for (int xx = 0; xx < scrw; xx++)
                if (s.pix[yy * scrw + xx])
                    cells[{xx, yy}] = s.pix[yy * scrw + xx];
    }
    void step()
    {
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        uint8_t& v = cells[{x, y}];
        m.input = v;
        int16_t out = 0, trn = 0, ns = 0;
        if (m.state >= 0 && m.state < nstates && m.input < ncolors) {
            out = m.output[m.state][m.input];
            trn = m.turn[m.state][m.input];
            ns = m.nextstate[m.state][m.input];
        }
        v = static_cast<uint8_t>(out);
        m.dir = static_cast<int16_t>(foldrem(static_cast<int16_t>(trn + m.dir), 4));
        m.state = ns;
        x += m.inc[m.dir][0];
        y += m.inc[m.dir][1];
    }
};

void expectsamemachine(const plane& p, int64_t x, int64_t y, const machine& m, const std::string& where)
{
    EXPECT_EQ(p.x, x) << where;
    EXPECT_EQ(p.y, y) << where;
    EXPECT_EQ(p.m.dir, m.dir) << where;
    EXPECT_EQ(p.m.state, m.state) << where;
    EXPECT_EQ(p.m.input, m.input) << where;
}

// Each allocated chunk's cells, for the plane as stepped (the stowed ones held as
// cells again first).
template <class f>
void eachcell(const plane& p, f each)
{
    p.cells->holdall();
    for (const auto& [k, c] : p.cells->map)
        for (int i = 0; i < planeside * planeside; i++)
            each(c->cx * planeside + i % planeside, c->cy * planeside + i / planeside, c->pix[i]);
}

void langtonrules(machine& m)
{
    m.turn[0][0] = 1, m.output[0][0] = 1;
    m.turn[0][1] = 3, m.output[0][1] = 0;
}

void antrules(machine& m)  // RLLR, four colours
{
    const int16_t turns[4] = {1, 3, 3, 1};
    for (int c = 0; c < 4; c++)
        m.turn[0][c] = turns[c], m.output[0][c] = static_cast<int16_t>((c + 1) % 4);
}

void eastrules(machine& m)  // east, leaving 1, until a colour of the band turns it back
{
    m.output[0][0] = m.output[0][1] = 1;
    for (int c = 10; c < 15; c++)
        m.turn[0][c] = 1;
    m.dir = 1;
}

// Beside where the machine starts, a chunk away to the east, a band of five colours
// more than the tiles can hold with the machine's own.
void stain(const machine& m, screen& s)
{
    const int x0 = foldrem(m.x, scrw) + planeside;
    for (int y = 0; y < scrh; y++)
        for (int x = x0; x < std::min(x0 + 3, scrw); x++)
            s.pix[y * scrw + x] = static_cast<uint8_t>(10 + y % 5);
}

TEST(Plane, AgreesWithAMapOfCellsOnRandomTables)
{
    std::mt19937_64 g(26);
    struct kind {
        int states, colors;
        bool wild;
        uint64_t steps;
        size_t keep;  // chunks held as cells before the oldest are stowed; 0: as placed
        uint64_t call = 5000;  // the longest call but the short ones; long ones go by tiles
        void (*rules)(machine&) = nullptr;  // these on a blank screen, else random
        bool stained = false;
        bool bytiles = false;  // some trial's steps must go by tiles
    } kinds[] = {
        {2, 2, false, 1000000, 0},  // highways and long chaos: many chunks
        {3, 3, false, 1000000, 0},
        {16, 4, true, 1000000, 0},
        {64, 64, true, 1000000, 0},
        {8, 64, true, 300000, 0},
        // Chunks stowed and held again all the time: the machine's way back onto
        // them, and the counts and the box from the stowed ones.
        {2, 2, false, 1000000, 4},
        {16, 4, true, 300000, 4},
        // By tiles: across chunk edges, along highways, on pictures, with chunks
        // stowed and held again while the tiles run.
        {2, 2, false, 1000000, 0, 200000, nullptr, false, true},
        {4, 3, false, 1000000, 0, 200000, nullptr, false, true},
        {16, 2, false, 1000000, 0, 200000, nullptr, false, true},
        {16, 4, true, 1000000, 0, 200000},
        {1, 2, false, 1000000, 0, 300000, langtonrules, false, true},
        {1, 4, false, 1000000, 0, 300000, antrules, false, true},
        {1, 2, false, 1000000, 4, 300000, langtonrules, false, true},
        {1, 4, false, 1000000, 4, 300000, antrules, false, true},
        {1, 2, false, 1000000, 0, 300000, langtonrules, true, true},  // stopped where the band is reached
        {1, 2, false, 200000, 0, 100000, eastrules, true, true},      // across the band
    };
    for (const auto& k : kinds) {
        uint64_t bytiles = 0;
        for (int trial = 0; trial < 3; trial++) {
            auto m = std::make_unique<machine>();
            auto s = std::make_unique<screen>();
            randommachine(*m, *s, g, k.states, k.colors, k.wild);
            if (k.rules) {
                const machine at = *m;
                startup(*m);
                m->x = at.x, m->y = at.y, m->dir = at.dir;
                k.rules(*m);
            }
            if (k.stained)
                stain(*m, *s);
            plane p;
            placeplane(p, *m, *s);
            if (k.keep)
                p.cells->keep = k.keep;
            mapplane ref(*m, *s);
            // Calls of every length, so that the fast loops start and stop everywhere.
            uint64_t done = 0;
            while (done < k.steps) {
                const uint64_t n = std::min<uint64_t>(k.steps - done, g() % 3 ? g() % k.call : g() % 20);
                planerun r = stepplane(p, n);
                ASSERT_TRUE(r.ok()) << r.err;
                ASSERT_EQ(r.done, n);
                for (uint64_t i = 0; i < n; i++)
                    ref.step();
                done += n;
                expectsamemachine(p, ref.x, ref.y, ref.m, "after step " + std::to_string(done));
                if (testing::Test::HasFailure())
                    return;
            }
            EXPECT_EQ(p.steps, k.steps);
            // The counts and the box first, while chunks are still stowed.
            std::array<uint64_t, 256> counts{};
            for (const auto& [xy, v] : ref.cells)
                counts[v]++;
            counts[0] = 0;
            EXPECT_EQ(colorcounts(p), counts);
            planebox b = touchedbox(p);
            EXPECT_EQ(std::tuple(b.x0, b.y0, b.x1, b.y1), std::tuple(ref.x0, ref.y0, ref.x1, ref.y1));
            for (const auto& [xy, v] : ref.cells)
                ASSERT_EQ(planecolor(p, xy.first, xy.second), v) << xy.first << "," << xy.second;
            // Cells the map never held are 0 on the plane too.
            eachcell(p, [&](int64_t x, int64_t y, uint8_t v) {
                if (v != 0) {
                    ASSERT_TRUE(ref.cells.count({x, y})) << x << "," << y;
                }
            });
            bytiles += planebytiles(p);
        }
        if (k.bytiles) {
            EXPECT_GT(bytiles, 0u) << k.states << " states, " << k.colors << " colours";
        }
    }
}

// Before the first wrap the plane and the torus take the same steps: the same
// machine after each call and the same cells on the screen.
TEST(Plane, AgreesWithTheTorusBeforeTheFirstWrap)
{
    std::mt19937_64 g(2026);
    for (int trial = 0; trial < 300; trial++) {
        auto m = std::make_unique<machine>();
        auto s = std::make_unique<screen>();
        randommachine(*m, *s, g, 1 + static_cast<int>(g() % 8), 2 + static_cast<int>(g() % 6), trial % 2 == 1);
        if (trial % 10 == 9) {  // a heading table of its own: the plane steps it by the reference
            for (auto& d : m->inc)
                for (auto& v : d)
                    v = static_cast<int16_t>(static_cast<int>(g() % 5) - 2);
        }
        plane p;
        placeplane(p, *m, *s);
        struct at {
            int16_t x, y, dir, state, input;
        };
        std::vector<at> trace;
        auto torus = *m;
        auto ts = *s;
        int64_t px = foldrem(torus.x, scrw), py = foldrem(torus.y, scrh);
        for (int i = 0; i < 200000; i++) {
            turingstep(torus, ts);
            px += torus.inc[torus.dir][0];
            py += torus.inc[torus.dir][1];
            // The first wrap: a move the plane does not make, or onto a place the
            // torus reads wrapped (a negative column stays negative there).
            if (px != torus.x || py != torus.y || px < 0 || px >= scrw || py < 0 || py >= scrh)
                break;
            trace.push_back({torus.x, torus.y, torus.dir, torus.state, torus.input});
        }
        // The torus's screen once it wrapped holds the steps before; step the plane
        // just as far and compare as it goes.
        uint64_t done = 0;
        while (done < trace.size()) {
            // now and then calls long enough for tiles
            const uint64_t n = std::min<uint64_t>(trace.size() - done, 1 + g() % (trial % 4 == 3 ? 100000 : 300));
            ASSERT_TRUE(stepplane(p, n).ok());
            done += n;
            const at& t = trace[done - 1];
            ASSERT_EQ(std::tuple(p.x, p.y, p.m.dir, p.m.state, p.m.input),
                      std::tuple(int64_t(t.x), int64_t(t.y), t.dir, t.state, t.input))
                << "trial " << trial << " step " << done;
        }
        auto again = *m;
        auto as = *s;
        for (size_t i = 0; i < trace.size(); i++)
            turingstep(again, as);
        for (int y = 0; y < scrh; y++)
            for (int x = 0; x < scrw; x++)
                ASSERT_EQ(planecolor(p, x, y), as.pix[y * scrw + x]) << "trial " << trial << " at " << x << "," << y;
    }
}

void langton(machine& m)
{
    startup(m);
    langtonrules(m);
}

// The stowed chunks' table: records added along a diagonal (as a highway leaves
// them) and taken out in a random order, every one still stowed found with its own
// cells after each removal, none taken out found.
TEST(Plane, StowedChunksAreFoundUntilTakenOut)
{
    std::mt19937_64 g(7);
    stowage st;
    std::vector<chunkkey> keys;
    for (int64_t i = 0; i < 3000; i++) {
        keys.push_back({i / 2 - 700, (i + 1) / 2 + 5});
        const uint32_t c[2] = {static_cast<uint32_t>(i % 4096) << 8 | 7, static_cast<uint32_t>(i % 199) << 8 | 9};
        st.add(keys.back(), c, 1 + static_cast<uint32_t>(i % 2));
    }
    std::shuffle(keys.begin(), keys.end(), g);
    for (size_t gone = 0; gone < keys.size(); gone++) {
        const stowedchunk* r = st.find(keys[gone]);
        ASSERT_NE(r, nullptr) << gone;
        st.remove(r);
        ASSERT_EQ(st.find(keys[gone]), nullptr) << gone;
        if (gone % 97 == 0 || gone + 1 == keys.size())
            for (size_t k = gone + 1; k < keys.size(); k++) {
                const stowedchunk* s = st.find(keys[k]);
                ASSERT_NE(s, nullptr) << gone << " " << k;
                ASSERT_TRUE(s->k == keys[k]);
                const int64_t i = (s->k.cx + 700) * 2 + (s->k.cy - 5 - (s->k.cx + 700)) * 1;
                ASSERT_EQ(st.entry(*s, 0), static_cast<uint32_t>(i % 4096) << 8 | 7) << i;
            }
    }
    EXPECT_TRUE(st.empty());
}

TEST(Plane, StopsAtTheCapWithTheStep)
{
    // Straight north for ever: a chunk of its own every planeside steps.
    auto m = std::make_unique<machine>();
    auto s = std::make_unique<screen>();
    startup(*m);
    clearscreen(*s);
    for (int c = 0; c < ncolors; c++)
        m->output[0][c] = 1;
    using run = planerun (*)(plane&, uint64_t);
    struct {
        run go;
        uint64_t cap;
        const char* size;
    } cases[] = {
        {stepplane, uint64_t(1) << 20, "1 MiB"},
        // Full before the first look for a highway.
        {+[](plane& p, uint64_t n) { return runplane(p, n); }, uint64_t(160) << 10, "160 KiB"},
    };
    for (const auto& c : cases) {
        // Every chunk held as cells, none stowed: the cap counts whole chunks.
        const int64_t chunks = static_cast<int64_t>(c.cap / sizeof(chunk));  // the screen's and those north
        const int64_t lowest = -(chunks - screenchunks) * planeside;          // the last row it can have
        const uint64_t failing = static_cast<uint64_t>(99 - lowest + 2);      // the step that reads the row above
        plane p;
        placeplane(p, *m, *s, c.cap);
        p.cells->keep = SIZE_MAX;
        planerun r = c.go(p, 1000000);
        EXPECT_EQ(r.err, std::string("the pattern outgrew ") + c.size + " at step " + std::to_string(failing));
        EXPECT_EQ(r.done, failing - 1);
        EXPECT_EQ(p.steps, failing - 1);
        EXPECT_EQ(p.y, lowest - 1);
        EXPECT_LE(planebytes(p), c.cap);
        if (c.go == stepplane) {
            EXPECT_GT(planebytiles(p), 0u);  // the cap reached in a run by tiles
        }
    }
    // With the chunks behind it stowed, a column of 1s takes a few hundred bytes a
    // chunk, and the same cap takes it more than five times as far, exactly.
    {
        const uint64_t cap = uint64_t(1) << 20;
        const uint64_t asfar = 99 + static_cast<uint64_t>(cap / sizeof(chunk) - screenchunks) * planeside;
        plane p;
        placeplane(p, *m, *s, cap);
        planerun r = stepplane(p, 5 * asfar);
        ASSERT_TRUE(r.ok()) << r.err;
        EXPECT_LE(planebytes(p), cap);
        EXPECT_EQ(p.y, 99 - static_cast<int64_t>(5 * asfar));
        std::array<uint64_t, 256> counts{};
        counts[1] = 5 * asfar;
        EXPECT_EQ(colorcounts(p), counts);
        planebox b = touchedbox(p);
        EXPECT_EQ(std::tuple(b.x0, b.y0, b.x1, b.y1), std::tuple(p.x, p.y + 1, p.x, int64_t(99)));
        for (int64_t y = 99; y > p.y; y -= 997)
            ASSERT_EQ(planecolor(p, p.x, y), 1) << y;
        r = stepplane(p, 1000000000);
        EXPECT_EQ(r.err, "the pattern outgrew 1 MiB at step " + std::to_string(p.steps + 1));
        EXPECT_EQ(p.y, 99 - static_cast<int64_t>(p.steps));
        EXPECT_LE(planebytes(p), cap);
    }
    // Along its highway, proven at step 4096, it needs no more.
    plane p;
    placeplane(p, *m, *s, uint64_t(1) << 20);
    ASSERT_TRUE(runplane(p, 1000000).ok());
    EXPECT_EQ(p.y, 99 - 1000000);
    EXPECT_EQ(foundon(p).highway.period, 1u);
}

// Every cell of a jumped plane against the same plane stepped plainly: each
// allocated cell of the stepped one, and each cell the jump repeats the period on.
void expectsameplanes(const plane& jumped, const plane& stepped, const std::string& what)
{
    ASSERT_EQ(jumped.steps, stepped.steps) << what;
    expectsamemachine(jumped, stepped.x, stepped.y, stepped.m, what);
    EXPECT_EQ(colorcounts(jumped), colorcounts(stepped)) << what;
    planebox a = touchedbox(jumped), b = touchedbox(stepped);
    EXPECT_EQ(std::tuple(a.x0, a.y0, a.x1, a.y1), std::tuple(b.x0, b.y0, b.x1, b.y1)) << what;
    eachcell(stepped, [&](int64_t x, int64_t y, uint8_t v) {
        ASSERT_EQ(planecolor(jumped, x, y), v) << what << " at " << x << "," << y;
    });
    const jumpdata& j = jumped.cells->jump;
    for (uint64_t k = 1; k <= j.periods; k++)
        for (int64_t y = j.box.y0; y <= j.box.y1; y++)
            for (int64_t x = j.box.x0; x <= j.box.x1; x++)
                if (j.holds(x, y)) {
                    const int64_t cx = x + static_cast<int64_t>(k) * j.dx, cy = y + static_cast<int64_t>(k) * j.dy;
                    ASSERT_EQ(planecolor(jumped, cx, cy), planecolor(stepped, cx, cy)) << what << " at " << cx << "," << cy;
                }
}

TEST(Plane, FindsLangtonsHighwayAndJumpsAlongItExactly)
{
    auto m = std::make_unique<machine>();
    auto s = std::make_unique<screen>();
    langton(*m);
    clearscreen(*s);
    for (uint64_t n : {uint64_t(12000), uint64_t(12345), uint64_t(16384 + 104 * 3 + 7), uint64_t(250001)}) {
        plane p, q;
        placeplane(p, *m, *s);
        placeplane(q, *m, *s);
        ASSERT_TRUE(runplane(p, n).ok());
        ASSERT_TRUE(stepplane(q, n).ok());
        const planehighway hw = foundon(p).highway;
        EXPECT_EQ(std::tuple(hw.start, hw.period, hw.dx, hw.dy), std::tuple(9977u, 104u, -2, 2)) << n;
        expectsameplanes(p, q, "to step " + std::to_string(n));
    }
    // With a cap of 1 MiB the path kept for the proof is short, and the highway's
    // start lies before it: found again by a replay.
    plane p;
    placeplane(p, *m, *s, uint64_t(1) << 20);
    ASSERT_TRUE(runplane(p, 100000).ok());
    const planehighway hw = foundon(p).highway;
    EXPECT_EQ(std::tuple(hw.start, hw.period, hw.dx, hw.dy), std::tuple(9977u, 104u, -2, 2));
}

// The cycle search steps on a dense copy of the touched box, and when it finds no
// cycle the cells go back into the chunks. Langton's ant started at a corner of the
// screen has a chaos that reaches into chunks made blank off the screen; the box of
// what it read holds cells there it never read, which the steps on the copy then
// write. Those chunks are stowed once the ant runs off along its highway: every
// colour must come back as it would had the ant been stepped plainly.
TEST(Plane, ACycleSearchThatFindsNoneLosesNoCellWhenItsChunksAreStowed)
{
    struct {
        int16_t x, y;
        uint64_t before, budget;  // steps before the search, and the most it may take
    } cases[] = {
        {0, 0, 10000, 2000},   // the ant leaves the box after 95 steps
        {319, 0, 4000, 300},   // the search takes its whole budget
        {319, 0, 7500, 2000},  // leaves after 104
    };
    for (const auto& k : cases) {
        const std::string what = std::to_string(k.x) + "," + std::to_string(k.y) + " from step " + std::to_string(k.before);
        auto m = std::make_unique<machine>();
        auto s = std::make_unique<screen>();
        langton(*m);
        m->x = k.x, m->y = k.y;
        clearscreen(*s);
        plane p, q;
        placeplane(p, *m, *s);
        placeplane(q, *m, *s);
        p.cells->keep = 4;
        ASSERT_TRUE(stepplane(p, k.before).ok());
        // The cells of chunks made blank that the ant has not read, inside the box.
        const planebox box = touchedbox(p);
        std::vector<std::pair<int64_t, int64_t>> unread;
        for (const auto& [key, c] : p.cells->map)
            if (!c->placed)
                for (int i = 0; i < planeside * planeside; i++) {
                    const int64_t x = c->cx * planeside + i % planeside, y = c->cy * planeside + i / planeside;
                    if ((c->seen[i >> 3] >> (i & 7) & 1) == 0 && x >= box.x0 && x <= box.x1 && y >= box.y0 && y <= box.y1)
                        unread.emplace_back(x, y);
                }
        planerun r;
        ASSERT_FALSE(searchplanecycle(p, k.budget, r)) << what;
        ASSERT_TRUE(r.ok()) << r.err;
        ASSERT_GT(r.done, 0u) << what;
        // What makes the case: the steps on the copy wrote a colour where the chunk
        // had read nothing.
        EXPECT_TRUE(std::any_of(unread.begin(), unread.end(), [&](const auto& xy) { return planecolor(p, xy.first, xy.second) != 0; })) << what;
        ASSERT_TRUE(stepplane(q, k.before + r.done).ok());
        expectsameplanes(p, q, what + ", after the search");
        // Off along the highway: the chunks of the chaos stowed, then looked at.
        ASSERT_TRUE(stepplane(p, 200000).ok());
        ASSERT_TRUE(stepplane(q, 200000).ok());
        EXPECT_FALSE(p.cells->stowed.empty()) << what;
        expectsameplanes(p, q, what + ", stowed");
        if (testing::Test::HasFailure())
            return;
    }
}

// The same through runplane, as a run meets it: a random table of two states and
// four colours, from the screen's corner, whose box stays put from the look at step
// 4,096 to the one at 8,192; the search from there finds no cycle (the machine
// leaves the box some 4,400 steps on), its steps on the box having written off the
// screen where the chunks had read nothing, and the run goes on until those chunks
// are stowed.
TEST(Plane, ARunWhoseCycleSearchFindsNoneKeepsEveryCell)
{
    auto m = std::make_unique<machine>();
    auto s = std::make_unique<screen>();
    startup(*m);
    clearscreen(*s);
    const int16_t rules[2][4][3] = {  // turn, colour written, next state
        {{1, 1, 1}, {3, 3, 0}, {1, 1, 0}, {2, 2, 0}},
        {{1, 2, 0}, {1, 1, 0}, {1, 1, 1}, {1, 3, 1}},
    };
    for (int st = 0; st < 2; st++)
        for (int c = 0; c < 4; c++)
            m->turn[st][c] = rules[st][c][0], m->output[st][c] = rules[st][c][1], m->nextstate[st][c] = rules[st][c][2];
    m->x = 0, m->y = 199, m->dir = 2;
    plane p, q;
    placeplane(p, *m, *s);
    placeplane(q, *m, *s);
    p.cells->keep = 4;
    ASSERT_TRUE(runplane(p, 16384).ok());
    ASSERT_FALSE(foundon(p).cycle.found());
    for (int call = 0; call < 8; call++)
        ASSERT_TRUE(stepplane(p, 100000).ok());
    ASSERT_TRUE(stepplane(q, p.steps).ok());
    EXPECT_FALSE(p.cells->stowed.empty());
    expectsameplanes(p, q, "to step " + std::to_string(p.steps));
}

// A plane jumped along a highway steps on once its cells are laid down, as if it had
// been stepped all the way; where they do not fit under the cap it stays jumped.
TEST(Plane, AJumpedPlaneStepsOnWhereItsHighwayFits)
{
    auto m = std::make_unique<machine>();
    auto s = std::make_unique<screen>();
    langton(*m);
    clearscreen(*s);
    plane p, q;
    placeplane(p, *m, *s, uint64_t(64) << 20);
    placeplane(q, *m, *s);
    const uint64_t n = 300001;
    ASSERT_TRUE(runplane(p, n).ok());
    ASSERT_NE(p.jumped, 0u);
    ASSERT_TRUE(stepplane(q, n).ok());
    for (uint64_t more : {uint64_t(1), uint64_t(5000)}) {
        planerun r = stepplane(p, more);
        ASSERT_TRUE(r.ok()) << r.err;
        EXPECT_EQ(r.done, more);
        EXPECT_EQ(p.jumped, 0u);
        ASSERT_TRUE(stepplane(q, more).ok());
        expectsameplanes(p, q, "stepped on by " + std::to_string(more));
    }
    // Jumped again by runplane, and stepped on from there.
    ASSERT_TRUE(runplane(p, 1000000).ok());
    ASSERT_TRUE(runplane(p, 7).ok());
    ASSERT_TRUE(stepplane(q, 1000007).ok());
    expectsameplanes(p, q, "run on");

    struct {
        uint64_t cap, steps;
    } refused[] = {
        {uint64_t(64) << 20, 1000000000000000000ull},  // more cells than the cap has bytes
        {uint64_t(2) << 20, 12000000},                  // fewer, but their chunks outgrow it
    };
    for (const auto& k : refused) {
        plane far;
        placeplane(far, *m, *s, k.cap);
        ASSERT_TRUE(runplane(far, k.steps).ok());
        const auto counts = colorcounts(far);
        const planerun r = stepplane(far, 1);
        EXPECT_EQ(r.err, "the plane was jumped to step " + std::to_string(k.steps) + " and cannot be stepped on");
        EXPECT_EQ(far.steps, k.steps);
        EXPECT_EQ(colorcounts(far), counts);
    }
}

// Far along the highway: the arithmetic against the steps it repeats.
TEST(Plane, JumpsLangtonsAntToStep10To18)
{
    auto m = std::make_unique<machine>();
    auto s = std::make_unique<screen>();
    langton(*m);
    clearscreen(*s);
    plane far, near;
    placeplane(far, *m, *s);
    placeplane(near, *m, *s);
    const uint64_t n = 1000000000000000000ull;
    ASSERT_TRUE(runplane(far, n).ok());
    // The same residue of the period, a million periods on.
    const uint64_t k = 20000 + (n - 20000) % 104;
    ASSERT_TRUE(stepplane(near, k).ok());
    const int64_t periods = static_cast<int64_t>((n - k) / 104);
    EXPECT_EQ(far.steps, n);
    expectsamemachine(far, near.x - 2 * periods, near.y + 2 * periods, near.m, "10^18");
    const auto cf = colorcounts(far), cn = colorcounts(near);
    // Each period leaves 12 more cells of colour 1 on the highway.
    EXPECT_EQ(cf[1], cn[1] + 12 * static_cast<uint64_t>(periods));
}

// A sample of the two-state two-colour turmites: every highway found is jumped to the
// same plane as plain stepping gives.
TEST(Plane, EveryHighwayOfACensusSampleJumpsExactly)
{
    auto m = std::make_unique<machine>();
    auto s = std::make_unique<screen>();
    clearscreen(*s);
    const int turns[4] = {3, 1, 0, 2};  // L, R, N, U
    int highways = 0;
    for (uint32_t code = 0; code < 65536; code += 193) {
        startup(*m);
        for (int e = 0; e < 4; e++) {
            const uint32_t f = (code >> (4 * e)) & 15;
            m->output[e / 2][e % 2] = static_cast<int16_t>(f & 1);
            m->turn[e / 2][e % 2] = static_cast<int16_t>(turns[(f >> 1) & 3]);
            m->nextstate[e / 2][e % 2] = static_cast<int16_t>(f >> 3);
        }
        const uint64_t n = 30000 + code % 1000;
        plane p;
        placeplane(p, *m, *s);
        ASSERT_TRUE(runplane(p, n).ok());
        if (!foundon(p).highway.found())
            continue;
        highways++;
        // Its start: the moves repeat from there on, not from the step before.
        const planehighway hw = foundon(p).highway;
        plane q;
        placeplane(q, *m, *s);
        std::vector<int16_t> moves{0};  // moves[k]: the heading step k left by
        for (uint64_t k = 1; k <= n; k++) {
            ASSERT_TRUE(planestep(q));
            moves.push_back(q.m.dir);
        }
        ASSERT_GE(hw.start, 1u);
        for (uint64_t k = hw.start; k + hw.period <= n; k++)
            ASSERT_EQ(moves[k], moves[k + hw.period]) << "rule " << code << " step " << k;
        if (hw.start > 1) {
            EXPECT_NE(moves[hw.start - 1], moves[hw.start - 1 + hw.period]) << "rule " << code;
        }
        expectsameplanes(p, q, "rule " + std::to_string(code));
        if (testing::Test::HasFailure())
            return;
    }
    EXPECT_GT(highways, 30);
}

}  // namespace

namespace {

// Two planes' configurations: the machine but the colour last read, and every cell
// either touched or the screen held (the rest is 0 in both).
bool sameconfig(const plane& a, const plane& b)
{
    if (a.x != b.x || a.y != b.y || a.m.dir != b.m.dir || a.m.state != b.m.state)
        return false;
    planebox ba = touchedbox(a), bb = touchedbox(b);
    const int64_t x0 = std::min({ba.x0, bb.x0, int64_t(0)}), x1 = std::max({ba.x1, bb.x1, int64_t(scrw - 1)});
    const int64_t y0 = std::min({ba.y0, bb.y0, int64_t(0)}), y1 = std::max({ba.y1, bb.y1, int64_t(scrh - 1)});
    for (int64_t y = y0; y <= y1; y++)
        for (int64_t x = x0; x <= x1; x++)
            if (planecolor(a, x, y) != planecolor(b, x, y))
                return false;
    return true;
}

void ruleof(machine& m, uint32_t code)
{
    const int turns[4] = {3, 1, 0, 2};  // L, R, N, U
    startup(m);
    for (int e = 0; e < 4; e++) {
        const uint32_t f = (code >> (4 * e)) & 15;
        m.output[e / 2][e % 2] = static_cast<int16_t>(f & 1);
        m.turn[e / 2][e % 2] = static_cast<int16_t>(turns[(f >> 1) & 3]);
        m.nextstate[e / 2][e % 2] = static_cast<int16_t>(f >> 3);
    }
}

std::unique_ptr<plane> after(const machine& m, const screen& s, uint64_t n)
{
    auto p = std::make_unique<plane>();
    placeplane(*p, m, s);
    EXPECT_TRUE(stepplane(*p, n).ok());
    return p;
}

}  // namespace

// A sample of the census's machines that are trapped: the cycle found is one (step mu
// comes back lambda steps on), mu is the first such step and lambda the smallest
// period, and the run jumped through it ends where plain stepping does.
TEST(Plane, EveryCycleOfACensusSampleIsExactAndJumpsExactly)
{
    auto m = std::make_unique<machine>();
    auto s = std::make_unique<screen>();
    clearscreen(*s);
    int cycles = 0, late = 0;
    for (uint32_t code = 1; code < 65536; code += 211) {
        ruleof(*m, code);
        const uint64_t n = 300000 + code % 1000;
        plane p;
        placeplane(p, *m, *s);
        ASSERT_TRUE(runplane(p, n).ok());
        const planecycle cy = foundon(p).cycle;
        if (!cy.found())
            continue;
        cycles++;
        late += cy.mu > 0;
        const std::string what = "rule " + std::to_string(code);
        auto q = after(*m, *s, n);
        expectsamemachine(p, q->x, q->y, q->m, what);
        EXPECT_TRUE(sameconfig(p, *q)) << what;
        ASSERT_LE(cy.mu + cy.lambda, n);
        EXPECT_TRUE(sameconfig(*after(*m, *s, cy.mu), *after(*m, *s, cy.mu + cy.lambda))) << what;
        if (cy.mu > 0) {
            EXPECT_FALSE(sameconfig(*after(*m, *s, cy.mu - 1), *after(*m, *s, cy.mu - 1 + cy.lambda))) << what;
        }
        // A smaller period would divide lambda.
        for (uint64_t l = 1; l < cy.lambda; l++) {
            if (cy.lambda % l == 0) {
                EXPECT_FALSE(sameconfig(*after(*m, *s, cy.mu), *after(*m, *s, cy.mu + l))) << what << " period " << l;
            }
        }
    }
    EXPECT_GT(cycles, 50);
    EXPECT_GT(late, 10);
}

// Through a cycle to the last step there is, 2^64 - 1.
TEST(Plane, JumpsThroughACycleToAnyStep)
{
    auto m = std::make_unique<machine>();
    auto s = std::make_unique<screen>();
    ruleof(*m, 0);
    clearscreen(*s);
    // On 0 turn right and leave 1, on 1 turn right and leave 0: it circles a 2 x 2 block.
    m->output[0][0] = 1, m->turn[0][0] = 1, m->nextstate[0][0] = 0;
    m->output[0][1] = 0, m->turn[0][1] = 1, m->nextstate[0][1] = 0;
    plane far;
    placeplane(far, *m, *s);
    const uint64_t n = 18446744073709551615ull;
    ASSERT_TRUE(runplane(far, n).ok());
    const planecycle cy = foundon(far).cycle;
    ASSERT_TRUE(cy.found());
    EXPECT_EQ(std::tuple(cy.mu, cy.lambda), std::tuple(0u, 8u));
    EXPECT_EQ(far.steps, n);
    auto near = after(*m, *s, n % 8);
    expectsamemachine(far, near->x, near->y, near->m, "2^64 - 1");
    EXPECT_TRUE(sameconfig(far, *near));
}
