#include <gtest/gtest.h>

#include <cstring>

#include "fixture.h"

// The start-up values, written out: north (0, -1), east (1, 0), south (0, 1), west
// (-1, 0); (159, 99), heading north, state 0, nothing read yet, every rule the
// all-0 rule. Set over a machine that held other values, so none can be left over.
TEST(Machine, StartupValues)
{
    machine m;
    std::memset(&m, 0x5a, sizeof m);
    startup(m);
    EXPECT_EQ(m.x, 159);
    EXPECT_EQ(m.y, 99);
    EXPECT_EQ(m.dir, 0);
    EXPECT_EQ(m.state, 0);
    EXPECT_EQ(m.input, 0);
    const machine want{.inc = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}},
                       .x = 159, .y = 99, .dir = 0, .state = 0, .input = 0,
                       .turn = {}, .output = {}, .nextstate = {}};
    EXPECT_TRUE(m == want) << "the heading table or a rule differs";
}

// One step under an all-0 rule (no turn) from a position and heading.
TEST(Machine, MoveWrapsAndKeepsOddPositions)
{
    struct {
        int16_t x, y, dir, nx, ny, touched_col, touched_row;
    } cases[] = {
        {0, 50, 3, 319, 50, 0, 50},        // off the left edge
        {319, 50, 1, 0, 50, 319, 50},      // off the right edge
        {10, 0, 0, 10, 199, 10, 0},        // off the top
        {10, 199, 2, 10, 0, 10, 199},      // off the bottom
        {500, 20, 1, 181, 20, 180, 20},    // beyond the screen: back in range on the first move
        {-5, 20, 0, -5, 19, 315, 20},      // negative column stays negative moving north
        {-5, 20, 3, -6, 20, 315, 20},      // and moving west
        {32767, 5, 1, -128, 5, 127, 5},    // the 16-bit sum wraps before the remainder
        {0, -1, 2, 0, 0, 0, 199},          // -1 + 1 = 0
        {5, -201, 0, 5, -2, 5, 199},       // only exactly -1 becomes 199
    };
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " dir " << c.dir);
        auto w = newworld();
        w->m.x = c.x;
        w->m.y = c.y;
        w->m.dir = c.dir;
        w->s.pix[c.touched_row * scrw + c.touched_col] = 9;  // all-0 rule writes 0 here
        turingstep(w->m, w->s);
        EXPECT_EQ(w->m.x, c.nx);
        EXPECT_EQ(w->m.y, c.ny);
        EXPECT_EQ(w->m.input, 9);
        EXPECT_EQ(w->s.pix[c.touched_row * scrw + c.touched_col], 0);
    }
}

TEST(Machine, HeadingFoldsIntoRange)
{
    struct {
        int16_t dir, turn, want;
    } cases[] = {
        {0, 1, 1}, {3, 1, 0}, {0, 5, 1}, {0, -1, 3}, {1, -6, 3}, {2, 32767, 1}, {0, -32768, 0}, {3, 2, 1},
    };
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message() << c.dir << " + " << c.turn);
        auto w = newworld();
        w->m.dir = c.dir;
        w->m.turn[0][0] = c.turn;
        turingstep(w->m, w->s);
        EXPECT_EQ(w->m.dir, c.want);
    }
}

TEST(Machine, OutputKeepsLowEightBits)
{
    struct {
        int16_t out;
        uint8_t want;
    } cases[] = {{256, 0}, {300, 44}, {-1, 255}, {63, 63}};
    for (auto c : cases) {
        auto w = newworld();
        w->m.output[0][0] = c.out;
        turingstep(w->m, w->s);
        EXPECT_EQ(w->s.pix[99 * scrw + 159], c.want);
    }
}

TEST(Machine, RuleOfTheStateInForceWhenTheStepBegins)
{
    auto w = newworld();
    w->m.nextstate[0][0] = 1;
    w->m.output[0][0] = 5;
    w->m.turn[0][0] = 1;
    w->m.output[1][0] = 7;  // must not be used in this step
    w->m.turn[1][0] = 2;
    turingstep(w->m, w->s);
    EXPECT_EQ(w->s.pix[99 * scrw + 159], 5);
    EXPECT_EQ(w->m.dir, 1);
    EXPECT_EQ(w->m.state, 1);
    EXPECT_EQ(w->m.x, 160);
    turingstep(w->m, w->s);
    EXPECT_EQ(w->s.pix[99 * scrw + 160], 7);
    EXPECT_EQ(w->m.dir, 3);
}

TEST(Machine, PairsOutsideTheTablesUseTheAllZeroRule)
{
    struct {
        int16_t state;
        uint8_t colour;
    } cases[] = {{64, 0}, {-1, 0}, {32767, 0}, {0, 64}, {0, 255}};
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " colour " << int(c.colour));
        auto w = newworld();
        for (auto& row : w->m.output)
            for (auto& v : row)
                v = 9;
        w->m.state = c.state;
        w->m.dir = 1;
        w->s.pix[99 * scrw + 159] = c.colour;
        turingstep(w->m, w->s);
        EXPECT_EQ(w->s.pix[99 * scrw + 159], 0);
        EXPECT_EQ(w->m.state, 0);
        EXPECT_EQ(w->m.dir, 1);
        EXPECT_EQ(w->m.input, c.colour);
    }
}

TEST(Machine, NoTablesWipesTheColumn)
{
    auto w = newworld();
    for (int r = 0; r < scrh; r++)
        w->s.pix[r * scrw + 159] = 3;
    runsteps(w->e, w->m, w->s, 200);
    EXPECT_EQ(painted(*w), 0);
    EXPECT_EQ(w->m.x, 159);
    EXPECT_EQ(w->m.y, 99);
}

TEST(Machine, LangtonsAntMatchesAPlainModel)
{
    auto w = newworld();
    ASSERT_TRUE(load(*w, "table 0 0 0 1 1 0 1 0 0 3 endtable end").ok());
    runsteps(w->e, w->m, w->s, 12000);

    // The ant written out by hand: right on 0, left on 1, flip, move. Rows grow
    // downwards, so north is -1. 12,000 steps stay far from the edges.
    static uint8_t grid[scrh][scrw];
    int x = 159, y = 99, d = 0;
    const int dx[4] = {0, 1, 0, -1}, dy[4] = {-1, 0, 1, 0};
    for (int i = 0; i < 12000; i++) {
        d = (d + (grid[y][x] ? 3 : 1)) % 4;
        grid[y][x] ^= 1;
        x += dx[d];
        y += dy[d];
    }
    EXPECT_EQ(std::memcmp(grid, w->s.pix, sizeof grid), 0);
    EXPECT_EQ(w->m.x, x);
    EXPECT_EQ(w->m.y, y);
    EXPECT_EQ(w->m.dir, d);
}
