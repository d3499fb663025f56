/*
 * Runs the built program as a separate process and compares its exit status, standard output and
 * standard error with texts written out here. Tables of cases hold the arguments and the keys or
 * program text; runprog puts that input in a file, starts the program and gathers what it printed.
 * The number of steps in the closing banner shows what the keys did, so runs that must end by
 * themselves need their Esc in the input. Runs without one are ended by a signal after a set time.
 */
#include <gtest/gtest.h>

#include "proc.h"

namespace {

// Both paths come from the build as string literals. The program's has to be absolute, because the
// last test starts it from another directory.
const std::string veldrift = VELDRIFT_BIN;
const std::string examples = EXAMPLES_DIR;

// Spelled out rather than taken from texts.h, so that a change of wording there fails here. The
// blank after "Usage:" is part of the text.
const std::string usage =
    "VELDRIFT version 1.0   by the VELDRIFT developers\n"
    "Usage: \n"
    "\n"
    "   veldrift programfile\n\n"
    "Where 'programfile' is a text file containing the turing\n"
    "machine initialization program.\n";

// After a wrong option's line.
const std::string tryhelp = "Try 'veldrift --help' for the options and the keys.\n";

// steps carries its own noun, since the program prints "1 step" but "0 steps" and "3 steps".
std::string banner(const std::string& steps)
{
    return "VELDRIFT  version 1.0    by the VELDRIFT developers\n" + steps + "\n";
}

}  // namespace

// Errors found before or during loading: a wrong count of arguments exits 2, a file that does not
// open or load exits 1. All the messages are expected on standard output.
TEST(Veldrift, CommandLineAndFileErrors)
{
    // The files must outlive the loop below: the table copies only their paths, and each file is
    // removed when its tempfile goes out of scope.
    tempfile bad("position 1 2 bogus");
    tempfile dir("direction up end");
    tempfile table("table 7 0 0 0 0 endtable end");
    // With no "end", the loader runs out of text and reports an empty command, hence the message
    // that stops after "bad command: ".
    tempfile noend("state 1");
    // An Esc is waiting in case a program loads after all: the run then ends and the status
    // differs, where without it the test would wait forever.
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

// The keys all wait in a file before the program starts, so no step is made freely between them
// and the counts are exact. In "pxyzp" and Esc, p pauses, x, y and z make one step each, p resumes
// and Esc ends: 3 steps.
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
    // The Down arrow's row needs its length of 6, because its string starts with a zero byte. Down
    // is the pair 0, 80, and 80 is also "P": the 0 is ignored while running, P pauses, x and the
    // next 0 make two steps, the second P resumes and Esc ends.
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
    // An empty string gives an input that ends at once; a null pointer, used in one row below,
    // starts the program with standard input closed.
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
        // The signal goes out after 300 ms, and the processor time is read just before it, while
        // the process still exists.
        result r = runprog(veldrift, {ant}, c.keys, 300, c.sig, c.holdinput);
        // 143 is 128 + 15 for SIGTERM, 130 is 128 + 2 for SIGINT.
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        // At the usual 100 clock ticks a second, 3 ticks are 30 ms of the 300, little enough for a
        // busy host. The paused limit of 5 leaves room for start-up.
        if (c.running)
            EXPECT_GE(r.cputicks, 3) << "the machine should be stepping";
        else
            EXPECT_LE(r.cputicks, 5) << "a paused machine should wait";
    }
}

// The options: what they do to the run, and how a wrong one is told (one line on
// standard error naming it, the usage text, exit 2).
TEST(Veldrift, Options)
{
    const std::string ant = examples + "/langton.tm";
    // err leaves out the hint that the loop adds. The 20-digit count is 2^64 - 1: it would fit in
    // 64 bits but lies above the 19-digit limit, so it must be refused, not cut down.
    struct {
        const char* what;
        std::vector<std::string> args;
        std::string keys;
        int status;
        std::string out, err;
    } cases[] = {
        {"--version", {"--version"}, "", 0, "veldrift 1.0\n", ""},
        {"-- ends the options", {"--", "--help"}, "", 1, "file not found:  --help\n", ""},
        {"--paused: two keys, two steps", {"--paused", ant}, "xyp\033", 0, banner("2 steps"), ""},
        {"--paused after the file", {ant, "--paused"}, "xp\033", 0, banner("1 step"), ""},
        {"--pause-at 0 is --paused", {"--pause-at=0", ant}, "xp\033", 0, banner("1 step"), ""},
        {"--speed 1: Esc before the first step is due", {"--speed", "1", ant}, "\033", 0, banner("0 steps"), ""},
        {"--speed=max", {"--speed=max", "--paused", ant}, "p\033", 0, banner("0 steps"), ""},
        {"an unknown option", {"--fast", ant}, "", 2, usage, "veldrift: unknown option '--fast'\n"},
        {"a flag given a value", {"--paused=yes", ant}, "", 2, usage, "veldrift: unknown option '--paused=yes'\n"},
        {"a bad speed", {"--speed", "0", ant}, "", 2, usage,
         "veldrift: --speed takes steps per second (1 or more) or max, not '0'\n"},
        {"a bad step count", {"--pause-at", "-5", ant}, "", 2, usage,
         "veldrift: --pause-at takes a step count from 0 to 9999999999999999999, not '-5'\n"},
        {"a step count of 20 digits: the limit said", {"--pause-at", "18446744073709551615", ant}, "", 2, usage,
         "veldrift: --pause-at takes a step count from 0 to 9999999999999999999, not '18446744073709551615'\n"},
        {"a bad way of drawing", {"--graphics", "ascii", ant}, "", 2, usage,
         "veldrift: --graphics takes kitty, sixel or blocks, not 'ascii'\n"},
        {"a value missing", {ant, "--speed"}, "", 2, usage, "veldrift: --speed needs a value\n"},
        {"options but no file", {"--paused", "--watch"}, "", 2, usage, ""},
        // One argument names the program file, as it always has.
        {"one argument that looks like an option", {"--paused"}, "", 1, "file not found:  --paused\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        result r = runprog(veldrift, c.args, &c.keys);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        // A row with an empty err expects nothing at all there, the hint included: options without
        // a file print only the usage text.
        EXPECT_EQ(r.err, c.err.empty() ? "" : c.err + tryhelp);  // each wrong option's line has the hint
    }
    // --help comes first, so the unknown option after it is not reported and the status is 0.
    result help = runprog(veldrift, {"--help", "--fast"}, nullptr);
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 can match only at the very start, so this checks how the help begins.
    EXPECT_EQ(help.out.rfind("Usage: veldrift [OPTION...] PROGRAMFILE\n", 0), 0u);
    for (const char* word : {"--speed", "--paused", "--pause-at", "--watch", "--graphics", "F11", "Esc"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
}

// After the loader's two lines, where it stopped goes to standard error.
TEST(Veldrift, TheLoadersPlaceOnStandardError)
{
    tempfile bad("position 1 2\n  bogus");
    result r = runprog(veldrift, {bad.path}, nullptr);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Turing machine initialization program error!\nbad command: bogus\n");
    EXPECT_EQ(r.err, bad.path + ":2:3: here\n");
}

// --pause-at stops the machine at exactly that step; the two Esc that come while it
// waits there resume it and, being already waiting, end it before a further step.
// They come well after the pause: the machine gets there within a millisecond.
TEST(Veldrift, PauseAtAStep)
{
    // The doubled backslashes leave \033 for the shell's printf to turn into Esc. The paths stand
    // in single quotes, so they must not contain one.
    std::string cmd = "(sleep 1.5; printf '\\033\\033') | env -u DISPLAY -u WAYLAND_DISPLAY '" + veldrift +
                      "' --pause-at 12345 '" + examples + "/langton.tm'";
    result r = runprog("/bin/sh", {"-c", cmd}, nullptr);
    // A pipeline's status is that of its last command, here veldrift.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, banner("12345 steps"));
}

// The program from --rule or standard input: run as the same program from a file.
TEST(Veldrift, ARuleOrStandardInputIsTheProgram)
{
    const std::string ant = slurp(examples + "/langton.tm");
    tempfile dash("position 1 1 end");
    // Here err is the whole text, hint included where one is due, because loader errors give a
    // place and no hint. Columns count from 1: in "position 1 2 bogus" the bad word starts at 14.
    // The caret under LRQ stands in column 5, two blanks of indent and then the third letter.
    struct {
        const char* what;
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string out, err;
    } cases[] = {
        {"an ant's letters", {"--paused", "--rule", "RL"}, "xyz\033\033", 0, banner("3 steps"), ""},
        {"a turmite, its colours and start", {"--rule={{{1,2,0},{0,8,0}}}", "--colors", "0,4", "--start", "5,6,west", "--paused"},
         "x\033\033", 0, banner("1 step"), ""},
        {"a rule name", {"--rule", "LangtonsAnt_LLRR", "--pause-at", "0"}, "x\033\033", 0, banner("1 step"), ""},
        {"a bad rule: the place shown", {"--rule", "LRQ"}, "", 2, usage,
         "veldrift: --rule: bad ant: not a turn: each letter is L, R, N (no turn) or U (U-turn), in either case, at character 3\n"
         "  LRQ\n    ^\n" + tryhelp},
        {"too few colours", {"--rule", "LRL", "--colors", "0,1"}, "", 2, usage,
         "veldrift: --rule: --colors: the rule has 3 colours, but 2 are given\n" + tryhelp},
        {"a rule and a file", {"--rule", "LR", "x.tm"}, "", 2, usage,
         "veldrift: --rule is the program: no PROGRAMFILE goes with it\n" + tryhelp},
        {"colours without a rule", {"--colors", "0,1", "x.tm"}, "", 2, usage, "veldrift: --colors goes with --rule\n" + tryhelp},
        // Standard input: its program's errors are placed in "-".
        {"a program on standard input", {"-"}, "position 1 2 bogus", 1,
         "Turing machine initialization program error!\nbad command: bogus\n", "-:1:14: here\n"},
        {"and with options", {"--paused", "-"}, "table 0 0 0 1 1 0 1 0 0 3 endtable blah", 1,
         "Turing machine initialization program error!\nbad command: blah\n", "-:1:36: here\n"},
        {"no watching standard input", {"--watch", "-"}, ant, 2, usage,
         "veldrift: --watch watches a PROGRAMFILE, not standard input\n" + tryhelp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // input serves as keys when the program comes from --rule, and as the program itself when
        // the argument is "-".
        result r = runprog(veldrift, c.args, &c.input);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
    // A good program on standard input runs: it has no keys left, so it runs on
    // until stopped.
    result r = runprog(veldrift, {"-"}, &ant, 300);
    EXPECT_EQ(r.status, 128 + SIGTERM);
    EXPECT_EQ(r.out, "");
    // A file named "-" is still the file, as one argument always named one.
    char cwd[4096];
    // The working directory belongs to the whole test process, so it is kept here and put back at
    // the end.
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    // The argument has to be exactly "-", which names a file only relative to its directory; /tmp
    // is where tempfile makes its files.
    ASSERT_EQ(chdir("/tmp"), 0);
    {
        tempfile named("position 1 2 bogus");
        // After the rename, tempfile's own removal finds nothing under the old name, so "/tmp/-"
        // is unlinked by hand below.
        ASSERT_EQ(rename(named.path.c_str(), "/tmp/-"), 0);
        std::string keys = "\033";
        result f = runprog(veldrift, {"-"}, &keys);
        unlink("/tmp/-");
        // Standard input held only an Esc, so "bogus" can have come only from the file. The place
        // on standard error would read "-" either way.
        EXPECT_EQ(f.out, "Turing machine initialization program error!\nbad command: bogus\n");
        EXPECT_EQ(f.err, "-:1:14: here\n");
    }
    ASSERT_EQ(chdir(cwd), 0);
}
