// saveprogram: the text it writes loads back to the very machine and screen it was
// written from (all but the colour last read), on random and odd machines, random
// and painted screens, and examples after long runs; and a painted picture is
// written as few commands as it was drawn with.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "core/progfile.h"
#include "core/progsave.h"
#include "core/shapes.h"
#include "engine/world.h"
#include "fixture.h"
#include "run/savemoment.h"

namespace {

// The configuration saveprogram's text loads to, from the start-up values; "" or
// what went wrong.
std::string roundtrip(const machine& m, const screen& s)
{
    std::string text = saveprogram(m, s);
    auto back = newworld();
    loadresult r = load(*back, text);
    if (!r.ok())
        return "does not load: " + r.line1 + r.line2;
    machine want = m;
    want.input = 0;  // the step under way's scratch: never written, 0 after a load
    if (!(back->m == want))
        return "the machine differs";
    for (int i = 0; i < scrsize; i++)
        if (back->s.pix[i] != s.pix[i])
            return "pixel " + std::to_string(i % scrw) + "," + std::to_string(i / scrw) + " differs";
    return "";
}

int commands(const std::string& text)
{
    std::istringstream in(text);
    int n = 0;
    for (std::string line; std::getline(in, line);)
        n += line.rfind("  ", 0) != 0;  // table rows are indented
    return n;
}

std::string readfile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

TEST(Progsave, OddMachinesLoadBackExactly)
{
    // Values the loader stores as read and the machine can reach: off-screen and
    // 16-bit extreme positions, states outside the tables, rows of states 7..9
    // (which need a leading zero), entries beyond a turn or a colour.
    struct tcase {
        const char* what;
        int16_t x, y, dir, state;
        int st, colour;
        int16_t next, out, turn;
    } cases[] = {
        {"start-up values", 159, 99, 0, 0, 0, 0, 0, 0, 0},
        {"negative position", -5, -32768, 3, 1, 0, 1, 1, 1, 1},
        {"far position", 32767, 400, 1, 63, 63, 63, -1, -1, -1},
        {"state 7", 0, 0, 2, 7, 7, 0, 8, 2, 1},
        {"state 8", 319, 199, 1, 8, 8, 5, 9, 3, 3},
        {"state 9", 10, 10, 0, 9, 9, 63, 7, 255, 2},
        {"state outside the tables", 1, 2, 3, -300, 10, 20, 1000, 300, 32767},
        {"entries at 16-bit ends", 3, 4, 2, 32767, 6, 6, -32768, 32767, -32768},
    };
    for (const tcase& c : cases) {
        SCOPED_TRACE(c.what);
        auto w = newworld();
        w->m.x = c.x, w->m.y = c.y, w->m.dir = c.dir, w->m.state = c.state;
        w->m.nextstate[c.st][c.colour] = c.next;
        w->m.output[c.st][c.colour] = c.out;
        w->m.turn[c.st][c.colour] = c.turn;
        w->m.input = 17;
        EXPECT_EQ(roundtrip(w->m, w->s), "");
    }
}

TEST(Progsave, RandomMachinesAndScreensLoadBackExactly)
{
    std::mt19937 rng(23);
    auto w = newworld();
    for (int round = 0; round < 24; round++) {
        SCOPED_TRACE(round);
        startup(w->m);
        w->m.x = static_cast<int16_t>(rng());
        w->m.y = static_cast<int16_t>(rng());
        w->m.dir = static_cast<int16_t>(rng() % 4);
        w->m.state = static_cast<int16_t>(rng() % 70);
        // Some tables sparse, some full, entries of any 16-bit value.
        unsigned density = rng() % 4;
        for (int st = 0; st < nstates; st++)
            for (int c = 0; c < ncolors; c++)
                if (rng() % 4 < density) {
                    w->m.nextstate[st][c] = static_cast<int16_t>(rng());
                    w->m.output[st][c] = static_cast<int16_t>(rng());
                    w->m.turn[st][c] = static_cast<int16_t>(rng());
                }
        // Screens of every kind the compaction must get right: noise of all 256
        // colours, noise of two, and a background of one colour with blocks on it.
        int kind = round % 3;
        for (uint8_t& p : w->s.pix)
            p = kind == 0 ? static_cast<uint8_t>(rng()) : kind == 1 ? static_cast<uint8_t>(rng() % 2) : 200;
        if (kind == 2)
            for (int b = 0; b < 40; b++)
                drawblock(w->s, static_cast<int16_t>(rng() % 400), static_cast<int16_t>(rng() % 260),
                          static_cast<int16_t>(rng() % 400), static_cast<int16_t>(rng() % 260),
                          static_cast<int16_t>(rng() % 5));
        EXPECT_EQ(roundtrip(w->m, w->s), "");
    }
}

TEST(Progsave, ExamplesAfterLongRunsLoadBackAndRunOnAlike)
{
    // A saved moment carries the run on: the loaded copy, run on, stays the run.
    for (const char* name : {"langton.tm", "turmite-spiral.tm", "framed-ant.tm", "rainbow-eater.tm"}) {
        SCOPED_TRACE(name);
        auto w = newworld();
        ASSERT_TRUE(load(*w, readfile(std::string(EXAMPLES_DIR) + "/" + name)).ok());
        runsteps(w->e, w->m, w->s, 3'000'000);
        ASSERT_EQ(roundtrip(w->m, w->s), "");
        auto back = newworld();
        ASSERT_TRUE(load(*back, saveprogram(w->m, w->s)).ok());
        runsteps(w->e, w->m, w->s, 100'000);
        runsteps(back->e, back->m, back->s, 100'000);
        EXPECT_TRUE(same({w->m, w->s}, {back->m, back->s}));
    }
}

TEST(Progsave, PaintedPicturesStaySmall)
{
    // Blocks on a background come back as about as many commands as they were
    // drawn with, not a command per pixel or per row.
    auto w = newworld();
    drawblock(w->s, 0, 0, 319, 199, 9);     // a background that is not 0
    drawblock(w->s, 10, 10, 109, 89, 4);    // 100 x 80
    drawblock(w->s, 200, 150, 250, 199, 0); // of colour 0 on the background
    putpix(w->s, 300, 5, 14);
    std::string text = saveprogram(w->m, w->s);
    EXPECT_EQ(roundtrip(w->m, w->s), "");
    EXPECT_NE(text.find("block 0 0 319 199 9\n"), std::string::npos) << text;
    EXPECT_NE(text.find("pixel 300 5 14\n"), std::string::npos) << text;
    EXPECT_LE(commands(text), 3 + 1 + 4 + 1) << text;  // position, state, direction; 4 shapes; end

    // A clear screen and the start-up machine are the three settings and "end".
    auto blank = newworld();
    EXPECT_EQ(saveprogram(blank->m, blank->s), "position 159 99\nstate 0\ndirection north\nend\n");
}

}  // namespace

// The save key's file: named after the program and the step, never over another.
TEST(Savemoment, NamedAfterTheProgramAndStepNeverOverAnother)
{
    struct {
        const char* name;
        const char* stem;
    } names[] = {
        {"examples/langton.tm", "langton"}, {"/a/b.c/run", "run"}, {"LRRL", "LRRL"},
        {"{{{1,2,0},{0,8,0}}}", "___1_2_0___0_8_0___"}, {"-", "moment"}, {".tm", "_tm"}, {"", "moment"},
    };
    for (const auto& n : names)
        EXPECT_EQ(momentstem(n.name), n.stem) << n.name;

    char dir[] = "/tmp/veldrift-moment-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    ASSERT_EQ(chdir(dir), 0);
    auto w = newworld();
    ASSERT_TRUE(load(*w, "position 10 20 table 0 0 0 1 1 0 1 0 0 3 endtable end").ok());
    runsteps(w->e, w->m, w->s, 500);
    runstatus st;
    st.name = "some/where/ant.tm";
    st.steps = 500;
    EXPECT_EQ(savemoment(w->m, w->s, st), "saved as ant-500.tm");
    EXPECT_EQ(savemoment(w->m, w->s, st), "saved as ant-500-2.tm");
    std::string text = readfile("ant-500.tm");
    EXPECT_EQ(text, saveprogram(w->m, w->s));
    EXPECT_EQ(readfile("ant-500-2.tm"), text);
    unlink("ant-500.tm");
    unlink("ant-500-2.tm");
    ASSERT_EQ(chdir(cwd), 0);
    rmdir(dir);
}
