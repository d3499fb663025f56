// The counting pass of the sweep: a highway's identity under the forms that should
// not change it, and the counts against plain stepping and full comparisons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "rules/notation.h"
#include "sweep/classify.h"
#include "sweep/traits.h"

namespace {

// One period of a highway, a step per index: turns[i] and written[i] belong together. Both vectors
// must have the same length, since idof passes the size of turns alone.
struct period {
    std::vector<uint8_t> turns, written;
};

uint64_t idof(const period& p)
{
    return highwayid(p.turns.data(), p.written.data(), p.turns.size());
}

// Rotates both vectors left by the same amount, so each step keeps its turn and its colour
// together. Shifting base by 3 gives turns 0, 2, 3, 1, 3, 1, 1, 3. The amount must not exceed the
// length of the period.
period shifted(period p, size_t by)
{
    std::rotate(p.turns.begin(), p.turns.begin() + static_cast<long>(by), p.turns.end());
    std::rotate(p.written.begin(), p.written.begin() + static_cast<long>(by), p.written.end());
    return p;
}

period mirrored(period p)
{
    // R (1) and L (3) change places, while N (0) and U (2) are their own mirror images. The
    // colours written stay as they are.
    for (uint8_t& t : p.turns)
        t = t == 1 ? 3 : t == 3 ? 1 : t;
    return p;
}

period renamed(period p, const std::vector<uint8_t>& to)
{
    for (uint8_t& c : p.written)
        c = to[c];
    return p;
}

TEST(HighwayId, SameUnderPhaseMirrorAndRenamingOnlyThose)
{
    // Turns 0..3 are N, R, U, L; colours 0 (the ground), 15, 40, 44.
    const period base{{1, 1, 3, 0, 2, 3, 1, 3}, {15, 0, 40, 15, 44, 0, 40, 15}};
    // A one-to-one renaming of base's colours that leaves the ground 0 alone. Starting from the
    // identity, 15 becomes 44, 44 becomes 7 and 40 becomes 15, so written turns into 44, 0, 15,
    // 44, 7, 0, 15, 44.
    const std::vector<uint8_t> swap = [] {
        std::vector<uint8_t> v(256);
        for (int c = 0; c < 256; c++)
            v[c] = static_cast<uint8_t>(c);
        v[15] = 44;
        v[44] = 7;
        v[40] = 15;
        return v;
    }();
    const uint64_t id = idof(base);
    // The cases expected to differ are changes that no phase, mirror or one-to-one renaming
    // undoes. Writing 40 in place of 44 merges two colours, and writing 0 in place of 40 turns a
    // colour into the ground, which has no other name.
    struct {
        const char* what;
        period p;
        bool same;
    } cases[] = {
        {"a later phase", shifted(base, 3), true},
        {"the mirror image", mirrored(base), true},
        {"mirrored, renamed and shifted", shifted(renamed(mirrored(base), swap), 5), true},
        {"one turn other", [&] { period p = base; p.turns[4] = 0; return p; }(), false},
        {"a blank written for a colour", [&] { period p = base; p.written[2] = 0; return p; }(), false},
        {"two colours made one", [&] { period p = base; p.written[4] = 40; return p; }(), false},
        {"reversed in time", [&] {
             period p = base;
             std::reverse(p.turns.begin(), p.turns.end());
             std::reverse(p.written.begin(), p.written.end());
             return p;
         }(), false},
        {"the period twice", [&] {
             // The same steps written out twice, 16 in place of 8, must get another id: the length
             // counts too.
             period p = base;
             p.turns.insert(p.turns.end(), base.turns.begin(), base.turns.end());
             p.written.insert(p.written.end(), base.written.begin(), base.written.end());
             return p;
         }(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(idof(c.p) == id, c.same) << c.what;
}

std::unique_ptr<world> ruleworld(const rule& r, start st = {})
{
    auto w = newworld();
    setrule(r, st, defaultcolors(), w->m);
    return w;
}

TEST(Traits, HighwaysOfAntsAndTheirMirrors)
{
    workspace work;
    lookspace look;
    struct {
        const char* ant;
        const char* cls;
        int rotation;
    } cases[] = {{"RL", "highway", 12}, {"LR", "highway", -12}, {"NN", "walker", 0}, {"RRLL", "running", 0}};
    std::map<std::string, uint64_t> ids;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ant);
        auto w = ruleworld(parseant(c.ant).r);
        // Copies of the start, taken before classify gets the world to run, so that looktraits
        // counts from step 0 whatever has become of w.
        const machine m = w->m;
        const screen s = w->s;
        const outcome o = classify(work, *w, 20000);
        EXPECT_STREQ(classof(o), c.cls);
        const traits t = looktraits(look, m, s, o.steps, o.hw, 0, nullptr);
        EXPECT_EQ(t.highway, o.hw.found());
        EXPECT_EQ(t.rotation, c.rotation);
        ids[c.ant] = t.id;
    }
    // Mirroring turns the rotation from 12 to -12 but must leave the id alone, so the two ants are
    // told apart by the sign only.
    EXPECT_EQ(ids["LR"], ids["RL"]);  // the mirror image builds the same highway
    EXPECT_NE(ids["NN"], ids["RL"]);
}

// Whether the screen is its own mirror image across one of the six lines through
// or beside the start, compared in full.
bool symmetric(const screen& s, int sx, int sy)
{
    // r 0 to 2 are vertical lines half a pixel left of the start, through it and half a pixel
    // right; r 3 to 5 are the horizontal ones likewise. With sx = 160 and r = 0, column 160 is
    // compared with column 159.
    for (int r = 0; r < 6; r++) {
        bool same = true;
        for (int y = 0; y < scrh && same; y++)
            for (int x = 0; x < scrw && same; x++) {
                // The mirror image wraps round the screen's edges. The remainder of a negative
                // number is negative in C++, hence the added width and second remainder: sx = 0, r
                // = 0, x = 5 gives -6, which becomes scrw - 6.
                const int mx = r < 3 ? ((2 * sx + r - 1 - x) % scrw + scrw) % scrw : x;
                const int my = r < 3 ? y : ((2 * sy + r - 4 - y) % scrh + scrh) % scrh;
                same = s.pix[y * scrw + x] == s.pix[my * scrw + mx];
            }
        if (same)
            return true;
    }
    return false;
}

// Random small rules and the ants of letter pairs, some from a start by an edge or
// on a picture: the counts as plain stepping and full comparison find them.
TEST(Traits, CountsAgreeWithPlainStepping)
{
    // The fixed seed gives the same rules on each run; the draws inside the braces below are made
    // from left to right.
    std::mt19937_64 g(11);
    lookspace look;
    const uint64_t n = 3000;
    int withreturns = 0, withsymmetric = 0;
    for (int k = 0; k < 24; k++) {
        rule r;
        if (k < 4) {
            r = parseant(k % 2 ? "LLRR" : "RRLLRR").r;
        } else {
            // The sizes vary with k: k = 5 gives 2 states and 4 colours. Each action is drawn
            // within them, so a rule never leads to a state or colour it lacks.
            r.states = 1 + k % 2;
            r.colors = 2 + k % 3;
            for (int s = 0; s < r.states; s++)
                for (int c = 0; c < r.colors; c++)
                    r.act[s][c] = {static_cast<int16_t>(g() % r.colors), static_cast<int16_t>(g() % 4),
                                   static_cast<int16_t>(g() % r.states)};
        }
        start st;
        if (k % 4 == 3)
            st = {static_cast<int16_t>(g() % 3), static_cast<int16_t>(scrh - 1 - g() % 3), static_cast<int16_t>(g() % 4)};
        auto w = ruleworld(r, st);
        if (k % 5 == 4)
            for (int i = 0; i < 300; i++)
                w->s.pix[g() % scrsize] = 15;
        SCOPED_TRACE(pegg(r) + " k=" + std::to_string(k));
        // This must come before the loop below, which steps w itself away from the start.
        const traits t = looktraits(look, w->m, w->s, n, highway{}, 0, nullptr);
        std::vector<uint64_t> visits(scrsize);
        uint64_t returns = 0, sym = 0;
        for (uint64_t i = 0; i < n; i++) {
            // The visit is counted before the step, so the starting pixel counts and the one
            // reached after the last step does not.
            visits[static_cast<size_t>(pixoffset(w->m.x, w->m.y))]++;
            turingstep(w->m, w->s);
            // A return needs the position and the direction of the start; the machine's state is
            // not compared. Step 0 is no return, as the test comes after a step.
            if (w->m.x == st.x && w->m.y == st.y && w->m.dir == st.dir) {
                returns++;
                sym += symmetric(w->s, st.x, st.y);
            }
        }
        EXPECT_EQ(t.counted, n);
        EXPECT_EQ(t.visits, *std::max_element(visits.begin(), visits.end()));
        EXPECT_EQ(t.returns, returns);
        EXPECT_EQ(t.symmetric, sym);
        withreturns += returns > 0;
        withsymmetric += sym > 0 && sym < returns;
    }
    // Guards against an empty test: with few returns, the comparisons above would mostly set 0
    // against 0.
    EXPECT_GT(withreturns, 8);
    EXPECT_GT(withsymmetric, 0);  // some symmetric returns among others
}

// The window: a run counts at most countedsteps; a tile is the screen after its step.
TEST(Traits, WindowAndTile)
{
    lookspace look;
    auto w = ruleworld(parseant("RL").r);
    const machine m = w->m;
    const screen s = w->s;
    screen tile;
    const traits t = looktraits(look, m, s, countedsteps * 4, highway{}, 500, &tile);
    EXPECT_EQ(t.counted, countedsteps);
    // w has not moved yet, as looktraits was given the copies, so these 500 steps run from the
    // same start as the tile.
    runsteps(w->e, w->m, w->s, 500);
    EXPECT_EQ(std::memcmp(tile.pix, w->s.pix, sizeof tile.pix), 0);
}

}  // namespace
