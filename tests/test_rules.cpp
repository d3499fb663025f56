// The rule strings: each form read into a program file that the loader runs, the
// forms checked against each other and against hand-written examples, the table
// written back, and what cannot be translated.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "core/machine.h"
#include "core/progfile.h"
#include "rules/golly.h"
#include "rules/notation.h"

namespace {

struct world {
    machine m;
    screen s;
};

std::unique_ptr<world> loadtext(const std::string& text)
{
    auto w = std::make_unique<world>();
    startup(w->m);
    clearscreen(w->s);
    loadresult r = loadprogram(text.data(), text.size(), w->m, w->s);
    EXPECT_TRUE(r.ok()) << r.line1 << r.line2 << text;
    return w;
}

std::string example(const std::string& name)
{
    std::ifstream f(std::string(EXAMPLES_DIR) + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::string program(const std::string& kind, const std::string& text, std::vector<int> colors = {},
                    start st = {})
{
    parsed p = parserule(kind, text);
    EXPECT_TRUE(p.ok()) << text << ": " << p.error << " at " << p.at;
    return programtext(p.r, st, colors.empty() ? defaultcolors() : colors, "", text);
}

void run(world& w, int steps)
{
    for (int i = 0; i < steps; i++)
        turingstep(w.m, w.s);
}

struct equivalent {
    const char* example;    // a hand-written program file of the same machine
    std::vector<int> colors;  // the colours it uses, symbol by symbol
    std::vector<std::pair<const char*, const char*>> forms;
};

TEST(Rules, EquivalentFormsDrawTheSameScreen)
{
    const equivalent cases[] = {
        {"langton.tm",
         {0, 1},
         {{"ant", "RL"}, {"ant", "rl"}, {"turmite", "{{{1,2,0},{0,8,0}}}"}, {"turmite", "Turmite_120080"}, {"ant", "LangtonsAnt_RL"}}},
        {"llrr.tm",
         {0, 44, 40, 36},
         {{"ant", "LLRR"}, {"ant", "llRr"}, {"turmite", "{{{1, 8, 0}, {2, 8, 0}, {3, 2, 0}, {0, 2, 0}}}"}, {"ant", "LangtonsAnt_LLRR"}, {"ant", "LangtonsAnt_llrr"}}},
        {"fibonacci.tm",
         {0, 14},
         {{"turmite", "{{{1,8,1},{1,8,1}},{{1,2,1},{0,1,0}}}"}, {"turmite", "Turmite_181181121010"}}},
    };
    for (const auto& c : cases) {
        auto want = loadtext(example(c.example));
        run(*want, 20000);
        for (auto [kind, text] : c.forms) {
            auto got = loadtext(program(kind, text, c.colors));
            run(*got, 20000);
            EXPECT_EQ(got->m, want->m) << c.example << " as " << kind << " " << text;
            EXPECT_EQ(std::memcmp(got->s.pix, want->s.pix, scrsize), 0) << c.example << " as " << kind << " " << text;
        }
    }
}

// Compass letters as posts write them, lower case, in the notation and in names.
TEST(Rules, LowerCaseCompassLettersAreTheSameTurmite)
{
    const std::pair<const char*, const char*> cases[] = {
        {"{{{1,'E',1},{0,'W',0}},{{1,'S',0},{0,'N',1}}}", "{{{1,'e',1},{0,w,0}},{{1,\"s\",0},{0,'n',1}}}"},
        {"AbsoluteTurmite_0N21S10E00S01W11N2", "AbsoluteTurmite_0n21s10e00S01w11n2"},
    };
    for (auto [upper, lower] : cases) {
        parsed a = parserule("turmite", upper), b = parserule("turmite", lower);
        ASSERT_TRUE(a.ok() && b.ok()) << a.error << " / " << b.error;
        EXPECT_EQ(pegg(a.r), pegg(b.r)) << lower;
    }
    EXPECT_NE(parserule("turmite", "{{{1,'x',1}}}").error.find("expected a compass letter"), std::string::npos);
}

// A search sets machines directly; they must be the ones the program files load.
TEST(Rules, SetRuleIsWhatTheProgramFileLoads)
{
    const start st{7, 190, 3};
    for (auto [kind, text] : {std::pair{"ant", "LRRRRRLLR"}, {"turmite", "{{{1,8,1},{1,8,1}},{{1,2,1},{0,1,0}}}"},
                              {"turmite", "AbsoluteTurmite_0N21S10E00S01W11N2"}}) {
        parsed p = parserule(kind, text);
        ASSERT_TRUE(p.ok()) << p.error;
        auto set = std::make_unique<world>();
        startup(set->m);
        setrule(p.r, st, defaultcolors(), set->m);
        EXPECT_EQ(set->m, loadtext(programtext(p.r, st, defaultcolors(), "", ""))->m) << text;
    }
}

// An absolute turmite moves by compass direction, whatever its heading: stepped here
// on a grid of symbols, against the machine of 4 S states it becomes.
TEST(Rules, AbsoluteTurmiteMatchesAHandStepper)
{
    struct move {
        int write, dir, next;  // dir 0 N, 1 E, 2 S, 3 W
    };
    const move table[3][2] = {{{0, 0, 2}, {1, 2, 1}}, {{0, 1, 0}, {0, 2, 0}}, {{1, 3, 1}, {1, 0, 2}}};
    const std::string notation = "{{{0,'N',2},{1,'S',1}},{{0,'E',0},{0,'S',0}},{{1,'W',1},{1,'N',2}}}";
    const std::vector<int> colors{0, 15};
    const start st{318, 1, 1};  // near a corner, so the walk wraps
    std::string prog = program("turmite", notation, colors, st);
    parsed byname = parsename("AbsoluteTurmite_0N21S10E00S01W11N2");
    ASSERT_TRUE(byname.ok()) << byname.error;
    EXPECT_EQ(programtext(byname.r, st, colors, "", notation), prog);

    auto w = loadtext(prog);
    std::vector<int> grid(scrsize, 0);
    int x = st.x, y = st.y, s = 0;
    for (int i = 1; i <= 400; i++) {
        const move& mv = table[s][grid[y * scrw + x]];
        grid[y * scrw + x] = mv.write;
        x = (x + headings[mv.dir][0] + scrw) % scrw;
        y = (y + headings[mv.dir][1] + scrh) % scrh;
        s = mv.next;
        turingstep(w->m, w->s);
        ASSERT_EQ(std::make_pair(w->m.x, w->m.y), std::make_pair(int16_t(x), int16_t(y))) << "step " << i;
        ASSERT_EQ(w->m.state, 4 * s + mv.dir) << "step " << i;
    }
    for (int i = 0; i < scrsize; i++)
        ASSERT_EQ(w->s.pix[i], colors[grid[i]]) << "pixel " << i % scrw << "," << i / scrw;
}

TEST(Rules, DescribeGivesTheFormsBack)
{
    for (const std::string& ant : std::vector<std::string>{"RL", "LLRR", "RLR", "NU", "LRRRRRLLR", std::string(32, 'R') + std::string(32, 'L')}) {
        auto w = loadtext(program("ant", ant));
        numbered n = tablerule(w->m);
        std::string why;
        EXPECT_EQ(antstring(n.r, &why), ant) << why;
        EXPECT_EQ(gollyname(n.r, &why), "LangtonsAnt_" + ant);
    }
    const std::string fib = "{{{1,8,1},{1,8,1}},{{1,2,1},{0,1,0}}}";
    numbered n = tablerule(loadtext(example("fibonacci.tm"))->m);
    EXPECT_EQ(pegg(n.r), fib);
    EXPECT_EQ(n.colors, (std::vector<int>{0, 14}));
    std::string why;
    EXPECT_EQ(antstring(n.r, &why), "");
    EXPECT_EQ(why, "it has 2 states");
    EXPECT_EQ(gollyname(n.r, &why), "Turmite_181181121010");
    // A name whose length fits two shapes (1 state of 2 colours, 2 states of 1) is
    // none: it could not be read back.
    parsed two = parseturmite("{{{0,2,0},{0,8,0}}}");
    ASSERT_TRUE(two.ok());
    EXPECT_EQ(gollyname(two.r, &why), "");
    EXPECT_EQ(why, "its name would fit more than one table");
    // Turns beyond 0..3 act modulo 4, so they are written as such.
    numbered odd = tablerule(loadtext("table 0 0 0 1 5 0 1 0 0 -1 endtable end")->m);
    EXPECT_EQ(pegg(odd.r), "{{{1,2,0},{0,8,0}}}");
}

TEST(Rules, WhatCannotBeReadSaysWhyAndWhere)
{
    struct bad {
        const char* kind;
        std::string text;
        const char* says;
        size_t at;
    };
    const bad cases[] = {
        {"turmite", "{{{1,0,0},{0,2,0}}}", "halts", 5},
        {"turmite", "{{{1,10,0},{0,2,0}}}", "splits", 5},
        {"turmite", "{{{1,'',0},{0,'N',0}}}", "halts", 5},
        {"turmite", "{{{1,'NS',0},{0,'N',0}}}", "splits", 5},
        {"turmite", "Turmite_1a0080", "splits", 9},
        {"ant", std::string(65, 'L'), "2 to 64 letters", 64},
        {"ant", "LLXR", "not a turn", 2},
        {"turmite", "{{{1,2,0},{0,8}}}", "expected ','", 14},
        {"turmite", "{{{1,2,0},{0,8,0}}", "expected '}'", 18},
        {"turmite", "{{{1,2,0},{0,8,0}}} x", "expected the end", 20},
        {"turmite", "{{{1,2,0}},{{0,8,0},{1,2,0}}}", "state 1 has 2 colours but state 0 has 1", 13},
        {"turmite", "{{{1,2,1},{0,8,0}}}", "state 1 is not one of the 1 states", 7},
        {"turmite", "{{{1,2,0},{0,'N',0}}}", "compass direction among turns", 13},
        {"turmite", "Turmite_12008", "ends inside", 13},
        {"turmite", "Turmite_010010", "more than one table", 0},
        {"turmite", "Turmite_12x080", "hex digit", 10},
    };
    for (const auto& c : cases) {
        parsed p = parserule(c.kind, c.text);
        EXPECT_NE(p.error.find(c.says), std::string::npos) << c.text << ": " << p.error;
        EXPECT_EQ(p.at, c.at) << c.text << ": " << p.error;
    }
    // An absolute turmite of S states needs 4 S: 16 fit, 17 do not.
    std::string abs = "{";
    for (int s = 0; s < 17; s++)
        abs += (s ? ",{" : "{") + std::string("{1,'N',0},{0,'E',0}}");
    parsed p = parseturmite(abs + "}");
    EXPECT_NE(p.error.find("at most 16 absolute states"), std::string::npos) << p.error;
}

// The machine's table is exported as it is; what the workbench cannot hold is said.
TEST(Rules, GollyExportRefusesWhatItCannotHold)
{
    struct bad {
        std::string prog;
        const char* says;
    };
    const bad cases[] = {
        {program("ant", std::string(52, 'L')), "52 x (1 + 4 x 1) = 260 cell states"},
        {"table 0 0 0 1 1 0 1 0 0 3 endtable pixel 5 5 7 end", "pixel (5, 5) has colour 7"},
        {"position -5 10 table 0 0 0 1 1 0 1 0 0 3 endtable end", "off the screen"},
    };
    gollyworld g;
    for (const auto& c : cases) {
        auto w = loadtext(c.prog);
        std::string err = gollyexport(w->m, w->s, 0, g);
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
    auto w = loadtext(program("ant", std::string(51, 'L')));
    EXPECT_EQ(gollyexport(w->m, w->s, 0, g), "");
    EXPECT_NE(g.rule.find("n_states:255\n"), std::string::npos);
}

}  // namespace
