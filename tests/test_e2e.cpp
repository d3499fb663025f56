#include <gtest/gtest.h>

#include "proc.h"

namespace {

const std::string veldrift = VELDRIFT_BIN;
const std::string examples = EXAMPLES_DIR;

const std::string usage =
    "VELDRIFT version 1.0   by the VELDRIFT developers\n"
    "Usage: \n"
    "\n"
    "   veldrift programfile\n\n"
    "Where 'programfile' is a text file containing the turing\n"
    "machine initialization program.\n";

std::string banner(const std::string& steps)
{
    return "VELDRIFT  version 1.0    by the VELDRIFT developers\n" + steps + "\n";
}

}  // namespace

TEST(Veldrift, CommandLineAndFileErrors)
{
    tempfile bad("position 1 2 bogus");
    tempfile dir("direction up end");
    tempfile table("table 7 0 0 0 0 endtable end");
    tempfile noend("state 1");
    std::string keys = "\033";
    struct {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string out;
    } cases[] = {
        {"no argument", {}, 2, usage},
        {"two arguments", {"a", "b"}, 2, usage},
        {"missing file", {"/nonexistent/x.tm"}, 1, "file not found:  /nonexistent/x.tm\n"},
        {"a directory", {"/tmp"}, 1, "file not found:  /tmp\n"},
        {"a name with an escape", {"no\033[2Jfile"}, 1, "file not found:  no\\x1b[2Jfile\n"},
        {"bad command", {bad.path}, 1, "Turing machine initialization program error!\nbad command: bogus\n"},
        {"bad direction", {dir.path}, 1, "Turing machine initialization program error:\nbad direction command: direction up\n"},
        {"bad table", {table.path}, 1, "Turing machine initialization program error:\nCheck 'table' command(s) for proper syntax.\n"},
        {"no end", {noend.path}, 1, "Turing machine initialization program error!\nbad command: \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        result r = runprog(veldrift, c.args, &keys);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
    }
}

TEST(Veldrift, KeysOnStandardInput)
{
    const std::string ant = examples + "/langton.tm";
    struct {
        const char* what;
        std::string keys;
        std::string steps;
    } cases[] = {
        {"Esc before the first step", "\033", "0 steps"},
        {"a paused run of exactly three steps", "pxyzp\033", "3 steps"},
        {"one step", "p.p\033", "1 step"},
        {"Esc ends a pause, a second Esc ends the run", "p\033\033", "0 steps"},
        {"Down arrow pauses, then steps and resumes", std::string("\0Px\0P\033", 6), "2 steps"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        result r = runprog(veldrift, {ant}, &c.keys);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, banner(c.steps));
    }
}

// Without an Esc the run ends only by a signal: in text mode, no banner, 128 + the
// signal. While it runs it keeps stepping (it uses the processor); paused, it waits.
TEST(Veldrift, RunsOnUntilASignalWhenInputEnds)
{
    const std::string ant = examples + "/langton.tm";
    std::string none, pause = "p";
    struct {
        const char* what;
        const std::string* keys;
        bool holdinput;  // standard input stays open, with no more keys
        int sig, status;
        bool running;
    } cases[] = {
        {"input ends at once, SIGTERM", &none, false, SIGTERM, 143, true},
        {"input ends at once, SIGINT", &none, false, SIGINT, 130, true},
        {"input ends while paused, SIGINT", &pause, false, SIGINT, 130, false},
        {"input ends while paused, SIGTERM", &pause, false, SIGTERM, 143, false},
        {"no standard input at all, SIGINT", nullptr, false, SIGINT, 130, true},
        {"input open but silent, SIGINT", &none, true, SIGINT, 130, true},
        {"input open but silent, paused, SIGTERM", &pause, true, SIGTERM, 143, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        result r = runprog(veldrift, {ant}, c.keys, 300, c.sig, c.holdinput);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        if (c.running)
            EXPECT_GE(r.cputicks, 3) << "the machine should be stepping";
        else
            EXPECT_LE(r.cputicks, 5) << "a paused machine should wait";
    }
}
