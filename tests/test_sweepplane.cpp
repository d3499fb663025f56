// veldrift-sweep --world plane as a user runs it: its lines against veldrift-render
// --world plane on the same program files, a rule that outgrows its memory, and a
// plane sweep kept apart from a torus sweep.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "proc.h"

namespace {

const std::string sweepbin = SWEEP_BIN, renderbin = RENDER_BIN, examples = EXAMPLES_DIR;

// Gives the first capture group of the first match, or "" where nothing matches, so comparing the
// result with "" tells whether a field is there at all.
std::string member(const std::string& line, const std::string& re)
{
    std::smatch m;
    return std::regex_search(line, m, std::regex(re)) ? m[1].str() : "";
}

TEST(SweepPlane, LinesSayWhatTheRendererSays)
{
    // One program must be found to settle into a highway within 300000 steps and the other must
    // not, so both forms of the line are compared.
    struct {
        const char* file;
        const char* outcome;
    } cases[] = {{"/langton.tm", "highway"}, {"/diamond.tm", "running"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = examples + c.file;
        result s = runprog(sweepbin, {"--world", "plane", "--steps", "300000", file}, nullptr);
        ASSERT_EQ(s.status, 0) << s.err;
        result r = runprog(renderbin, {"--world", "plane", "--steps", "300000", "--state", file}, nullptr);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string& l = s.out;
        EXPECT_EQ(member(l, "\"outcome\":\"([a-z]+)\""), c.outcome);
        EXPECT_EQ(l.find("\"wrap\""), std::string::npos) << "the plane does not wrap";
        EXPECT_NE(l.find("\"world\":\"plane\""), std::string::npos);
        // The renderer's colors=1:N,2:M is the line's {"1":N,"2":M}.
        std::string colors = member(l, "\"colors\":\\{([^}]*)\\}");
        colors = std::regex_replace(colors, std::regex("\"([0-9]+)\":"), "$1:");
        EXPECT_EQ(member(r.out, "colors=([0-9:,]+)"), colors);
        // The group opens after "start": and keeps the later keys, as in
        // 50,"period":8,"dx":-1,"dy":2. Turning those keys into commas gives 50,8,-1,2, and the
        // renderer's 50+8,-1,2 becomes the same once its plus is a comma. A line with no highway
        // object gives "", and then the renderer may print no numbers after highway= either.
        const std::string hw = member(l, "\"highway\":\\{\"start\":([0-9]+,\"period\":[0-9]+,\"dx\":-?[0-9]+,\"dy\":-?[0-9]+)");
        const std::string said = member(r.out, "highway=([0-9+,-]+)");
        EXPECT_EQ(std::regex_replace(hw, std::regex(",\"period\":|,\"dx\":|,\"dy\":"), ","),
                  std::regex_replace(said, std::regex("\\+"), ","));
        // Only the presence of four signed integers is checked; cells left of or above the origin
        // make them negative.
        EXPECT_NE(member(l, "\"bbox\":\\[(-?[0-9]+,-?[0-9]+,-?[0-9]+,-?[0-9]+)\\]"), "");
    }
}

TEST(SweepPlane, ACycleAndARuleThatOutgrowsItsMemory)
{
    // Round a 2 x 2 block for ever; and a spiral that grows ring by ring.
    const std::string in = "{{{1,2,0},{0,2,0}}}\n";
    result r = runprog(sweepbin, {"--world", "plane", "--steps", "100000"}, &in);
    ASSERT_EQ(r.status, 0) << r.err;
    // The mu and lambda stand outside the group, so "cycle" comes back only if they are exactly 0
    // and 8: four steps set the block's cells to 1 and four more clear them.
    EXPECT_EQ(member(r.out, "\"outcome\":\"([a-z]+)\",\"mu\":0,\"lambda\":8"), "cycle") << r.out;
    // 100000 is 12500 whole cycles of 8, so the run stops on a blank plane and colors is empty,
    // while bbox still spans the 2 x 2 cells visited.
    EXPECT_NE(r.out.find("\"steps\":100000,\"highway\":null,\"bbox\":[160,100,161,101],\"colors\":{}"),
              std::string::npos)
        << r.out;

    r = runprog(sweepbin, {"--world", "plane", "--memory", "1", "--steps", "100000000", examples + "/stripe-spiral.tm"},
                nullptr);
    // Outgrowing the memory is a result reported in the line, not a failure of the program, so the
    // exit status stays 0.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(member(r.out, "\"outcome\":\"([a-z]+)\""), "outgrew");
    EXPECT_NE(member(r.out, "\"error\":\"(the pattern outgrew 1 MiB at step [0-9]+)\""), "") << r.out;
}

TEST(SweepPlane, APlaneSweepIsNotATorusSweep)
{
    const std::string out = tempname("lines.jsonl");
    const std::string in = "RL\nLR\n";
    ASSERT_EQ(runprog(sweepbin, {"--steps", "2000", "-o", out}, &in).status, 0);
    // Programs and step count match the first sweep, which leaves the world as the one difference
    // that can make the resume be refused.
    result r = runprog(sweepbin, {"--world", "plane", "--steps", "2000", "--resume", out}, &in);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("is of another sweep"), std::string::npos) << r.err;
    unlink(out.c_str());

    struct {
        std::vector<std::string> args;
        std::string says;
    } refused[] = {
        {{"--memory", "5"}, "--memory requires --world plane"},
        {{"--world", "plane", "--raw", "/tmp"}, "--raw: writes the 320 x 200 screen"},
        {{"--world", "plane", "--sheet", "x.png"}, "--sheet: draws the 320 x 200 screens"},
        {{"--world", "sphere"}, "--world"},
    };
    // Each entry is matched as a substring of stderr, so the rest of a message may change freely.
    for (const auto& c : refused) {
        result e = runprog(sweepbin, c.args, &in);
        EXPECT_EQ(e.status, 2) << c.says;
        EXPECT_NE(e.err.find(c.says), std::string::npos) << e.err;
    }
}

}  // namespace
