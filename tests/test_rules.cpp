// The rule strings: each form read into a program file that the loader runs, the
// forms checked against each other and against hand-written examples, the table
// written back, and what cannot be translated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>

#include "core/machine.h"
#include "core/palette.h"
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

namespace {

// The world a program file loads, then steps; the machine's variables that a program
// file sets (all but the colour read in the last step) and the screen.
void expectsameworld(const world& got, const world& want, const std::string& what)
{
    EXPECT_EQ(got.m.x, want.m.x) << what;
    EXPECT_EQ(got.m.y, want.m.y) << what;
    EXPECT_EQ(got.m.dir, want.m.dir) << what;
    EXPECT_EQ(got.m.state, want.m.state) << what;
    EXPECT_EQ(std::memcmp(got.m.turn, want.m.turn, sizeof want.m.turn), 0) << what;
    EXPECT_EQ(std::memcmp(got.m.output, want.m.output, sizeof want.m.output), 0) << what;
    EXPECT_EQ(std::memcmp(got.m.nextstate, want.m.nextstate, sizeof want.m.nextstate), 0) << what;
    EXPECT_EQ(std::memcmp(got.s.pix, want.s.pix, scrsize), 0) << what;
}

std::string roundtrip(const world& w, uint64_t steps, std::string& err)
{
    gollyworld g;
    err = gollyexport(w.m, w.s, steps, g);
    if (!err.empty())
        return "";
    gollypattern p;
    err = readgollypattern(g.pattern, p);
    std::string prog;
    if (err.empty())
        err = gollyimport(p, g.rule, "from golly", prog);
    return prog;
}

// import(export(x)) is x: random tables in random palette colours on random pictures,
// run a random number of steps, and tables of odd numbers (states 3 and 5, colours
// 0, 9 and 20, starting in state 5; colour 200 and state 100, which no row holds).
TEST(Rules, GollyImportGivesBackTheExport)
{
    std::mt19937 rng(24);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    std::vector<std::string> progs{
        "position 3 197 state 5 direction east table 3 0 5 9 1 3 9 3 0 3 3 20 5 0 2 5 0 3 20 1 5 9 5 20 0 "
        "5 20 3 9 3 endtable block 0 190 9 199 9 line 300 0 319 199 20 end",
        // A colour written past the tables' columns, a state entered past their rows.
        "state 40 table 40 0 100 200 1 0 0 40 0 3 endtable end"};
    for (int k = 0; k < 40; k++) {
        rule r;
        r.states = 1 + pick(4);
        r.colors = 2 + pick(4);
        for (int s = 0; s < r.states; s++)
            for (int c = 0; c < r.colors; c++)
                r.act[s][c] = {static_cast<int16_t>(pick(r.colors)), static_cast<int16_t>(pick(4)),
                               static_cast<int16_t>(pick(r.states))};
        std::vector<int> colors{0};
        while (static_cast<int>(colors.size()) < r.colors) {
            int c = 1 + pick(63);
            if (std::find(colors.begin(), colors.end(), c) == colors.end())
                colors.push_back(c);
        }
        std::string picture;
        for (int b = pick(4); b > 0; b--)
            picture += "block " + std::to_string(pick(320)) + " " + std::to_string(pick(200)) + " " +
                       std::to_string(pick(320)) + " " + std::to_string(pick(200)) + " " +
                       std::to_string(colors[static_cast<size_t>(pick(r.colors))]) + "\n";
        const start st{static_cast<int16_t>(pick(320)), static_cast<int16_t>(pick(200)), static_cast<int16_t>(pick(4))};
        progs.push_back(programtext(r, st, colors, picture, ""));
    }
    for (size_t k = 0; k < progs.size(); k++) {
        auto w = loadtext(progs[k]);
        const uint64_t steps = k % 3 == 0 ? 0 : rng() % 5000;
        for (uint64_t i = 0; i < steps; i++)
            turingstep(w->m, w->s);
        std::string err;
        std::string prog = roundtrip(*w, steps, err);
        ASSERT_EQ(err, "") << progs[k];
        expectsameworld(*loadtext(prog), *w, progs[k] + " after " + std::to_string(steps) + " steps:\n" + prog);
    }
}

// What cannot become one machine on the screen is refused, and says why.
TEST(Rules, GollyImportRefusesWhatNoMachineRuns)
{
    struct bad {
        std::string pattern, ruletext;
        const char* says;
    };
    const std::string ant = "x = 3, y = 1, rule = LangtonsAnt_RL\n";
    const bad cases[] = {
        {"x = 1, y = 1, rule = TriTurmite_120010\nB!\n", "", "TriTurmite_120010 is not one of Golly's square-grid"},
        {"x = 1, y = 1, rule = Life\nA!\n", "@RULE Life\n@TABLE\n", "Life.rule is no turmite rule"},
        {"x = 1, y = 1, rule = Turmite_1202822111121111812a0281282\nC!\n", "", "turn 10 is a sum of turns"},
        {"x = 1, y = 1, rule = AbsoluteTurmite_0NS21S10E00S01W11N2\nC!\n", "", "the turmite splits"},
        {ant + "A2.!\n", "", "no turmite"},
        {ant + "CAD!\n", "", "2 turmites"},
        {ant + "AK!\n", "", "cell state 11 at (0, 0) is not one of the rule's 10"},
        {"x = 321, y = 1, rule = LangtonsAnt_RL\nC319.A!\n", "", "321 x 1 cells, larger than the 320 x 200 screen"},
        {"x = 1, y = 201, rule = LangtonsAnt_RL\nC200$A!\n", "", "1 x 201 cells, larger"},
        {"x = 1, y = 1, rule = LangtonsAnt_RL:T100,100\nC!\n", "", "on the grid T100,100"},
        {"[M2] (golly 3.3)\n#R Life\n.*$\n", "", "two-state macrocell"},
        {"x = 1, y = 1, rule = LangtonsAnt_RL\nC", "", "no end"},
        {"#CXRLE Pos=1\nx = 1, y = 1, rule = LangtonsAnt_RL\nC!", "", "Pos="},
        {"x = 1, y = 1, rule = LangtonsAnt_RL\n99999999999999999999C!", "", "too large"},
        {"x = 1, y = 1, rule = LangtonsAnt_RL\n400C!", "", "more cells than the 320 x 200 screen"},
    };
    for (const auto& c : cases) {
        gollypattern p;
        std::string err = readgollypattern(c.pattern, p), prog;
        if (err.empty())
            err = gollyimport(p, c.ruletext, "", prog);
        EXPECT_NE(err.find(c.says), std::string::npos) << c.pattern << "\n" << err;
    }
}

// A pattern of the plane sits where the 320 x 200 torus of the workbench has it; one
// outside that window is moved in whole, centred, and one without a Pos is centred on
// (0, 0) as the workbench centres it on a bounded grid.
TEST(Rules, GollyImportPlacesThePatternAsTheTorusHasIt)
{
    struct place {
        std::string pattern;
        int x, y;     // the machine's pixel
        int px, py;  // a colour-1 pixel
    };
    const place cases[] = {
        {"#CXRLE Pos=-160,-100\nx = 2, y = 1, rule = LangtonsAnt_RL\nAC!\n", 1, 0, 0, 0},
        {"#CXRLE Pos=150,90\nx = 2, y = 2, rule = LangtonsAnt_RL\nA$.F!\n", 311, 191, 310, 190},
        {"#CXRLE Pos=1000,-5000\nx = 4, y = 2, rule = LangtonsAnt_RL\nA$3.C!\n", 161, 100, 158, 99},
        {"x = 3, y = 3, rule = LangtonsAnt_RL\nA$$2.C!\n", 161, 101, 159, 99},
        {"#CXRLE Pos=159,99\nx = 2, y = 2, rule = LangtonsAnt_RL:T320,200\nC!\n", 319, 199, -1, -1},
    };
    for (const auto& c : cases) {
        gollypattern p;
        std::string prog;
        ASSERT_EQ(readgollypattern(c.pattern, p), "") << c.pattern;
        ASSERT_EQ(gollyimport(p, "", "", prog), "") << c.pattern;
        auto w = loadtext(prog);
        EXPECT_EQ(w->m.x, c.x) << c.pattern;
        EXPECT_EQ(w->m.y, c.y) << c.pattern;
        if (c.px >= 0) {
            EXPECT_EQ(w->s.pix[c.py * scrw + c.px], defaultcolors()[1]) << c.pattern << prog;
        }
    }
}

}  // namespace

namespace {

// The export's colours are the program's palette colours; each machine cell is told
// apart from the bare colour and from the other states by its colour, and from the
// other headings by its icon, at every size.
TEST(Rules, GollyExportShowsTheMachineByStateAndHeading)
{
    auto w = loadtext(programtext(parseturmite("{{{1,8,1},{1,8,1}},{{1,2,1},{0,1,0}}}").r, start{}, {0, 44}, "", ""));
    gollyworld g;
    ASSERT_EQ(gollyexport(w->m, w->s, 0, g), "");
    const int nc = 2, ns = 2, cells = nc * (1 + 4 * ns);
    std::map<int, std::string> colour;
    std::istringstream in(g.rule.substr(g.rule.find("@COLORS\n") + 8));
    for (std::string line; std::getline(in, line) && !line.empty();)
        colour[std::stoi(line)] = line.substr(line.find(' ') + 1);
    ASSERT_EQ(static_cast<int>(colour.size()), cells);
    auto rgb = [](int c) {
        std::string t = std::to_string(vgapalette[c][0]);
        for (int k : {1, 2})
            (t += ' ') += std::to_string(vgapalette[c][k]);
        return t;
    };
    EXPECT_EQ(colour[0], rgb(0));
    EXPECT_EQ(colour[1], rgb(44));
    auto cell = [&](int c, int s, int d) { return nc + 4 * (ns * c + s) + d; };
    for (int c = 0; c < nc; c++)
        for (int s = 0; s < ns; s++) {
            EXPECT_NE(colour[cell(c, s, 0)], colour[c]);
            EXPECT_NE(colour[cell(c, s, 0)], colour[cell(c, 1 - s, 0)]);
            for (int d = 1; d < 4; d++)
                EXPECT_EQ(colour[cell(c, s, d)], colour[cell(c, s, 0)]);
        }

    // Each size's icons, in order from cell state 1; those of one machine cell in its
    // four headings all differ.
    for (int n : {31, 15, 7}) {
        // Appended a piece at a time: g++ 12 warns wrongly (-Wrestrict) on " " + a number.
        std::string head = "\"";
        head.append(std::to_string(n)).append(" ").append(std::to_string(n * (cells - 1))).append(" ");
        size_t at = g.rule.find(head);
        ASSERT_NE(at, std::string::npos) << n;
        std::vector<std::string> icon(static_cast<size_t>(cells));
        for (int v = 1; v < cells; v++) {
            at = g.rule.find("/* icon for state " + std::to_string(v) + " */\n", at);
            ASSERT_NE(at, std::string::npos) << n << " " << v;
            at = g.rule.find('\n', at) + 1;
            for (int row = 0; row < n; row++) {
                size_t end = g.rule.find('\n', at);
                icon[static_cast<size_t>(v)] += g.rule.substr(at, end - at);
                at = end + 1;
            }
        }
        for (int d = 0; d < 4; d++)
            for (int e = 0; e < d; e++)
                EXPECT_NE(icon[static_cast<size_t>(cell(1, 1, d))], icon[static_cast<size_t>(cell(1, 1, e))]) << n;
        EXPECT_NE(icon[1], icon[static_cast<size_t>(cell(1, 0, 0))]) << n;
    }
}

}  // namespace
