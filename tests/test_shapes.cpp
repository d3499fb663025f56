#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <utility>

#include "fixture.h"
#include "core/shapes.h"

namespace {
using pixels = std::set<std::pair<int, int>>;  // (column, row) after wrap-around

pixels painted(const screen& s)
{
    pixels p;
    for (int i = 0; i < scrsize; i++)
        if (s.pix[i])
            p.insert({i % scrw, i / scrw});
    return p;
}

int wrapcol(int c) { return (c % scrw + scrw) % scrw; }
int wraprow(int r) { return (r % scrh + scrh) % scrh; }

pixels row(int r, int c0, int c1)
{
    pixels p;
    for (int c = c0; c <= c1; c++)
        p.insert({wrapcol(c), wraprow(r)});
    return p;
}

pixels blockof(int c0, int r0, int c1, int r1)
{
    pixels p;
    for (int r = r0; r <= r1; r++)
        for (auto q : row(r, c0, c1))
            p.insert(q);
    return p;
}

pixels column(int c, int r0, int r1)
{
    pixels p;
    for (int r = r0; r <= r1; r++)
        p.insert({wrapcol(c), wraprow(r)});
    return p;
}

pixels operator+(pixels a, const pixels& b)
{
    a.insert(b.begin(), b.end());
    return a;
}

// The first n samples of the segment from (lx, ly) to (ux, uy) in exact arithmetic:
// sample k lies k thousandths of the way, truncated toward zero. For the extents
// used here, multiples of 125, the rounded sums land exactly on these.
pixels sampled(int lx, int ly, int ux, int uy, int n)
{
    pixels p;
    for (int64_t k = 0; k < n; k++) {
        int64_t x = (1000 * int64_t{lx} + k * (ux - lx)) / 1000;
        int64_t y = (1000 * int64_t{ly} + k * (uy - ly)) / 1000;
        p.insert({wrapcol(static_cast<int>(x)), wraprow(static_cast<int>(y))});
    }
    return p;
}
}  // namespace

TEST(Block, PaintsTheOrderedRectangle)
{
    struct {
        int16_t x1, y1, x2, y2;
        pixels want;
    } cases[] = {
        {5, 5, 2, 3, blockof(2, 3, 5, 5)},
        {318, 10, 321, 10, row(10, 318, 321)},
        {7, 8, 7, 8, {{7, 8}}},
        {-2, -1, -1, -1, {{318, 199}, {319, 199}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
        auto w = newworld();
        drawblock(w->s, c.x1, c.y1, c.x2, c.y2, 1);
        EXPECT_EQ(painted(w->s), c.want);
    }
}

TEST(Block, HugeBlocksEndAndCoverTheirLaps)
{
    struct {
        int16_t x1, y1, x2, y2;
        pixels want;
    } cases[] = {
        {-32768, -32768, 32767, 32767, blockof(0, 0, scrw - 1, scrh - 1)},  // every pixel, in one lap
        {32760, 0, 32767, 0, row(0, 32760, 32767)},                        // bound 32,767 ends the loop
        {0, 32700, 0, 32767, column(0, 32700, 32767)},
        {0, 0, 319, 0, row(0, 0, 319)},
        {5, 0, 330, 1, blockof(0, 0, scrw - 1, 1)},  // wider than the screen: whole rows
        {-1, 150, 400, 150, row(150, 0, scrw - 1)},
        {-2, -1, 1, 1, blockof(-2, -1, 1, 1)},  // across both edges: in all four corners
        {-32768, 3, -32768, 3, {{192, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
        auto w = newworld();
        drawblock(w->s, c.x1, c.y1, c.x2, c.y2, 3);
        EXPECT_EQ(painted(w->s), c.want);
    }
}

TEST(Shapes, PaintTheColoursLowEightBits)
{
    auto w = newworld();
    drawblock(w->s, 10, 10, 12, 11, 300);
    drawline(w->s, 0, 20, 125, 20, -1);
    EXPECT_EQ(painted(w->s), blockof(10, 10, 12, 11) + row(20, 0, 125));
    for (auto [c, r] : blockof(10, 10, 12, 11))
        EXPECT_EQ(w->s.pix[r * scrw + c], 44) << c << "," << r;
    for (auto [c, r] : row(20, 0, 125))
        EXPECT_EQ(w->s.pix[r * scrw + c], 255) << c << "," << r;
}

TEST(Line, EdgeCasesOfTheSampling)
{
    struct {
        int16_t x1, y1, x2, y2;
        pixels want;
    } cases[] = {
        {0, 5, 100, 5, row(5, 0, 99)},
        {0, 5, 125, 5, row(5, 0, 125)},
        {176, 5, 276, 5, row(5, 176, 276)},
        {1, 5, 129, 5, row(5, 1, 129)},
        {59, 5, 67, 5, row(5, 59, 67)},
        {5, 5, 6, 5, {{5, 5}}},
        {-6, 5, -5, 5, {{314, 5}, {315, 5}}},
        {-45, 5, 82, 5, row(5, -45, 82)},
        {-7, 5, 133, 5, row(5, -7, 132)},
        {0, 0, 319, 0, row(0, 0, 318)},
        {9, 9, 9, 9, {{9, 9}}},
        {10, 20, 10, 60, column(10, 20, 59)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
        auto w = newworld();
        drawline(w->s, c.x1, c.y1, c.x2, c.y2, 1);
        EXPECT_EQ(painted(w->s), c.want);
    }
}

TEST(Line, DiagonalsRunFromTheNearCorner)
{
    auto w = newworld();
    drawline(w->s, 0, 100, 100, 0, 1);
    pixels diag;
    for (int i = 0; i < 100; i++)
        diag.insert({i, i});
    EXPECT_EQ(painted(w->s), diag);

    auto v = newworld();
    drawline(v->s, 0, 0, 200, 180, 1);
    EXPECT_EQ(v->s.pix[0 * scrw + 1], 0) << "(1, 0) is skipped in extended precision";
    EXPECT_NE(v->s.pix[1 * scrw + 1], 0);

    auto u = newworld();
    drawline(u->s, -125, 0, 0, 125, 1);
    EXPECT_EQ(u->s.pix[125 * scrw + 0], 0) << "the far corner stays unpainted";
    EXPECT_NE(u->s.pix[0 * scrw + 195], 0);
}

// Corners more than 32,767 apart: the extent is taken whole, so the line runs from
// the near to the far corner of the box in 1,000 steps of 65.5 pixels, with gaps,
// and paints the far corner too (all 1,001 samples are within bounds).
TEST(Line, CornersFarApartStillEnd)
{
    const pixels diagonal = sampled(-32768, -32768, 32732, 32732, 1001);
    struct {
        int16_t x1, y1, x2, y2;
        pixels want;
    } cases[] = {
        {-32768, 0, 32732, 0, sampled(-32768, 0, 32732, 0, 1001)},
        {32732, 9, -32768, 9, sampled(-32768, 9, 32732, 9, 1001)},
        {7, -32768, 7, 32732, sampled(7, -32768, 7, 32732, 1001)},
        {-32768, -32768, 32732, 32732, diagonal},
        {32732, -32768, -32768, 32732, diagonal},  // the other diagonal of the box: the same line
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
        auto w = newworld();
        drawline(w->s, c.x1, c.y1, c.x2, c.y2, 1);
        EXPECT_EQ(painted(w->s), c.want);
        if (c.want == diagonal) {
            // The near corner wraps to (192, 32), the far one to (92, 132).
            EXPECT_NE(w->s.pix[32 * scrw + 192], 0);
            EXPECT_NE(w->s.pix[132 * scrw + 92], 0);
        }
    }
}

#if LDBL_MANT_DIG == 64
// Where long double is the 80-bit format, the integer rounding must agree with the
// hardware at every sample of every segment.
TEST(Line, IntegerRoundingMatchesTheCoprocessor)
{
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> wide(-32768, 32767), near(-400, 400), coin(0, 3);
    for (int t = 0; t < 20000; t++) {
        int lo = coin(rng) ? near(rng) : wide(rng);
        int hi = coin(rng) ? lo + std::abs(near(rng)) : wide(rng);
        if (hi < lo)
            std::swap(lo, hi);
        if (hi > 32767)
            hi = 32767;
        lineaxis a = axisstart(lo, hi);
        double pos = lo;
        const long double step = static_cast<long double>(hi - lo) * static_cast<long double>(0.001);
        for (int i = 0; i <= 1001; i++) {
            double mine = std::ldexp(static_cast<double>(a.pos), -linefrac);
            ASSERT_EQ(mine, pos) << "segment " << lo << ".." << hi << " sample " << i;
            ASSERT_EQ(axistrunc(a), static_cast<int32_t>(pos));
            axisstep(a);
            volatile long double sum = static_cast<long double>(pos) + step;
            pos = static_cast<double>(sum);
        }
    }
}
#endif

// drawline works each axis out on its own, takes shortcuts through runs of equal
// increments and reuses the axes of the line before; the plain sample loop, one
// axisstep per sample and axis, must paint exactly the same, colour by colour.
TEST(Line, ShortcutsPaintWhatTheSampleLoopPaints)
{
    auto plain = [](screen& s, int x1, int y1, int x2, int y2, int color) {
        int lx = std::min(x1, x2), ux = std::max(x1, x2), ly = std::min(y1, y2), uy = std::max(y1, y2);
        if (lx == ux && ly == uy) {
            putpix(s, static_cast<int16_t>(lx), static_cast<int16_t>(ly), static_cast<int16_t>(color));
            return;
        }
        lineaxis xa = axisstart(lx, ux), ya = axisstart(ly, uy);
        const __int128 xb = static_cast<__int128>(ux) << linefrac, yb = static_cast<__int128>(uy) << linefrac;
        while (xa.pos <= xb && ya.pos <= yb) {
            putpix(s, static_cast<int16_t>(axistrunc(xa)), static_cast<int16_t>(axistrunc(ya)),
                   static_cast<int16_t>(color));
            axisstep(xa);
            axisstep(ya);
        }
    };
    std::mt19937 rng(777);
    std::uniform_int_distribution<int> wide(-32768, 32767), near(-400, 400), coin(0, 3), colour(1, 255);
    auto corner = [&] { return coin(rng) ? near(rng) : wide(rng); };
    auto fast = newworld(), ref = newworld();
    linecache cache;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    for (int t = 0; t < 3000; t++) {
        // Change one, two or all four corner coordinates, as files that redraw
        // with a few numbers changed do.
        switch (coin(rng)) {
        case 0: x1 = corner(); break;
        case 1: y1 = corner(); y2 = corner(); break;
        default: x1 = corner(); y1 = corner(); x2 = corner(); y2 = corner(); break;
        }
        int c = colour(rng);
        drawline(fast->s, cache, static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2),
                 static_cast<int16_t>(y2), static_cast<int16_t>(c));
        plain(ref->s, x1, y1, x2, y2, c);
        ASSERT_EQ(std::memcmp(fast->s.pix, ref->s.pix, scrsize), 0)
            << "line " << t << ": " << x1 << "," << y1 << " " << x2 << "," << y2;
    }
}
