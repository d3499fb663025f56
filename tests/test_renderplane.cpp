// veldrift-render --world plane as a user runs it: the state line, the PNG of the
// touched box or of a view (decoded and compared with the plane engine's own cells),
// the cap on memory, and the options it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "core/machine.h"
#include "core/progfile.h"
#include "engine/plane.h"
#include "engine/planecells.h"
#include "pngread.h"
#include "proc.h"

namespace {

const std::string render = RENDER_BIN;
const std::string examples = EXAMPLES_DIR;

// The plane after n steps of the program, stepped plainly.
std::unique_ptr<plane> stepped(const std::string& text, uint64_t n)
{
    auto m = std::make_unique<machine>();
    auto s = std::make_unique<screen>();
    startup(*m);
    clearscreen(*s);
    EXPECT_TRUE(loadprogram(text.data(), text.size(), *m, *s).ok());
    auto p = std::make_unique<plane>();
    placeplane(*p, *m, *s);
    EXPECT_TRUE(stepplane(*p, n).ok());
    return p;
}

// The cells x..x+w-1, y..y+h-1, row after row.
std::string cells(const plane& p, int64_t x, int64_t y, uint64_t w, uint64_t h)
{
    std::string out;
    for (uint64_t j = 0; j < h; j++)
        for (uint64_t i = 0; i < w; i++)
            out += static_cast<char>(planecolor(p, x + int64_t(i), y + int64_t(j)));
    return out;
}

TEST(RenderPlane, LangtonsAntToStep10To18AtOnce)
{
    result r = runprog(render, {"--world", "plane", "--steps", "1000000000000000000", "--state", examples + "/langton.tm"},
                       nullptr);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "x=-19230769230768896 y=19230769230769132 dir=0 state=0 steps=1000000000000000000 "
              "colors=1:115384615384614952 highway=9977+104,-2,2\n");
}

TEST(RenderPlane, ACycleIsNamedAndJumpedThrough)
{
    // Right on both colours, swapping them: it circles a 2 x 2 block for ever, 8 steps
    // a round; 2^64 - 1 is 7 steps into one.
    tempfile circler("table 0 0 0 1 1 0 1 0 0 1 endtable end");
    result r = runprog(render, {"--world", "plane", "--steps", "18446744073709551615", "--state", circler.path}, nullptr);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "x=159 y=100 dir=3 state=0 steps=18446744073709551615 colors=1:1 cycle=0+8\n");
}

TEST(RenderPlane, TheTorusIsTheDefault)
{
    for (const char* file : {"/langton.tm", "/diamond.tm"}) {
        result a = runprog(render, {"--steps", "30000", "--state", examples + file}, nullptr);
        result b = runprog(render, {"--world", "torus", "--steps", "30000", "--state", examples + file}, nullptr);
        EXPECT_EQ(a.status, 0);
        EXPECT_EQ(a.out, b.out) << file;
    }
}

TEST(RenderPlane, PngShowsTheTouchedBoxOrTheView)
{
    const std::string text = slurp(examples + "/langton.tm");
    // Before the highway's first look, and far along it, jumped.
    for (uint64_t n : {15000, 100000}) {
        auto p = stepped(text, n);
        const planebox t = touchedbox(*p);
        struct {
            const char* what;
            std::vector<std::string> extra;
            int64_t x, y;
            uint64_t w, h;
        } cases[] = {
            {"the touched box", {}, t.x0, t.y0, t.width(), t.height()},
            {"a view over the screen's edge", {"--view", "-40,150,400,90"}, -40, 150, 400, 90},
            // Cut around the machine, as near the middle as the box allows.
            {"a limit", {"--png-limit", "50"}, std::clamp(p->x - 25, t.x0, t.x1 - 49), std::clamp(p->y - 25, t.y0, t.y1 - 49),
             50, 50},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " at step " + std::to_string(n));
            std::string png = tempname("plane.png");
            std::vector<std::string> args = {"--world", "plane", "--steps", std::to_string(n), "--png", png};
            args.insert(args.end(), c.extra.begin(), c.extra.end());
            args.push_back(examples + "/langton.tm");
            result r = runprog(render, args, nullptr);
            ASSERT_EQ(r.status, 0) << r.err;
            picture pic = readpng(png);
            unlink(png.c_str());
            ASSERT_EQ(pic.error, "");
            EXPECT_EQ(pic.w, c.w);
            EXPECT_EQ(pic.h, c.h);
            EXPECT_TRUE(pic.pix == cells(*p, c.x, c.y, c.w, c.h)) << "the cells differ from the plane's";
        }
    }
}

TEST(RenderPlane, MemoryCapAndRefusals)
{
    // A spiral that grows ring by ring: no highway, no cycle, more cells every ring.
    const std::string spiral = examples + "/stripe-spiral.tm";
    result r = runprog(render, {"--world", "plane", "--memory", "1", "--steps", "100000000", "--state", spiral}, nullptr);
    EXPECT_EQ(r.status, 1);
    const std::string text = slurp(spiral);
    auto m = std::make_unique<machine>();
    auto s = std::make_unique<screen>();
    startup(*m);
    clearscreen(*s);
    ASSERT_TRUE(loadprogram(text.data(), text.size(), *m, *s).ok());
    plane p;
    placeplane(p, *m, *s, uint64_t(1) << 20);
    const planerun alone = stepplane(p, 100000000);
    ASSERT_NE(alone.err.find("the pattern outgrew 1 MiB at step "), std::string::npos) << alone.err;
    EXPECT_EQ(r.err, "veldrift-render: " + spiral + ": " + alone.err + "\n");
    EXPECT_EQ(r.out, "");

    const std::string ant = examples + "/langton.tm";
    struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"--view", "0,0,5,5", ant}, "--view requires --world plane"},
        {{"--memory", "5", ant}, "--memory requires --world plane"},
        {{"--world", "disc", ant}, "--world"},
        {{"--world", "plane", "--raw", "x.raw", ant}, "--raw: writes the 320 x 200 screen"},
        {{"--world", "plane", "--gif", "x.gif", "--every", "5", ant}, "--gif: writes the 320 x 200 screen"},
        {{"--world", "plane", "--view", "0,0,0,5", ant}, "--view: expected X,Y,W,H"},
        {{"--world", "plane", "--view", "0,0,5", ant}, "--view: expected X,Y,W,H"},
        {{"--world", "plane", "--view", "a,0,5,5", ant}, "--view: expected X,Y,W,H"},
        {{"--world", "plane", "--memory", "0", ant}, "--memory"},
    };
    for (const auto& c : cases) {
        result e = runprog(render, c.args, nullptr);
        EXPECT_EQ(e.status, 2) << c.says;
        EXPECT_NE(e.err.find(c.says), std::string::npos) << e.err;
    }
}

}  // namespace
