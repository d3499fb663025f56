// The Golly round trip: a world exported by veldrift-rule, run on in bgolly (Debian's
// golly package, no display), read back from the macrocell file bgolly writes and
// compared with veldrift-render after the same steps: every pixel, and the machine's
// place, heading and state. And the turmites of Golly's own rule folder, run there,
// against veldrift-rule's reading of their names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "proc.h"

namespace {

const std::string rulebin = RULE_BIN;
const std::string render = RENDER_BIN;
const std::string examples = EXAMPLES_DIR;

std::string findbgolly()
{
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    std::istringstream dirs(path);
    for (std::string d; std::getline(dirs, d, ':');) {
        std::string p = d + "/bgolly";
        if (access(p.c_str(), X_OK) == 0)
            return p;
    }
    return "";
}

// What bgolly left: the cell state of each pixel, from its macrocell file. Nodes are
// numbered from 1 in file order, 0 the empty node; "1 nw ne sw se" holds four cells.
// The root of level k covers columns -2^(k-1) .. 2^(k-1)-1 and rows one lower, as
// hashlife keeps y pointing up.
bool readmacrocell(const std::string& path, std::vector<int>& cells, std::string& why)
{
    std::istringstream in(slurp(path));
    struct node {
        int level;
        long kids[4];
    };
    std::vector<node> nodes{{0, {0, 0, 0, 0}}};
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '[' || line[0] == '#')
            continue;
        std::istringstream ls(line);
        node n;
        if (!(ls >> n.level >> n.kids[0] >> n.kids[1] >> n.kids[2] >> n.kids[3])) {
            why = "not a multi-state macrocell line: " + line;
            return false;
        }
        nodes.push_back(n);
    }
    if (nodes.size() < 2) {
        why = "no nodes";
        return false;
    }
    cells.assign(64000, 0);
    bool inside = true;
    auto walk = [&](auto& self, long i, long x, long y) -> void {
        if (i == 0)
            return;
        const node& n = nodes[static_cast<size_t>(i)];
        long half = 1L << (n.level - 1);
        for (int q = 0; q < 4; q++) {
            long qx = x + (q & 1) * half, qy = y + (q >> 1) * half;
            if (n.level > 1) {
                self(self, n.kids[q], qx, qy);
            } else if (n.kids[q]) {
                long sx = qx + 160, sy = qy + 100;
                if (sx < 0 || sx >= 320 || sy < 0 || sy >= 200)
                    inside = false;
                else
                    cells[static_cast<size_t>(sy * 320 + sx)] = static_cast<int>(n.kids[q]);
            }
        }
    };
    long size = 1L << nodes.back().level;
    walk(walk, static_cast<long>(nodes.size() - 1), -size / 2, -size / 2 + 1);
    if (!inside)
        why = "a live cell outside the 320 x 200 torus";
    return inside;
}

// The numbers after head on its line: "#C veldrift colours: 0 15 states: 0" and the
// like, from the pattern.
std::vector<int> listafter(const std::string& text, const std::string& head)
{
    std::vector<int> v;
    size_t at = text.find(head);
    if (at == std::string::npos)
        return v;
    std::istringstream ls(text.substr(at + head.size(), text.find('\n', at) - at - head.size()));
    for (int n; ls >> n;)
        v.push_back(n);
    return v;
}

// veldrift-rule golly: the rule's name it prints, the files in dir.
std::string exportat(const std::string& prog, uint64_t steps, const std::string& dir)
{
    result r = runprog(rulebin, {"golly", prog, "--steps", std::to_string(steps), "-o", dir}, nullptr);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out.substr(0, r.out.find('\n'));
}

// The pattern run on in bgolly to generation gen under the rules in ruledir, against
// veldrift-render's screen and machine after gen steps of prog: every pixel, and the
// one machine's place, heading and state.
void rungolly(const std::string& bgolly, const std::string& ruledir, const std::string& pattern,
              const std::string& prog, uint64_t gen)
{
    const std::string text = slurp(pattern);
    std::vector<int> colors = listafter(text, "#C veldrift colours:");
    std::vector<int> states = listafter(text, " states:");
    ASSERT_FALSE(colors.empty() || states.empty()) << text.substr(0, 200);
    std::string mc = tempname("after.mc");
    result r = runprog(bgolly, {"-q", "-q", "-a", "RuleLoader", "-s", ruledir + "/", "-m", std::to_string(gen), "-o", mc,
                                pattern},
                       nullptr);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::vector<int> cells;
    std::string why;
    ASSERT_TRUE(readmacrocell(mc, cells, why)) << why;
    unlink(mc.c_str());

    std::string raw = tempname("raw");
    r = runprog(render, {"--steps", std::to_string(gen), "--raw", raw, "--state", prog}, nullptr);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string want = slurp(raw);
    unlink(raw.c_str());
    ASSERT_EQ(want.size(), 64000u);

    const int nc = static_cast<int>(colors.size()), ns = static_cast<int>(states.size());
    int machines = 0;
    std::string state;
    for (int i = 0; i < 64000; i++) {
        int v = cells[static_cast<size_t>(i)], c = v;
        if (v >= nc) {
            ASSERT_LT(v, nc * (1 + 4 * ns)) << "pixel " << i;
            machines++;
            int k = (v - nc) / 4;
            c = k / ns;
            state = "x=" + std::to_string(i % 320) + " y=" + std::to_string(i / 320) +
                    " dir=" + std::to_string((v - nc) % 4) + " state=" + std::to_string(states[static_cast<size_t>(k % ns)]) +
                    " steps=" + std::to_string(gen) + "\n";
        }
        ASSERT_EQ(colors[static_cast<size_t>(c)], static_cast<uint8_t>(want[static_cast<size_t>(i)]))
            << prog << ": pixel " << i % 320 << "," << i / 320;
    }
    EXPECT_EQ(machines, 1) << prog;
    EXPECT_EQ(state, r.out) << prog;
}

struct roundtrip {
    std::string prog;
    int steps, more;
};

TEST(Golly, RoundTripStepsAsVeldriftDoes)
{
    std::string bgolly = findbgolly();
    if (bgolly.empty())
        GTEST_SKIP() << "bgolly is not installed (Debian's golly package; scripts/setup test installs it)";
    // A two-state turmite on a picture that touches all four edges, starting by one,
    // so the walk and the picture cross the torus's seams.
    std::string pic = tempname("picture.tm"), prog = tempname("framed.tm");
    std::ofstream(pic) << "block 0 0 319 1 15 block 0 198 319 199 15 block 0 0 1 199 15 "
                          "line 0 0 199 199 15 block 300 20 319 60 15 end\n";
    result r = runprog(rulebin, {"turmite", "{{{1,8,1},{1,8,1}},{{1,2,1},{0,1,0}}}", "--picture", pic, "--start",
                                 "2,3,west", "-o", prog},
                       nullptr);
    ASSERT_EQ(r.status, 0) << r.err;
    const roundtrip cases[] = {
        {examples + "/langton.tm", 11000, 2000},
        {examples + "/llrr.tm", 5000, 3000},
        // Nine colours, 45 cell states: the pattern's two-letter words (pA ...).
        {examples + "/lrrrrrllr.tm", 4000, 2000},
        {prog, 3000, 3000},
    };
    for (const auto& t : cases) {
        std::string dir = tempname("golly");
        std::string name = exportat(t.prog, static_cast<uint64_t>(t.steps), dir);
        rungolly(bgolly, dir, dir + "/" + name + ".rle", t.prog, static_cast<uint64_t>(t.steps + t.more));
        std::filesystem::remove_all(dir);
    }
    unlink(pic.c_str());
    unlink(prog.c_str());
}

// One table, one rule file: exports of one program at any step and from any path
// write the same name and the same bytes, so the pattern of a late export runs under
// the rule of an early one, as Golly users keep one folder of rules. Tables that
// differ get other names.
TEST(Golly, ExportsOfOneTableShareOneRuleFile)
{
    struct exported {
        std::string name, rule;
    };
    auto exportof = [](const std::string& prog, uint64_t steps) {
        std::string dir = tempname("golly");
        exported e{exportat(prog, steps, dir), ""};
        e.rule = slurp(dir + "/" + e.name + ".rule");
        std::filesystem::remove_all(dir);
        return e;
    };
    // fibonacci.tm's states were numbered from the export step's state: 0 and 5 gave
    // one rule body, 1, 2 and 7 another.
    for (const char* example : {"fibonacci.tm", "snowflake.tm", "llrr.tm", "dos-turmite.tm"}) {
        const std::string prog = examples + "/" + example, copy = tempname("elsewhere.tm");
        std::filesystem::copy_file(prog, copy);
        const exported first = exportof(prog, 0);
        EXPECT_FALSE(first.rule.empty()) << example;
        for (uint64_t steps : {1, 2, 5, 7, 10000}) {
            for (const std::string& p : {prog, copy}) {
                exported e = exportof(p, steps);
                EXPECT_EQ(e.name, first.name) << example << " at " << steps;
                EXPECT_TRUE(e.rule == first.rule) << example << " at " << steps << " from " << p;
            }
        }
        unlink(copy.c_str());
    }
    const std::map<std::string, std::string> names{
        {"fibonacci.tm", "Turmite_181181121010"}, {"llrr.tm", "LangtonsAnt_LLRR"}, {"langton.tm", "LangtonsAnt_RL"}};
    for (const auto& [example, name] : names)
        EXPECT_EQ(exportof(examples + "/" + example, 100).name, name);

    std::string bgolly = findbgolly();
    if (bgolly.empty())
        GTEST_SKIP() << "bgolly is not installed (Debian's golly package; scripts/setup test installs it)";
    std::string early = tempname("early"), late = tempname("late");
    const std::string prog = examples + "/snowflake.tm";
    const std::string name = exportat(prog, 10000, early);
    ASSERT_EQ(exportat(prog, 30000, late), name);
    std::filesystem::remove(late + "/" + name + ".rule");
    rungolly(bgolly, early, late + "/" + name + ".rle", prog, 31000);
    std::filesystem::remove_all(early);
    std::filesystem::remove_all(late);
}

// Golly's own rule folder has turmites made by its generators from the same
// notations: one turmite cell of the unbounded plane, run by those rules, must draw
// what veldrift-rule's program file draws (each has two colours, so cell 2 is the
// turmite on colour 0 in state 0, heading north).
TEST(Golly, ItsOwnTurmiteRulesDrawTheSame)
{
    const std::string rules = "/usr/share/golly/Rules/";
    std::string bgolly = findbgolly();
    if (bgolly.empty() || access((rules + "Turmite_181181121010.rule").c_str(), R_OK) != 0)
        GTEST_SKIP() << "bgolly and its rule folder are not installed (Debian's golly package; scripts/setup test "
                        "installs it)";
    const int steps = 3000;
    for (const char* name : {"Turmite_181181121010", "Turmite_121181121020", "AbsoluteTurmite_0N21S10E00S01W11N2",
                             "AbsoluteTurmite_1N10S11S30N21W01N11S20E1"}) {
        std::string prog = tempname("own.tm"), start = tempname("own.rle"), mc = tempname("own.mc");
        result r = runprog(rulebin, {"turmite", name, "--colors", "0,1", "-o", prog}, nullptr);
        ASSERT_EQ(r.status, 0) << r.err;
        std::ofstream(start) << "#CXRLE Pos=0,0\nx = 1, y = 1, rule = " << name << "\nB!\n";
        r = runprog(bgolly, {"-q", "-q", "-a", "RuleLoader", "-s", rules, "-m", std::to_string(steps), "-o", mc, start},
                    nullptr);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        std::vector<int> cells;
        std::string why;
        ASSERT_TRUE(readmacrocell(mc, cells, why)) << name << ": " << why;
        std::string raw = tempname("raw");
        r = runprog(render, {"--steps", std::to_string(steps), "--raw", raw, "--state", prog}, nullptr);
        ASSERT_EQ(r.status, 0) << r.err;
        std::string want = slurp(raw);
        ASSERT_EQ(want.size(), 64000u);
        std::string place;
        for (int i = 0; i < 64000; i++) {
            if (cells[static_cast<size_t>(i)] >= 2)
                place += "x=" + std::to_string(i % 320) + " y=" + std::to_string(i / 320) + " ";
            else
                ASSERT_EQ(cells[static_cast<size_t>(i)], want[static_cast<size_t>(i)])
                    << name << ": pixel " << i % 320 << "," << i / 320;
        }
        EXPECT_EQ(place + "dir=", r.out.substr(0, r.out.find("dir=") + 4)) << name;
        for (const std::string& f : {prog, start, mc, raw})
            unlink(f.c_str());
    }
}

// What veldrift-render shows of a program after steps: the machine's line, without
// its count of steps, and the screen's bytes.
struct shown {
    std::string machine, screen;
};
shown showof(const std::string& prog, uint64_t steps)
{
    std::string raw = tempname("raw");
    result r = runprog(render, {"--steps", std::to_string(steps), "--raw", raw, "--state", prog}, nullptr);
    EXPECT_EQ(r.status, 0) << r.err;
    shown s{r.out.substr(0, r.out.find(" steps=")), slurp(raw)};
    unlink(raw.c_str());
    return s;
}

// The machines' lines (only their places when heading is false), and the screens,
// pixel by pixel.
void expectsame(const shown& got, const shown& want, const std::string& what, bool heading = true)
{
    const char* upto = heading ? "\n" : " dir=";
    EXPECT_EQ(got.machine.substr(0, got.machine.find(upto)), want.machine.substr(0, want.machine.find(upto))) << what;
    ASSERT_EQ(got.screen.size(), 64000u) << what;
    ASSERT_EQ(want.screen.size(), 64000u) << what;
    int differ = 0, first = -1;
    for (int i = 0; i < 64000; i++)
        if (got.screen[static_cast<size_t>(i)] != want.screen[static_cast<size_t>(i)] && differ++ == 0)
            first = i;
    EXPECT_EQ(differ, 0) << what << ": first at " << first % 320 << "," << first / 320;
}

std::string importof(const std::string& pattern, result* said = nullptr)
{
    std::string prog = tempname("imported.tm");
    result r = runprog(rulebin, {"import", pattern, "-o", prog}, nullptr);
    if (said)
        *said = r;
    else
        EXPECT_EQ(r.status, 0) << pattern << ": " << r.err;
    return prog;
}

// Golly's own turmite patterns, imported, run as bgolly runs them under Golly's own
// rules on the same 320 x 200 torus: what bgolly left, imported in turn, is what
// veldrift-render draws of the first import after as many steps. Those that no
// machine runs are refused with the reason.
TEST(Golly, ItsOwnPatternsImportedRunAsThere)
{
    const std::string patterns = "/usr/share/golly/Patterns/Turmites/", rules = "/usr/share/golly/Rules/";
    std::string bgolly = findbgolly();
    if (bgolly.empty() || access((patterns + "FibonacciSpiral.rle").c_str(), R_OK) != 0)
        GTEST_SKIP() << "bgolly and its patterns are not installed (Debian's golly package; scripts/setup test "
                        "installs it)";
    const std::map<std::string, std::string> refused{
        {"Extinction.rle", "is a sum of turns: the turmite splits"},
        {"TriangularAnt_period92.rle", "TriTurmite_120010 is not one of Golly's square-grid turmites"},
        {"TriangularLangtonsAnt.rle", "TriTurmite_120010 is not one of Golly's square-grid turmites"},
    };
    int imported = 0;
    for (const auto& entry : std::filesystem::directory_iterator(patterns)) {
        const std::string file = entry.path().filename().string(), path = entry.path().string();
        result said;
        const std::string prog = importof(path, &said);
        if (auto it = refused.find(file); it != refused.end()) {
            EXPECT_EQ(said.status, 2) << file;
            EXPECT_NE(said.err.find(it->second), std::string::npos) << file << ": " << said.err;
            continue;
        }
        ASSERT_EQ(said.status, 0) << file << ": " << said.err;
        imported++;
        // The same pattern on the torus: its rule line with the grid's suffix.
        std::string text = slurp(path), torus = tempname("torus.rle"), mc = tempname("there.mc");
        size_t rule = text.find("rule = ");
        ASSERT_NE(rule, std::string::npos) << file;
        text.insert(text.find('\n', rule), ":T320,200");
        std::ofstream(torus) << text;
        const int steps = 6000;
        result r = runprog(bgolly, {"-q", "-q", "-a", "RuleLoader", "-s", rules, "-m", std::to_string(steps), "-o", mc,
                                    torus},
                           nullptr);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        // An absolute turmite's cell holds no heading: the machine comes back facing
        // north, in its state for north.
        const std::string back = importof(mc);
        expectsame(showof(back, 0), showof(prog, steps), file,
                   file != "AlienCounter.rle" && file != "Highway2074575.rle" && file != "Perfectionist.rle");
        for (const std::string& f : {prog, torus, mc, back})
            unlink(f.c_str());
    }
    EXPECT_EQ(imported, 7);
}

// Our exports come back: the pattern as written, and the macrocell file bgolly writes
// after running it on, read with the rule file beside it, give the world that
// veldrift-render draws at that step.
TEST(Golly, ExportsComeBack)
{
    std::string bgolly = findbgolly();
    if (bgolly.empty())
        GTEST_SKIP() << "bgolly is not installed (Debian's golly package; scripts/setup test installs it)";
    for (const char* example : {"langton.tm", "llrr.tm", "snowflake.tm", "rainbow-eater.tm"}) {
        const std::string prog = examples + "/" + example, dir = tempname("golly");
        const std::string name = exportat(prog, 2000, dir);
        const std::string again = importof(dir + "/" + name + ".rle");
        expectsame(showof(again, 0), showof(prog, 2000), example);
        const std::string mc = dir + "/after.mc";
        result r = runprog(bgolly, {"-q", "-q", "-a", "RuleLoader", "-s", dir + "/", "-m", "3500", "-o", mc,
                                    dir + "/" + name + ".rle"},
                           nullptr);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const std::string back = importof(mc);
        expectsame(showof(back, 0), showof(prog, 3500), example);
        unlink(again.c_str());
        unlink(back.c_str());
        std::filesystem::remove_all(dir);
    }
}

// Our rule under Golly's own name is Golly's rule: Golly's own pattern runs under it
// (copied under a name of its own, so that bgolly cannot take Golly's file instead) to
// the very cells it runs to under Golly's.
TEST(Golly, OurRuleUnderGollysNameIsGollys)
{
    const std::string patterns = "/usr/share/golly/Patterns/Turmites/", rules = "/usr/share/golly/Rules/";
    std::string bgolly = findbgolly();
    if (bgolly.empty() || access((patterns + "FibonacciSpiral.rle").c_str(), R_OK) != 0)
        GTEST_SKIP() << "bgolly and its patterns are not installed (Debian's golly package; scripts/setup test "
                        "installs it)";
    for (auto [example, pattern] : {std::pair{"fibonacci.tm", "FibonacciSpiral.rle"}, {"llrr.tm", "LangtonsAnt_LLRR.rle"}}) {
        const std::string dir = tempname("golly");
        const std::string name = exportat(examples + "/" + example, 0, dir);
        std::string text = slurp(patterns + pattern);
        const size_t at = text.find("rule = " + name + "\n");
        ASSERT_NE(at, std::string::npos) << name << " is not the rule of " << pattern;
        auto runwith = [&](const std::string& ruledir, const std::string& rulename) {
            std::string torus = text, mc = tempname("there.mc"), rle = tempname("torus.rle");
            torus.replace(at, 8 + name.size(), "rule = " + rulename + ":T320,200\n");
            std::ofstream(rle) << torus;
            result r = runprog(bgolly, {"-q", "-q", "-a", "RuleLoader", "-s", ruledir + "/", "-m", "5000", "-o", mc, rle},
                               nullptr);
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            std::string cells = slurp(mc);
            unlink(mc.c_str());
            unlink(rle.c_str());
            return cells.substr(cells.find("\n#G"));  // past the lines naming the rule
        };
        std::string ours = slurp(dir + "/" + name + ".rule");
        ours.replace(0, ours.find('\n'), "@RULE Ours");
        std::ofstream(dir + "/Ours.rule") << ours;
        EXPECT_EQ(runwith(dir, "Ours"), runwith(rules, name)) << example;
        std::filesystem::remove_all(dir);
    }
}

}  // namespace
