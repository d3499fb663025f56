// The sweep's classifier and its spaces, on the library alone: known answers, and
// every figure against plain stepping on random small rules.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "core/progfile.h"
#include "engine/jump.h"
#include "rules/notation.h"
#include "sweep/classify.h"
#include "sweep/space.h"

namespace {

std::unique_ptr<world> ruleworld(const rule& r)
{
    auto w = newworld();
    setrule(r, start{}, defaultcolors(), w->m);
    return w;
}

bool sameconfig(const world& a, const world& b)
{
    return a.m.x == b.m.x && a.m.y == b.m.y && a.m.dir == b.m.dir && a.m.state == b.m.state &&
           std::memcmp(a.s.pix, b.s.pix, sizeof a.s.pix) == 0;
}

TEST(Sweep, KnownAnswers)
{
    // Langton's ant from the centre builds its highway at step 9,977, period 104,
    // two cells diagonally, before it first wraps around.
    auto w = ruleworld(parseant("RL").r);
    workspace work;
    outcome o = classify(work, *w, 16000);
    EXPECT_FALSE(o.cycled);
    EXPECT_EQ(o.hw.start, 9977u);
    EXPECT_EQ(o.hw.period, 104u);
    EXPECT_EQ(std::abs(o.hw.dx), 2);
    EXPECT_EQ(std::abs(o.hw.dy), 2);
    EXPECT_GT(o.wrap, 9977u);

    // examples/diamond.tm ends in a cycle of 16 from step 67,296.
    auto d = newworld();
    FILE* f = openprogram(EXAMPLES_DIR "/diamond.tm");
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(loadprogram(f, d->m, d->s).ok());
    std::fclose(f);
    o = classify(work, *d, 140000);
    EXPECT_TRUE(o.cycled);
    EXPECT_EQ(o.mu, 67296u);
    EXPECT_EQ(o.lambda, 16u);
    EXPECT_FALSE(o.hw.found());
}

// A first wrap-around on the very last step is still one, and the highway before it
// moves on the plane: a displacement never carries the jump across the screen.
TEST(Sweep, WrapOnTheLastStep)
{
    struct wrapcase {
        const char* ant;  // empty: the start-up machine, no rules at all
        int16_t dir;
        uint64_t n, wrap;
        int dx, dy;  // the highway's, period 1 for the straight walkers
    } cases[] = {
        {"RL", 0, 15351, 0, -2, 2},
        {"RL", 0, 15352, 15352, -2, 2},
        {"RL", 0, 15353, 15352, -2, 2},
        {"NN", 0, 100, 0, 0, -1},
        {"NN", 0, 101, 101, 0, -1},
        {"", 0, 100, 100, 0, -1},  // from (159, 99)
        {"", 2, 101, 101, 0, 1},
        {"", 1, 161, 161, 1, 0},
    };
    workspace work;
    for (const wrapcase& c : cases) {
        SCOPED_TRACE(std::string(c.ant) + " heading " + std::to_string(c.dir) + " for " + std::to_string(c.n));
        auto w = *c.ant ? ruleworld(parseant(c.ant).r) : newworld();
        w->m.dir = c.dir;
        outcome o = classify(work, *w, c.n);
        EXPECT_EQ(o.wrap, c.wrap);
        ASSERT_TRUE(o.hw.found());
        EXPECT_EQ(o.hw.dx, c.dx);
        EXPECT_EQ(o.hw.dy, c.dy);
    }
}

// First wraps long after the start (64,366 to 946,712 steps), past many of the places
// the settling run is watched at, of a rule and of its mirror image (whose edges lie
// elsewhere, so that it wraps at another step, earlier or later), as a plain stepper
// finds them.
TEST(Sweep, LateWrapsOfARuleAndItsMirrorImage)
{
    const uint64_t n = 1000000;
    // The first two are mirror images, wrapping at 593,877 and 320,730 from the centre.
    const char* rules[] = {"{{{0,8,1},{1,1,1}},{{1,2,1},{0,8,0}}}", "{{{0,2,1},{1,1,1}},{{1,8,1},{0,2,0}}}", "RLR",
                           "LRRRRRLLR", "{{{1,2,1},{1,8,1}},{{1,2,1},{0,2,0}}}",
                           "{{{1,8,0},{0,2,1}},{{1,1,0},{0,2,0}}}"};
    const start starts[] = {start{}, start{160, 100, 1}};
    auto firstjump = [&](world& x) {
        for (uint64_t t = 1; t <= n; t++) {
            const int px = x.m.x, py = x.m.y;
            turingstep(x.m, x.s);
            if (std::abs(x.m.x - px) > 1 || std::abs(x.m.y - py) > 1)
                return t;
        }
        return uint64_t{0};
    };
    workspace work;
    for (const start& st : starts) {
        std::vector<std::unique_ptr<world>> ws;
        std::vector<world*> ptrs;
        for (const char* text : rules) {
            ws.push_back(newworld());
            setrule(parserule(text[0] == '{' ? "turmite" : "ant", text).r, st, defaultcolors(), ws.back()->m);
            ptrs.push_back(ws.back().get());
        }
        std::vector<std::unique_ptr<world>> own, mirror;
        for (world* w : ptrs) {
            own.push_back(newworld());
            own.back()->m = w->m;
            mirror.push_back(newworld());
            mirror.back()->m = w->m;
            mirrorimage(mirrorof(st), mirror.back()->m, mirror.back()->s);
        }
        const mirrorline line = mirrorof(st);
        std::vector<outcome> out(ptrs.size());
        classifymany(work, ptrs.data(), static_cast<int>(ptrs.size()), n, out.data(), &line);
        for (size_t i = 0; i < ptrs.size(); i++) {
            SCOPED_TRACE(std::string(rules[i]) + " from " + std::to_string(st.x) + "," + std::to_string(st.y));
            ASSERT_FALSE(out[i].cycled);
            const uint64_t wrap = firstjump(*own[i]), mirrorwrap = firstjump(*mirror[i]);
            EXPECT_EQ(out[i].wrap, wrap);
            ASSERT_TRUE(out[i].hasmirror);
            EXPECT_EQ(out[i].mirror.wrap, mirrorwrap);
        }
    }
}

// A mirror image's edge figures as the sweep gives them beside its rule's are those
// of its own run: straight walkers ending on, or wrapping from, the line beside the
// edge, about a column and about a row; highways before and past the wrap; and a
// machine that steps on and off that line at the start and wraps across the other
// edge long after (its mirror image wraps at its first step).
TEST(Sweep, MirrorImagesEdgeFiguresAreTheirOwn)
{
    const std::string west = "{{{0,8,1},{0,8,0}},{{0,1,1},{0,8,0}}}";  // a left turn, then straight on
    const std::string east = "{{{0,2,1},{0,2,0}},{{0,1,1},{0,2,0}}}";
    // States 1 to 12 a round of turns on blank ground, east and west five times, north,
    // east: one column east and one row north a round; state 0 the first, from north.
    rule zig;
    zig.states = 13;
    zig.colors = 2;
    const int heading[12] = {1, 3, 1, 3, 1, 3, 1, 3, 1, 3, 0, 1};
    for (int i = 0; i < 12; i++)
        for (int c = 0; c < 2; c++)
            zig.act[1 + i][c] = {0, static_cast<int16_t>((heading[i] - heading[(i + 11) % 12] + 4) % 4),
                                 static_cast<int16_t>(1 + (i + 1) % 12)};
    zig.act[0][0] = zig.act[0][1] = {0, 1, 2};
    const std::string zigzag = pegg(zig);
    struct mirrorcase {
        std::string rule;
        start st;
        uint64_t n;
    } cases[] = {
        {west, start{}, 159}, {west, start{}, 160}, {west, start{}, 161}, {west, start{}, 400},
        {east, start{}, 159}, {east, start{}, 160}, {east, start{}, 161}, {east, start{}, 400},
        {west, start{160, 100, 1}, 99}, {west, start{160, 100, 1}, 100}, {west, start{160, 100, 1}, 101},
        {east, start{160, 100, 3}, 100}, {east, start{160, 100, 3}, 101},
        {"RL", start{}, 20000}, {"LR", start{}, 20000},
        {"{{{0,1,1},{0,1,0}},{{1,4,0},{1,2,1}}}", start{}, 60000},
        {"{{{1,2,1},{0,1,1}},{{1,1,0},{0,2,0}}}", start{}, 230000},
        {zigzag, start{0, 150, 0}, 3000},
    };
    workspace work;
    for (const mirrorcase& c : cases) {
        SCOPED_TRACE(c.rule + " heading " + std::to_string(c.st.dir) + " for " + std::to_string(c.n));
        const rule r = parserule(c.rule[0] == '{' ? "turmite" : "ant", c.rule).r;
        auto w = newworld(), m = newworld();
        setrule(r, c.st, defaultcolors(), w->m);
        m->m = w->m;
        const mirrorline line = mirrorof(c.st);
        mirrorimage(line, m->m, m->s);
        world* one = w.get();
        outcome o;
        classifymany(work, &one, 1, c.n, &o, &line);
        const outcome own = classify(work, *m, c.n);
        ASSERT_TRUE(o.hasmirror);
        EXPECT_EQ(o.mirror.wrap, own.wrap);
        EXPECT_EQ(o.mirror.hw.start, own.hw.start);
        EXPECT_EQ(o.mirror.hw.period, own.hw.period);
        EXPECT_EQ(o.mirror.hw.dx, own.hw.dx);
        EXPECT_EQ(o.mirror.hw.dy, own.hw.dy);
    }
}

// A highway that starts less than two periods before the first wrap is proven on the
// plane past it; the figures are those of a plain stepper on an unbounded plane.
TEST(Sweep, HighwaysThatStartNearTheWrap)
{
    struct nearcase {
        const char* rule;
        uint64_t n, wrap, start, period;
        int dx, dy;
    } cases[] = {
        {"{{{0,1,1},{0,1,0}},{{1,4,0},{1,2,1}}}", 60000, 56353, 55917, 303, 3, 6},
        {"{{{1,2,1},{0,1,1}},{{1,1,0},{0,2,0}}}", 230000, 226258, 217313, 8194, 33, -31},
        {"{{{1,4,0},{1,1,1}},{{1,2,1},{0,4,0}}}", 90000, 82325, 25764, 53076, 38, 48},
    };
    workspace work;
    for (const nearcase& c : cases) {
        SCOPED_TRACE(c.rule);
        auto w = ruleworld(parseturmite(c.rule).r);
        outcome o = classify(work, *w, c.n);
        EXPECT_EQ(o.wrap, c.wrap);
        EXPECT_EQ(o.hw.start, c.start);
        EXPECT_EQ(o.hw.period, c.period);
        EXPECT_EQ(o.hw.dx, c.dx);
        EXPECT_EQ(o.hw.dy, c.dy);
    }
}

// A verdict is the rule's and N's alone: the same for a rule classified on its own
// in a new workspace as beside others, in any order, after others in the same one.
TEST(Sweep, VerdictWhateverRunsBeside)
{
    const char* rules[] = {
        "{{{1,1,1},{1,1,0}},{{0,2,0},{1,1,1}}}",  // a cycle from 863,391, of 200
        "{{{1,2,0},{0,8,0}}}",                    // RL
        "{{{1,8,0},{2,8,0},{3,2,0},{0,2,0}}}",    // LLRR
        "{{{1,2,0},{2,2,0},{0,8,0}}}",            // RRL
        "{{{1,8,0},{2,2,0},{0,8,0}}}",            // LRL
    };
    constexpr int k = sizeof rules / sizeof rules[0];
    const uint64_t n = 1000000;
    auto world_of = [](const char* text) {
        auto w = newworld();
        parsed p = parseturmite(text);
        EXPECT_TRUE(p.ok()) << text;
        setrule(p.r, start{}, defaultcolors(), w->m);
        return w;
    };
    outcome alone[k];
    for (int i = 0; i < k; i++) {
        workspace fresh;
        auto w = world_of(rules[i]);
        alone[i] = classify(fresh, *w, n);
    }
    workspace work;
    const int orders[][k] = {{0, 1, 2, 3, 4}, {1, 2, 3, 4, 0}, {4, 3, 2, 1, 0}, {2, 0, 4, 1, 3}};
    for (const auto& order : orders) {
        std::unique_ptr<world> ws[k];
        world* w[k];
        outcome out[k];
        for (int j = 0; j < k; j++) {
            ws[j] = world_of(rules[order[j]]);
            w[j] = ws[j].get();
        }
        classifymany(work, w, k, n, out);
        for (int j = 0; j < k; j++) {
            const outcome& a = alone[order[j]];
            SCOPED_TRACE(std::string(rules[order[j]]) + " at " + std::to_string(j));
            EXPECT_EQ(out[j].cycled, a.cycled);
            EXPECT_EQ(out[j].mu, a.mu);
            EXPECT_EQ(out[j].lambda, a.lambda);
            EXPECT_EQ(out[j].wrap, a.wrap);
            EXPECT_EQ(out[j].hw.period, a.hw.period);
        }
    }
}

// The engine's cycle search in lock-step (runjumps) finds what one alone (runjump)
// finds: the first of these rules enters its cycle (863,391 + 200) so late in 10^6
// steps that only a search by pixels over the stretch's last few hundred steps
// would see it; alone and beside three others, its search by tiles goes on to the
// same step, and neither finds it.
TEST(EngineSearch, LockStepFindsWhatOneAloneFinds)
{
    const char* rules[] = {"{{{1,1,1},{1,1,0}},{{0,2,0},{1,1,1}}}", "{{{1,2,0},{0,8,0}}}",
                           "{{{1,8,0},{2,8,0},{3,2,0},{0,2,0}}}", "{{{1,2,0},{2,2,0},{0,8,0}}}"};
    const uint64_t n = 1000000;
    std::unique_ptr<world> many[4], alone[4];
    world* w[4];
    for (int i = 0; i < 4; i++) {
        many[i] = newworld();
        setrule(parseturmite(rules[i]).r, start{}, defaultcolors(), many[i]->m);
        alone[i] = std::make_unique<world>(*many[i]);
        w[i] = many[i].get();
    }
    cycle got[4];
    runjumps(w, 4, n, nullptr, got);
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(rules[i]);
        const cycle want = runjump(alone[i]->e, alone[i]->m, alone[i]->s, n);
        EXPECT_EQ(got[i].lambda, want.lambda);
        EXPECT_EQ(got[i].mu, want.mu);
    }
}

// Random two-state two- and three-colour rules, some started by an edge or a corner:
// the final world, the touched pixels, the first wrap-around and the cycle as plain
// stepping finds them.
TEST(Sweep, AgreesWithPlainStepping)
{
    std::mt19937_64 g(7);
    const uint64_t n = 12000;
    int cycles = 0;
    workspace work;
    for (int k = 0; k < 60; k++) {
        rule r;
        r.states = 2;
        r.colors = 2 + k % 2;
        for (int s = 0; s < r.states; s++)
            for (int c = 0; c < r.colors; c++)
                r.act[s][c] = {static_cast<int16_t>(g() % r.colors), static_cast<int16_t>(g() % 4),
                               static_cast<int16_t>(g() % 2)};
        auto w = ruleworld(r);
        if (k % 3 == 2) {
            w->m.x = static_cast<int16_t>(g() % 2 ? g() % 4 : scrw - 1 - g() % 4);
            w->m.y = static_cast<int16_t>(g() % scrh);
        }
        auto start = newworld();
        start->m = w->m;
        auto ref = newworld();
        ref->m = w->m;
        outcome o = classify(work, *w, n);
        std::set<int> seen;
        uint64_t wrap = 0;
        for (uint64_t i = 0; i < n; i++) {
            seen.insert(pixoffset(ref->m.x, ref->m.y));
            const int x = ref->m.x, y = ref->m.y;
            turingstep(ref->m, ref->s);
            if (!wrap && (std::abs(ref->m.x - x) > 1 || std::abs(ref->m.y - y) > 1))
                wrap = i + 1;
        }
        SCOPED_TRACE(pegg(r) + " from " + std::to_string(start->m.x) + "," + std::to_string(start->m.y));
        EXPECT_TRUE(sameconfig(*w, *ref));
        EXPECT_EQ(o.touched, seen.size());
        EXPECT_EQ(o.wrap, wrap <= o.steps ? wrap : 0);
        uint64_t counted = 0;
        for (int c = 0; c < 256; c++)
            counted += o.counts[c];
        EXPECT_EQ(counted, uint64_t(scrsize));
        if (!o.cycled)
            continue;
        cycles++;
        // The configuration at mu comes back lambda steps on, and not the one before.
        auto at = [&](uint64_t steps) {
            auto x = newworld();
            x->m = start->m;
            for (uint64_t i = 0; i < steps; i++)
                turingstep(x->m, x->s);
            return x;
        };
        EXPECT_TRUE(sameconfig(*at(o.mu), *at(o.mu + o.lambda)));
        if (o.mu > 0) {
            EXPECT_FALSE(sameconfig(*at(o.mu - 1), *at(o.mu - 1 + o.lambda)));
        }
        for (uint64_t l = 1; l < o.lambda && l < 64; l++)
            EXPECT_FALSE(sameconfig(*at(o.mu + o.lambda), *at(o.mu + o.lambda + l))) << l;
    }
    EXPECT_GT(cycles, 10);
}

// A rule and its mirror image from one start draw mirror pictures, across a column
// for a start heading north or south and a row for east or west; the starts by an
// edge wrap round the screen.
TEST(Sweep, MirrorImagesDrawMirrorPictures)
{
    const rule r = parseant("RLLR").r, mirror = parseant("LRRL").r;
    for (start st : {start{100, 60, 0}, start{7, 190, 1}, start{319, 0, 2}, start{250, 3, 3}}) {
        SCOPED_TRACE(std::to_string(st.x) + "," + std::to_string(st.y) + " heading " + std::to_string(st.dir));
        auto a = newworld(), b = newworld();
        setrule(r, st, defaultcolors(), a->m);
        setrule(mirror, st, defaultcolors(), b->m);
        runsteps(a->e, a->m, a->s, 200000);
        runsteps(b->e, b->m, b->s, 200000);
        const mirrorline line = mirrorof(st);
        EXPECT_EQ(line.column, st.dir % 2 == 0);
        int differ = 0, painted = 0;
        for (int y = 0; y < scrh; y++)
            for (int x = 0; x < scrw; x++) {
                differ += b->s.pix[y * scrw + x] != a->s.pix[mirroredpixel(line, x, y)];
                painted += a->s.pix[y * scrw + x] != 0;
            }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(painted, 1000);
        EXPECT_EQ(b->m.dir % 2 == 0 ? b->m.y : b->m.x, a->m.dir % 2 == 0 ? a->m.y : a->m.x);
        EXPECT_EQ(mirrored(line, line.column ? a->m.x : a->m.y), line.column ? b->m.x : b->m.y);
    }
}

TEST(Sweep, SpacesAndCanonicalForms)
{
    space sp;
    ASSERT_EQ(parsespace("turmite:2,2", "LRNU", sp), "");
    EXPECT_EQ(sp.count, 65536u);
    // Mirror images pair up, except the 4,096 rules that only go on or back.
    std::set<std::string> keys;
    for (uint64_t i = 0; i < sp.count; i++)
        keys.insert(canonicalform(ruleat(sp, i), true, true).key);
    EXPECT_EQ(keys.size(), 34816u);

    ASSERT_EQ(parsespace("ant:4", "LR", sp), "");
    EXPECT_EQ(sp.count, 4u + 8 + 16);
    EXPECT_EQ(pegg(ruleat(sp, 0)), pegg(parseant("LL").r));
    EXPECT_EQ(pegg(ruleat(sp, 27)), pegg(parseant("RRRR").r));

    canonical a = canonicalform(parseant("RLLR").r, true, true), b = canonicalform(parseant("LRRL").r, true, true);
    EXPECT_EQ(a.key, b.key);
    EXPECT_NE(a.how.mirror, b.how.mirror);
    EXPECT_NE(canonicalform(parseant("RLLR").r, false, true).key, canonicalform(parseant("LRRL").r, false, true).key);
    // Colours 1 and 2 swapped: the same turmite.
    parsed x = parseturmite("{{{1,2,0},{2,8,0},{0,2,0}}}"), y = parseturmite("{{{2,2,0},{0,2,0},{1,8,0}}}");
    ASSERT_TRUE(x.ok() && y.ok());
    EXPECT_EQ(canonicalform(x.r, false, true).key, canonicalform(y.r, false, true).key);
    EXPECT_NE(canonicalform(x.r, false, false).key, canonicalform(y.r, false, false).key);

    for (auto [text, turns] : {std::pair{"ant:1", "LR"}, {"turmite:0,2", "LR"}, {"ant:3", "LX"}, {"cube:3", "LR"},
                               {"ant:3", "LL"}, {"turmite:9,9", "NRUL"}})
        EXPECT_NE(parsespace(text, turns, sp), "") << text;
}

}  // namespace
