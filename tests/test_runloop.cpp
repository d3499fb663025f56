#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "fixture.h"
#include "run/runloop.h"
#include "run/watch.h"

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
    bool waitevent(std::chrono::microseconds) override
    {
        ADD_FAILURE() << "an unpaced run waited";
        return kbhit();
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

namespace {

using namespace std::chrono_literals;

// The paced run's clock, the test's own: time passes only while the loop waits.
runclock::time_point fakenow;
runclock::time_point readclock()
{
    return fakenow;
}

// Events at given times on that clock; the waits the loop asks for move it on.
class timed final : public host {
public:
    struct at {
        runclock::duration when;
        event ev;
    };
    explicit timed(std::vector<at> s) : script(std::move(s)), start(fakenow) {}
    void grafixmode(const screen&) override {}
    void textmode() override {}
    void present(const screen&, const runstatus& st) override { last = st; }
    bool kbhit() override { return due(); }
    event nextevent() override
    {
        if (pos >= script.size()) {
            ADD_FAILURE() << "the run loop read past the script";
            return {event::key, 27};
        }
        if (!due())
            fakenow = start + script[pos].when;  // waited for it
        return script[pos++].ev;
    }
    bool waitevent(std::chrono::microseconds d) override
    {
        waits++;
        if (d <= 0us)
            ADD_FAILURE() << "a wait of nothing: a busy loop";
        runclock::time_point until = fakenow + d;
        if (pos < script.size())
            until = std::min(until, start + script[pos].when);
        fakenow = std::max(fakenow, until);
        return due();
    }
    bool due() const { return pos < script.size() && fakenow >= start + script[pos].when; }

    std::vector<at> script;
    size_t pos = 0;
    runclock::time_point start;
    int waits = 0;
    runstatus last;
};

constexpr event esckey {event::key, 27};
constexpr event pkey {event::key, 'p'};
constexpr event xkey {event::key, 'x'};
constexpr event down {event::slower, 0};
constexpr event up {event::faster, 0};

struct paced {
    int ended;
    uint64_t steps;
    int waits;
    runstatus st;
};

paced pace(std::vector<timed::at> script, int64_t limit, runcontrol c = {})
{
    auto w = newworld();
    timed h(std::move(script));
    runstatus st;
    st.limit = limit;
    c.now = readclock;
    int ended = runloop(w->e, w->m, w->s, h, st, c);
    return {ended, st.steps, h.waits, st};
}

}  // namespace

// Under a limit the steps follow the clock, whole seconds or parts of one, and
// the loop sleeps between them instead of spinning.
TEST(RunLoop, ALimitPacesTheSteps)
{
    // A key that comes with a step due is answered first. The first step is 1/limit in.
    struct {
        int64_t limit;
        runclock::duration runfor;
        uint64_t steps;
        double within;
    } cases[] = {
        {1, 3500ms, 3, 0},
        {1, 3s, 2, 0},
        {50, 1010ms, 50, 0},
        {1000, 250500us, 250, 0},
        {10000000, 100ms, 1000000, 10000},  // made a millisecond's worth at a time
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        paced r = pace({{c.runfor, esckey}}, c.limit);
        EXPECT_EQ(r.ended, 0);
        EXPECT_NEAR(static_cast<double>(r.steps), static_cast<double>(c.steps), c.within);
        // Each wait lasts until the next step is due, 10 ms at most.
        EXPECT_LE(r.waits, std::chrono::duration_cast<std::chrono::milliseconds>(c.runfor).count() / 10 + c.steps + 2);
    }
}

TEST(RunLoop, SpeedEventsMoveTheLimitAndMakeNoStep)
{
    // From 2 a second, F11 to 1 a second; paused, F12 twice is 5 and no step.
    // From 2 a second, F11 makes it 1; paused, F12 twice makes it 5 and no step.
    paced r = pace({{2250ms, down}, {2250ms, pkey}, {3s, up}, {3s, up}, {4s, pkey}, {4s, esckey}}, 2);
    EXPECT_EQ(r.ended, 0);
    EXPECT_EQ(r.steps, 4u);
    EXPECT_EQ(r.st.limit, 5);

    // Two F11 from 5 a second: 2, then 1, counted from the change.
    r = pace({{1s, down}, {1s, down}, {2500ms, esckey}}, 5);
    EXPECT_EQ(r.st.limit, 1);
    EXPECT_EQ(r.steps, 4u + 1);

    // The ladder's top is no limit, and F11 from there is 10,000,000 a second.
    EXPECT_EQ(pace({{0s, up}, {0s, esckey}}, 10000000).st.limit, nolimit);
    EXPECT_EQ(pace({{0s, down}, {0s, esckey}}, nolimit).st.limit, 10000000);
}

// Paused before the first step, or at a step count: keys then work as ever.
TEST(RunLoop, StartPausedAndPauseAtAStep)
{
    struct {
        const char* what;
        runcontrol c;
        std::vector<timed::at> script;
        uint64_t steps;
        bool paused;
    } cases[] = {
        {"--paused: two keys, two steps, p, Esc", {true}, {{1s, xkey}, {1s, xkey}, {1s, pkey}, {1s, esckey}}, 2, false},
        {"--paused: Esc resumes, not ends", {true}, {{1s, esckey}, {2005ms, esckey}}, 100, false},
        {"--pause-at 30: Esc resumes, a second Esc waiting ends", {false, 30}, {{5s, esckey}, {5s, esckey}}, 30, false},
        {"--pause-at 30: it waits there", {false, 30}, {{5s, pkey}, {5s, esckey}}, 30, false},
        {"--pause-at 30, then a step and resume", {false, 30}, {{5s, xkey}, {5s, pkey}, {6005ms, esckey}}, 131, false},
        {"--pause-at 0 is --paused", {false, 0}, {{1s, xkey}, {2s, pkey}, {2s, esckey}}, 1, false},
        {"--pause-at passed by hand while paused: no pause", {true, 1},
         {{1s, xkey}, {1s, xkey}, {1s, pkey}, {2005ms, esckey}}, 102, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        paced r = pace(c.script, 100, c.c);
        EXPECT_EQ(r.ended, 0);
        EXPECT_EQ(r.steps, c.steps);
        EXPECT_EQ(r.st.paused, c.paused);
    }
}

// A watcher that says the file was saved at the times given, loading or not.
class saves final : public watcher {
public:
    std::vector<std::pair<runclock::duration, outcome>> at;
    runclock::time_point start = fakenow;
    outcome reload(machine& m, screen&, runstatus& st, stopcheck) override
    {
        if (at.empty() || fakenow < start + at.front().first)
            return unchanged;
        outcome o = at.front().second;
        at.erase(at.begin());
        if (o == loaded)
            m.x = 5;  // the new program's
        else
            std::snprintf(st.note, sizeof st.note, "bad command: bogus");
        return o;
    }
};

TEST(RunLoop, AWatchedFileSavedRestartsFromStepZero)
{
    // Running at 100 a second: saved at 2 s, loads; at 3 s, fails and the run goes on.
    saves w;
    w.at = {{2s, watcher::loaded}, {3s, watcher::failed}};
    runcontrol c;
    c.watch = &w;
    paced r = pace({{5s, esckey}}, 100, c);
    EXPECT_NEAR(static_cast<double>(r.steps), 300, 3);  // 5 s, less the 2 s before the restart
    EXPECT_STREQ(r.st.note, "bad command: bogus");

    // Paused from the start: the restart is paused again, at step 0.
    saves again;
    again.at = {{2s, watcher::loaded}};
    c.watch = &again;
    c.paused = true;
    paced p = pace({{1s, xkey}, {3s, xkey}, {4s, pkey}, {4s, esckey}}, 100, c);
    EXPECT_EQ(p.steps, 1u);
}

// A reload that would take for ever (a huge file swapped in) stops on what ends the
// run, which then ends it, the keys before handled in order.
class longload final : public watcher {
public:
    bool stopped = false;
    outcome reload(machine&, screen&, runstatus&, stopcheck stop) override
    {
        for (uint64_t line = 1; !stopped; line++) {
            stopped = stop(line);
            if (line > uint64_t(1) << 40) {
                ADD_FAILURE() << "the reload was never stopped";
                break;
            }
        }
        return unchanged;
    }
};

TEST(RunLoop, AReloadStopsOnWhatEndsTheRun)
{
    struct {
        const char* what;
        std::vector<int> keys;
        int ended;
    } cases[] = {
        {"Esc", {idle, 27}, 0},
        {"the display closed", {idle, closed}, 0},
        {"a break", {idle, brkkey}, SIGINT},
        {"a stop signal", {idle, sigterm}, SIGTERM},
        {"keys first, then Esc", {idle, 'x', 'y', 27}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto w = newworld();
        scripted h(c.keys);
        longload load;
        runcontrol rc;
        rc.watch = &load;
        rc.now = [] { return fakenow += 1s; };  // a look is due at once
        runstatus st;
        EXPECT_EQ(runloop(w->e, w->m, w->s, h, st, rc), c.ended);
        EXPECT_TRUE(load.stopped);
        EXPECT_EQ(h.pos, c.keys.size());
    }
}

// The watcher on a real file: a save loads; a FIFO put in its place is passed over
// without waiting for a writer (nor is it read); a stopped load leaves the save to
// be loaded at the next look.
TEST(Watch, ReadsOnlyARegularFileAndAStoppedLoadIsTakenAgain)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("veldrift-watch-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string name = (dir / "w.tm").string();
    auto save = [&](const char* x) {
        std::ofstream(name + ".new") << "position " << x << " 7\ndirection east\ntable\n  0 0 0 1 1\nendtable\nend\n";
        std::filesystem::rename(name + ".new", name);
    };
    save("1");
    auto w = watchfile(name.c_str());
    auto world = newworld();
    runstatus st;
    auto never = stopcheck {};
    auto always = stopcheck {[](uint64_t, void*) { return true; }, nullptr};
    EXPECT_EQ(w->reload(world->m, world->s, st, never), watcher::unchanged);

    save("2");
    const int before = world->m.x;
    EXPECT_EQ(w->reload(world->m, world->s, st, always), watcher::unchanged);  // stopped
    EXPECT_EQ(world->m.x, before);
    EXPECT_EQ(w->reload(world->m, world->s, st, never), watcher::loaded);
    EXPECT_EQ(world->m.x, 2);

    std::filesystem::remove(name);
    ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
    EXPECT_EQ(w->reload(world->m, world->s, st, never), watcher::unchanged);  // at once
    save("3");
    EXPECT_EQ(w->reload(world->m, world->s, st, never), watcher::loaded);
    EXPECT_EQ(world->m.x, 3);
    std::filesystem::remove_all(dir);
}

// What the hosts are told: the machine as it is, and the measured rate.
TEST(RunLoop, TheStatusDescribesTheMachine)
{
    paced r = pace({{1000500us, pkey}, {2s, xkey}, {2s, pkey}, {2s, esckey}}, 1000);
    EXPECT_EQ(r.steps, 1001u);
    auto ref = newworld();
    for (int i = 0; i < 1001; i++)
        turingstep(ref->m, ref->s);
    EXPECT_EQ(r.st.x, ref->m.x);
    EXPECT_EQ(r.st.y, ref->m.y);
    EXPECT_EQ(r.st.dir, ref->m.dir);
    EXPECT_EQ(r.st.state, ref->m.state);
    EXPECT_EQ(r.st.colour, getpix(ref->s, ref->m.x, ref->m.y));
    EXPECT_NEAR(r.st.rate, 1000, 20);
}
