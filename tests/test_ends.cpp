// The ways veldrift ends before its run: stop signals while the program file opens,
// while a read waits, and during a long load; a read that fails; standard output
// that cannot be written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "proc.h"

namespace {

const std::string veldrift = VELDRIFT_BIN;
const std::string examples = EXAMPLES_DIR;

}  // namespace

TEST(Ends, StopSignalsBeforeTheRunGiveNoMessage)
{
    struct {
        const char* what;
        const char* text;  // nullptr: no writer, so the open waits
        int sig, status;
    } cases[] = {
        {"SIGTERM while the open waits", nullptr, SIGTERM, 143},
        {"SIGINT while the open waits", nullptr, SIGINT, 130},
        {"SIGTERM while a read waits", "position 1 2 table 0 0 0 1 1 ", SIGTERM, 143},
        {"SIGINT while a read waits in a word", "position 1 2 tab", SIGINT, 130},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fifo f(c.text);
        std::string keys = "\033";
        result r = runprog(veldrift, {f.path}, &keys, 300, c.sig);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
    }
}

// A load that would take many seconds ends at once on a stop signal.
TEST(Ends, AStopSignalEndsALongLoad)
{
    std::string path = tempname("long.tm");
    {
        std::ofstream f(path, std::ios::binary);
        f << "line 0 0 300 190 1 ";
        for (int i = 0; i < (32 << 20) / 18; i++)
            f << "line 5 5 line 6 6 ";  // each a new 1,001-sample line
        f << "end";
    }
    std::string keys = "\033";
    auto t0 = std::chrono::steady_clock::now();
    result r = runprog(veldrift, {path}, &keys, 200, SIGTERM);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    unlink(path.c_str());
    EXPECT_EQ(r.status, 143);
    EXPECT_EQ(r.out, "");
    EXPECT_LT(took, 5.0) << "the whole load takes about 15 s";
}

TEST(Ends, AFailedReadIsNotASyntaxError)
{
    std::string keys = "\033";
    result r = runprog(veldrift, {"/proc/self/mem"}, &keys);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "cannot read the program file: Input/output error\n");
}

// Standard output that cannot take what is printed is a failure, told on standard
// error: a full device, and no standard output at all.
TEST(Ends, AFailedWriteToStandardOutputIsAFailure)
{
    struct {
        const char* what;
        std::vector<std::string> args;
        int status;  // a failure keeps its own status
        std::string before = "";  // what standard error is told first
    } cases[] = {
        {"the banner", {examples + "/langton.tm"}, 1},
        {"the usage text", {}, 2},
        {"a loader message", {examples + "/../README.md"}, 1, examples + "/../README.md:1:1: here\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string keys = "\033";
        result r = runprog(veldrift, c.args, &keys, -1, SIGTERM, false, "/dev/full");
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.before + "veldrift: cannot write standard output: No space left on device\n");
    }
    std::string keys = "\033";
    result closed = runprog(veldrift, {examples + "/langton.tm"}, &keys, -1, SIGTERM, false, "");
    EXPECT_EQ(closed.status, 1);
    EXPECT_EQ(closed.err, "veldrift: cannot write standard output: Bad file descriptor\n");
}
