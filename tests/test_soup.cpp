// Random starting pictures: the seeded stream, the recipe as written, and the soup
// painted, its pixels counted against the recipe and pinned for a seed, so that a
// change of platform, compiler or library that would change a soup shows here.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/machine.h"
#include "core/soup.h"

namespace {

// A three-colour ant: 0 -> 9 -> 40 -> 0.
machine threecolors(int16_t x, int16_t y)
{
    machine m;
    startup(m);
    m.x = x;
    m.y = y;
    m.output[0][0] = 9;
    m.turn[0][0] = 1;
    m.output[0][9] = 40;
    m.turn[0][9] = 3;
    m.output[0][40] = 0;
    m.turn[0][40] = 1;
    return m;
}

souprecipe recipe(const char* text)
{
    souprecipe s;
    EXPECT_EQ(readsoup(text, s), "") << text;
    return s;
}

}  // namespace

// The published first outputs of splitmix64 for seed 1234567.
TEST(Soup, SplitmixIsTheReferenceStream)
{
    splitmix r{1234567};
    for (uint64_t v : {6457827717110365317u, 3203168211198807973u, 9817491932198370423u, 4593380528125082431u,
                       16408922859458223821u})
        EXPECT_EQ(r.next(), v);
    // Bounded draws stay below their bound, one of them 2^63 + 1, where half the
    // raw draws must be turned down.
    splitmix b{7};
    std::set<uint64_t> seen;
    for (int i = 0; i < 1000; i++) {
        seen.insert(b.below(3));
        EXPECT_LT(b.below((uint64_t(1) << 63) + 1), (uint64_t(1) << 63) + 1);
        EXPECT_EQ(b.below(1), 0u);
    }
    EXPECT_EQ(seen, (std::set<uint64_t>{0, 1, 2}));
}

TEST(Soup, SpecAsWritten)
{
    struct {
        const char* text;
        uint64_t seed, share, of;
        int w, h;
        uint32_t count;
    } good[] = {
        {"7:0.5:64x40", 7, 5, 10, 64, 40, 1280},
        {"0:0:1x1", 0, 0, 1, 1, 1, 0},
        {"18446744073709551615:1:320x200", 18446744073709551615u, 1, 1, 320, 200, 64000},
        {"3:.25:4X4", 3, 25, 100, 4, 4, 4},
        {"3:1.000:2x2", 3, 1000, 1000, 2, 2, 4},
        {"3:0.5:3x1", 3, 5, 10, 3, 1, 2},           // 1.5 rounds up
        {"3:0.333:3x1", 3, 333, 1000, 3, 1, 1},     // 0.999 rounds to 1
        {"3:0.000000000000000001:320x200", 3, 1, 1000000000000000000u, 320, 200, 0},
    };
    for (const auto& g : good) {
        SCOPED_TRACE(g.text);
        souprecipe s = recipe(g.text);
        EXPECT_EQ(s.seed, g.seed);
        EXPECT_EQ(s.share, g.share);
        EXPECT_EQ(s.of, g.of);
        EXPECT_EQ(s.w, g.w);
        EXPECT_EQ(s.h, g.h);
        EXPECT_EQ(soupcount(s), g.count);
    }
    struct {
        const char* text;
        const char* why;
    } bad[] = {
        {"7:0.5", "expected SEED:DENSITY:WIDTHxHEIGHT"},
        {"7:0.5:4x4:1", "expected SEED:DENSITY:WIDTHxHEIGHT"},
        {"-1:0.5:4x4", "the seed"},
        {"x:0.5:4x4", "the seed"},
        {":0.5:4x4", "the seed"},
        {"18446744073709551616:0.5:4x4", "the seed"},
        {"7:1.5:4x4", "the density"},
        {"7:1.01:4x4", "the density"},
        {"7:-0.5:4x4", "the density"},
        {"7:.:4x4", "the density"},
        {"7:0,5:4x4", "the density"},
        {"7:1e-1:4x4", "the density"},
        {"7:0.5:0x4", "the size"},
        {"7:0.5:321x4", "the size"},
        {"7:0.5:4x201", "the size"},
        {"7:0.5:4", "the size"},
        {"7:0.5:4x", "the size"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.text);
        souprecipe s;
        s.seed = 99;
        std::string why = readsoup(b.text, s);
        EXPECT_EQ(why.rfind(b.why, 0), 0u) << why;
        EXPECT_EQ(s.seed, 99u) << "a refused recipe leaves the old one";
    }
}

// The soup covers its rectangle, centred on the machine and wrapped, with exactly
// the count of pixels not 0, all of the rule's colours, and leaves the rest alone.
TEST(Soup, PaintsItsRectangleExactly)
{
    struct {
        const char* recipe;
        int16_t x, y;
        int left, top;  // the rectangle's corner, unwrapped
    } cases[] = {
        {"1:0.5:10x6", 160, 100, 155, 97},
        {"2:0.9:10x6", 1, 1, -4, -2},           // over the top-left corner
        {"3:0.25:9x5", 319, 199, 315, 197},     // over the bottom-right corner
        {"4:1:320x200", 10, 20, -150, -80},    // the whole screen
        {"5:0:7x7", 100, 50, 97, 47},
        {"6:0.5:4x4", -5, 32767, -7, 165},      // off the screen: around the pixel it touches
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recipe);
        const souprecipe sp = recipe(c.recipe);
        const machine m = threecolors(c.x, c.y);
        screen s;
        std::fill(std::begin(s.pix), std::end(s.pix), uint8_t(7));
        paintsoup(sp, m, s);
        uint32_t inside = 0, coloured = 0, per[256] = {};
        for (int row = 0; row < scrh; row++)
            for (int col = 0; col < scrw; col++) {
                const uint8_t p = s.pix[row * scrw + col];
                const bool in = foldrem(col - c.left, scrw) < sp.w && foldrem(row - c.top, scrh) < sp.h;
                if (!in) {
                    ASSERT_EQ(p, 7) << "outside at " << col << "," << row;
                    continue;
                }
                inside++;
                ASSERT_TRUE(p == 0 || p == 9 || p == 40) << int(p) << " at " << col << "," << row;
                coloured += p != 0;
                per[p]++;
            }
        EXPECT_EQ(inside, uint32_t(sp.w * sp.h));
        EXPECT_EQ(coloured, soupcount(sp));
        if (coloured == 64000) {  // each colour about as often as the other
            EXPECT_NEAR(double(per[9]) / coloured, 0.5, 0.01);
            EXPECT_NEAR(double(per[40]) / coloured, 0.5, 0.01);
        }
    }
    // A rule of colour 0 alone clears the rectangle.
    machine blank;
    startup(blank);
    screen s;
    std::fill(std::begin(s.pix), std::end(s.pix), uint8_t(7));
    paintsoup(recipe("1:1:3x3"), blank, s);
    EXPECT_EQ(std::count(std::begin(s.pix), std::end(s.pix), 0), 9);
}

// One soup pinned pixel by pixel: the same on every platform for its seed, and
// another seed another picture.
TEST(Soup, ASeedGivesOnePicture)
{
    const machine m = threecolors(160, 100);
    souppixel px[16];
    ASSERT_EQ(souppixels(recipe("1:0.5:4x3"), m, px), 6u);
    std::vector<std::pair<int, int>> got;
    for (int i = 0; i < 6; i++)
        got.emplace_back(px[i].at, px[i].color);
    // (offset, colour): row 100 column 160 first, in the order they are drawn
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{
                       {32160, 40}, {32481, 9}, {31838, 40}, {32480, 40}, {31840, 40}, {32161, 40}}));
    souppixel other[16];
    ASSERT_EQ(souppixels(recipe("2:0.5:4x3"), m, other), 6u);
    bool same = true;
    for (int i = 0; i < 6; i++)
        same = same && px[i].at == other[i].at && px[i].color == other[i].color;
    EXPECT_FALSE(same);
}
