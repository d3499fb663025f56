// veldrift-rule as a user runs it: what it writes, what it says and how it ends.
#include <gtest/gtest.h>

#include <filesystem>

#include "proc.h"

namespace {

// Each test runs the rule program as a separate process and checks its exit status and what it
// prints. The first feeds it bad command lines and files from a table of cases. The second writes
// a program file and hands that same file back to be described. The last exports one machine at
// two step counts and compares the files left on disk. Input and output files use temporary names,
// which the tests remove at their end.
const std::string rulebin = RULE_BIN;
const std::string examples = EXAMPLES_DIR;

TEST(RuleCli, StatusesAndMessages)
{
    std::string dir = tempname("golly"), odd = tempname("odd.tm"), two = tempname("two.rle");
    // The unnamed stream is closed at the end of the statement, so the file is complete before any
    // process reads it. The table uses colours 0 and 1 only, which makes the pixel of colour 7 the
    // one thing golly must refuse.
    std::ofstream(odd) << "table 0 0 0 1 1 0 1 0 0 3 endtable pixel 5 5 7 end";
    std::ofstream(two) << "x = 3, y = 1, rule = ../../LangtonsAnt\nC.D!\n";
    struct want {
        std::vector<std::string> args;
        // 1 when a file is missing or is not a pattern at all, 2 when the options, the rule or a
        // readable file's contents are refused.
        int status;
        std::string err;  // standard error, or the start of it
    };
    // In the first row the offending 0 has index 5, reported as character 6; the caret line has 7
    // spaces, 2 of indent and 5 to reach it.
    const want cases[] = {
        {{"turmite", "{{{1,0,0},{0,2,0}}}"}, 2, "veldrift-rule: bad turmite: turn 0 halts the turmite, which this machine cannot do, at character 6\n  {{{1,0,0},{0,2,0}}}\n       ^\n"},
        {{"ant", "LLRRQ"}, 2, "veldrift-rule: bad ant: not a turn"},
        {{"ant", "rl", "--colors", "0,15"}, 0, ""},
        {{"ant", "RL", "--colors", "0,15,15"}, 2, "veldrift-rule: --colors: the rule has 2 colours, but 3 are given\n"},
        {{"ant", "LLRR", "--colors", "0,44,40,36,300"}, 2, "veldrift-rule: --colors: 300 is not a palette colour (0..255)\n"},
        {{"ant", "RL", "--colors", "0"}, 2, "veldrift-rule: --colors: the rule has 2 colours, but 1 is given\n"},
        {{"ant", "RLR", "--colors", "0,15,15"}, 2, "veldrift-rule: --colors: 15 stands for two symbols\n"},
        {{"ant", "RL", "--colors", "1,15"}, 2, "veldrift-rule: --colors: the first colour"},
        {{"ant", "RL", "--colors", "0,64"}, 2, "veldrift-rule: --colors: 64 has no column"},
        {{"ant", "RL", "--start", "320,0,north"}, 2, "veldrift-rule: --start: expected X,Y,HEADING"},
        {{"ant", "RL", "--picture", "/nonexistent.tm"}, 1, "veldrift-rule: file not found:  /nonexistent.tm\n"},
        {{"describe", "/nonexistent.tm"}, 1, "veldrift-rule: file not found:  /nonexistent.tm\n"},
        {{"golly", odd, "-o", dir}, 2, "veldrift-rule: " + odd + ": pixel (5, 5) has colour 7, which the table does not use\n"},
        {{"golly", examples + "/langton.tm"}, 2, "--output is required"},
        {{}, 2, "A subcommand is required"},
        {{"import", "/nonexistent.rle"}, 1, "veldrift-rule: /nonexistent.rle: No such file or directory\n"},
        {{"import", odd}, 1, "veldrift-rule: " + odd + ": not a pattern that veldrift-rule reads: the header line"},
        {{"import", two, "-o", two}, 2, "veldrift-rule: --output: would overwrite " + two + "\n"},
        // A rule's name that is a path names no file beside the pattern.
        {{"import", two}, 2, "veldrift-rule: " + two + ": rule ../../LangtonsAnt is not one of Golly's square-grid turmites (LangtonsAnt_, Turmite_, AbsoluteTurmite_), and no NAME.rule"},
    };
    for (const auto& c : cases) {
        result r = runprog(rulebin, c.args, nullptr);
        EXPECT_EQ(r.status, c.status) << c.args.size() << " " << r.err;
        // Only the first c.err.size() characters count, so a row may stop before wording it does
        // not pin. An empty err matches anything, leaving the status as that row's check.
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
    }
    EXPECT_FALSE(std::filesystem::exists(dir)) << "a refused export leaves nothing";
    unlink(odd.c_str());
    unlink(two.c_str());
}

TEST(RuleCli, WritesWhatItSays)
{
    std::string pic = tempname("pic.tm"), out = tempname("out.tm");
    // The picture file has a position and table of its own; only its pixel, block and line may
    // reach the output, after the new rule's table.
    std::ofstream(pic) << "position 1 1 table 0 0 0 1 1 endtable pixel 1 2 3 block 0 0 5 5 15 line 0 0 9 9 15 end";
    result r = runprog(rulebin, {"ant", "LangtonsAnt_RLR", "--colors", "0,15,4", "--start", "10,20,W", "--picture",
                                 pic, "-o", out},
                       nullptr);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // Each symbol writes the next colour and the last wraps: 0 writes 15, 15 writes 4, 4 writes 0.
    // R is turn 1 and L is turn 3.
    EXPECT_EQ(slurp(out),
              "position 10 20\nstate 0\ndirection west\ntable\n  0 0 0 15 1\n  0 15 0 4 3\n  0 4 0 0 1\nendtable\n"
              "pixel 1 2 3\nblock 0 0 5 5 15\nline 0 0 9 9 15\nend\n\nrule: ant LangtonsAnt_RLR\n");
    // Reads back the file just written, so this part depends on the run above.
    r = runprog(rulebin, {"describe", out}, nullptr);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "turmite: {{{1,2,0},{2,8,0},{0,2,0}}}\nant: RLR\ngolly: LangtonsAnt_RLR\ncolours: 0 15 4\nstates: 0\n"
              "numbered: in the order the machine meets them from its start, symbol i is colour i of the list\n"
              "start: 10,20,west in state 0\n");
    unlink(pic.c_str());
    unlink(out.c_str());
}

}  // namespace

namespace {

// golly goes through a cycle at once: diamond.tm after 10^12 steps is the world at
// the step of its cycle that 10^12 falls on (mu 67,296, lambda 16), only the
// generation said differs.
TEST(RuleCli, GollyJumpsThroughACycle)
{
    const std::string far = tempname("gollyfar"), near = tempname("gollynear");
    // n must not be below 67296, as the subtraction is unsigned. Here the remainder is 0, so same
    // is 67296, the cycle's first step.
    const uint64_t n = 1000000000000, same = 67296 + (n - 67296) % 16;
    // The far count as people write it, the near one in digits.
    for (auto [dir, steps] : {std::pair{far, std::string("1e12")}, {near, std::to_string(same)}}) {
        result r = runprog(rulebin, {"golly", examples + "/diamond.tm", "--steps", steps, "-o", dir},
                           nullptr);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "Turmite_111021180120\n");
    }
    const std::string name = "/Turmite_111021180120";
    EXPECT_EQ(slurp(far + name + ".rule"), slurp(near + name + ".rule"));
    // Drops the first line, which carries the generation and so must differ between the two runs.
    auto body = [](const std::string& rle) { return rle.substr(rle.find('\n')); };
    const std::string a = slurp(far + name + ".rle"), b = slurp(near + name + ".rle");
    // The count given as 1e12 has to come out in plain digits.
    EXPECT_EQ(a.substr(0, a.find('\n')), "#CXRLE Pos=-160,-100 Gen=1000000000000");
    EXPECT_EQ(body(a), body(b));
    std::filesystem::remove_all(far);
    std::filesystem::remove_all(near);
}

}  // namespace
