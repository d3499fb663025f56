#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <vector>

#include "fixture.h"
#include "run/runloop.h"

namespace {

// Script entries beside the key codes.
constexpr int idle = -2;      // kbhit says nothing waits once, so a slice runs
constexpr int brkkey = -3;       // a break
constexpr int closed = -4;    // the display closed
constexpr int sigterm = -5;   // a stop signal, SIGTERM
constexpr int lost = -6;      // the display went away

// A host that plays a script of events and records what it was asked to show.
class scripted final : public host {
public:
    explicit scripted(std::vector<int> k) : script(std::move(k)) {}
    void grafixmode(const screen&) override {}
    void textmode() override {}
    void present(const screen&, const runstatus& st) override
    {
        if (st.paused)
            pausedframes.push_back(st.steps);
    }
    bool kbhit() override
    {
        if (pos < script.size() && script[pos] == idle) {
            pos++;
            return false;
        }
        return pos < script.size();
    }
    event nextevent() override
    {
        while (pos < script.size() && script[pos] == idle)
            pos++;
        if (pos >= script.size()) {
            ADD_FAILURE() << "the run loop read past the script";
            return {event::key, 27};
        }
        switch (int c = script[pos++]) {
        case brkkey: return {event::brk, 3};
        case closed: return {event::closed, 0};
        case sigterm: return {event::stop, SIGTERM};
        case lost: return {event::lost, 0};
        default: return {event::key, c};
        }
    }
    std::vector<int> script;
    size_t pos = 0;
    std::vector<uint64_t> pausedframes;
};

struct run {
    int ended;  // what runloop returned
    uint64_t steps;
    size_t keysread;
    std::vector<uint64_t> pausedframes;
};

run play(std::vector<int> keys, world& w)
{
    scripted h(std::move(keys));
    runstatus st;
    int ended = runloop(w.e, w.m, w.s, h, st);
    return {ended, st.steps, h.pos, h.pausedframes};
}

}  // namespace

TEST(RunLoop, KeysDecideTheSteps)
{
    struct {
        const char* what;
        std::vector<int> keys;
        uint64_t steps;
    } cases[] = {
        {"Esc before the first step", {27}, 0},
        {"p, three keys, p, Esc", {'p', 'x', 'y', 'z', 'p', 27}, 3},
        {"P pauses too", {'P', 'a', 'P', 27}, 1},
        {"Esc ends a pause, a second Esc ends the run", {'p', 27, 27}, 0},
        {"keys in the running state are ignored", {'a', 0, 72, 'q', 27}, 0},
        {"Down arrow pauses; paused, Down steps once and resumes", {0, 80, 'x', 0, 80, 27}, 2},
        {"paused, a cursor key other than Down makes two steps", {'p', 0, 72, 'p', 27}, 2},
        {"paused, Ctrl-C is the ordinary code 3", {'p', 3, 'p', 27}, 1},
        {"paused, a break is the ordinary code 3", {'p', brkkey, brkkey, 'p', 27}, 2},
        {"Esc while paused resumes, not ends", {'p', 'a', 27, 'b', 27}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto w = newworld();
        run r = play(c.keys, *w);
        EXPECT_EQ(r.ended, 0);
        EXPECT_EQ(r.steps, c.steps);
        EXPECT_EQ(r.keysread, c.keys.size());
    }
}

TEST(RunLoop, EachPausedStepIsShown)
{
    auto w = newworld();
    run r = play({'p', 'a', 'b', 'p', 27}, *w);
    EXPECT_EQ(r.pausedframes, (std::vector<uint64_t>{0, 1, 2}));
}

TEST(RunLoop, FreeRunningEqualsTheSameNumberOfSteps)
{
    auto w = newworld(), ref = newworld();
    const std::string ant = "table 0 0 0 1 1 0 1 0 0 3 endtable end";
    ASSERT_TRUE(load(*w, ant).ok());
    ASSERT_TRUE(load(*ref, ant).ok());
    run r = play({idle, idle, idle, 'p', 'k', 'p', idle, 27}, *w);
    EXPECT_GT(r.steps, 3u);
    for (uint64_t i = 0; i < r.steps; i++)
        turingstep(ref->m, ref->s);
    EXPECT_EQ(ref->m, w->m);
    EXPECT_EQ(std::memcmp(ref->s.pix, w->s.pix, sizeof ref->s.pix), 0);
}

// How events other than keys end the run, running and paused: a break running is
// SIGINT; the display closed is a quit like Esc; a stop signal is its number; the
// display lost is no quit.
TEST(RunLoop, EventsThatEndTheRun)
{
    struct {
        const char* what;
        std::vector<int> keys;
        int ended;
        uint64_t steps;
    } cases[] = {
        {"a break while running", {brkkey}, SIGINT, 0},
        {"a break after a pause and resume", {'p', 'x', 'p', brkkey}, SIGINT, 1},
        {"the display closed while running", {closed}, 0, 0},
        {"the display closed while paused", {'p', 'x', closed}, 0, 1},
        {"a stop signal while running", {sigterm}, SIGTERM, 0},
        {"a stop signal while paused", {'p', sigterm}, SIGTERM, 0},
        {"the display lost while running", {lost}, displaylost, 0},
        {"the display lost while paused", {'p', 'x', lost}, displaylost, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto w = newworld();
        run r = play(c.keys, *w);
        EXPECT_EQ(r.ended, c.ended);
        EXPECT_EQ(r.steps, c.steps);
        EXPECT_EQ(r.keysread, c.keys.size());
    }
}
