// The run's tick on its own, as the page drives it: events in, steps out, on a clock
// of the test's own.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <vector>

#include "fixture.h"
#include "core/shapes.h"
#include "run/tick.h"

namespace {

using namespace std::chrono_literals;

// The test's clock: it moves only when a test moves it, or by perread at each reading.
runclock::time_point fakenow;
runclock::duration perread {};
runclock::time_point readclock()
{
    runclock::time_point t = fakenow;
    fakenow += perread;
    return t;
}

const std::string ant = "table 0 0 0 1 1 0 1 0 0 3 endtable end";

// A run of Langton's ant on that clock.
struct ticker {
    std::unique_ptr<world> w = newworld();
    runstate r;

    explicit ticker(runcontrol c = {}, int64_t limit = nolimit, runclock::duration step = {})
    {
        perread = step;
        EXPECT_TRUE(load(*w, ant).ok());
        c.now = readclock;
        runstatus st;
        st.limit = limit;
        r = beginrun(st, c, w->m, w->s);
    }
    ticked tick(const std::vector<event>& events = {}) { return runtick(r, w->e, w->m, w->s, events); }
    // Ticks without events until paused; false if that takes more than n ticks.
    bool rununtilpaused(int n = 100000)
    {
        while (n-- > 0 && !r.st.paused)
            tick();
        return r.st.paused;
    }
    // The machine and screen are those of as many plain steps.
    void expectstepped() const
    {
        auto ref = newworld();
        ASSERT_TRUE(load(*ref, ant).ok());
        for (uint64_t i = 0; i < r.st.steps; i++)
            turingstep(ref->m, ref->s);
        EXPECT_EQ(ref->m, w->m);
        EXPECT_EQ(std::memcmp(ref->s.pix, w->s.pix, sizeof ref->s.pix), 0);
    }
};

constexpr event code(int c)
{
    return {event::key, c};
}
constexpr event esc = code(27), p = code('p'), x = code('x');
constexpr event ctrlc {event::brk, 3}, closed {event::closed, 0}, lost {event::lost, 0};
constexpr event f11 {event::slower, 0}, f12 {event::faster, 0};

}  // namespace

// Each inner list is one tick's events; an empty one is a tick that runs, one slice
// (256 steps at first) on a clock that stands still.
TEST(Tick, EventsDecideWhatTheRunDoes)
{
    struct {
        const char* what;
        std::vector<std::vector<event>> ticks;
        uint64_t steps;
        bool paused, ended;
        int ending;
        int64_t limit;
    } cases[] = {
        {"Esc before the first step", {{esc}}, 0, false, true, 0, nolimit},
        {"waiting keys all come before a step", {{p, x, x, x, p, esc}}, 3, false, true, 0, nolimit},
        {"a tick that runs makes a slice", {{}}, 256, false, false, 0, nolimit},
        {"running, other keys are ignored", {{x, code(0), code(72)}, {}}, 256, false, false, 0, nolimit},
        {"Esc while paused resumes, a second ends", {{p, esc}, {esc}}, 0, false, true, 0, nolimit},
        {"Down pauses; paused, its 0 steps and its 80 resumes", {{code(0), code(80)}, {code(0), code(80)}}, 1,
         false, false, 0, nolimit},
        {"paused, a tick that runs makes no step", {{p}, {}, {}}, 0, true, false, 0, nolimit},
        {"a break while running is SIGINT", {{ctrlc}}, 0, false, true, SIGINT, nolimit},
        {"a break while paused is the code 3: a step", {{p, ctrlc, ctrlc}}, 2, true, false, 0, nolimit},
        {"the display closed while paused ends as Esc", {{p, x, closed}}, 1, true, true, 0, nolimit},
        {"a stop signal ends with its number", {{}, {{event::stop, SIGTERM}}}, 256, false, true, SIGTERM, nolimit},
        {"the display lost", {{p, lost}}, 0, true, true, displaylost, nolimit},
        {"speed keys move the limit and make no step", {{p, f11, f11, f12}}, 0, true, false, 0, 10000000},
        {"what comes after the end is not looked at", {{esc, p, x}, {}, {x}}, 0, false, true, 0, nolimit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ticker t;
        ticked last;
        for (const auto& events : c.ticks)
            last = t.tick(events);
        EXPECT_EQ(t.r.st.steps, c.steps);
        EXPECT_EQ(t.r.st.paused, c.paused);
        EXPECT_EQ(last.ended, c.ended);
        EXPECT_EQ(t.r.st.ended, c.ended);
        if (c.ended) {
            EXPECT_EQ(t.r.ending, c.ending);
        }
        EXPECT_EQ(t.r.st.limit, c.limit);
        t.expectstepped();
    }
}

// A slice is doubled while it takes under 250 µs, halved above 1 ms, between 16
// and 2^24 steps.
TEST(Tick, SlicesFollowTheClock)
{
    struct {
        runclock::duration took;
        std::vector<uint64_t> slices;
    } cases[] = {
        {100us, {256, 512, 1024, 2048}},
        {500us, {256, 256, 256}},
        {2ms, {256, 128, 64, 32, 16, 16}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.took.count());
        ticker t({}, nolimit, c.took);
        for (uint64_t want : c.slices) {
            uint64_t before = t.r.st.steps;
            t.tick();
            EXPECT_EQ(t.r.st.steps - before, want);
        }
    }
    ticker t({}, nolimit, 1us);
    for (int i = 0; i < 30; i++)
        t.tick();
    EXPECT_EQ(t.r.slice, uint64_t(1) << 24);
}

// With a budget, as on the page, a tick runs slices until it is spent.
TEST(Tick, ABudgetRunsSlicesUntilSpent)
{
    ticker t({}, nolimit, 400us);
    t.r.budget = 8ms;
    runclock::time_point before = fakenow;
    ticked k = t.tick();
    EXPECT_TRUE(k.show);
    EXPECT_EQ(t.r.st.steps, 256u * 20);  // slices of 400 µs while another fits in 8 ms
    EXPECT_LE(fakenow - before, 8ms + 400us);  // and the reading at the start
    t.expectstepped();
}

// Under a limit the steps follow the clock: the tick says how long until the next
// is due (never nothing, at most 10 ms, so that a frame is still handed over), and a
// run held up does not make up the time in a burst.
TEST(Tick, ALimitMakesTheStepsDue)
{
    struct {
        int64_t limit;
        runclock::duration runfor;
        uint64_t steps;
    } cases[] = {
        {1, 3500ms, 3},
        {100, 1s, 100},
        {1000, 250500us, 250},
        {10000000, 100ms, 1000000},  // a millisecond's worth at a time
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        ticker t({}, c.limit);
        runclock::time_point end = fakenow + c.runfor;
        int waits = 0;
        while (fakenow < end) {
            ticked k = t.tick();
            EXPECT_TRUE(k.show);
            if (k.wait > 0s) {
                EXPECT_LE(k.wait, 10ms);
                fakenow = std::min(end, fakenow + k.wait);
                waits++;
            }
        }
        EXPECT_NEAR(double(t.r.st.steps), double(c.steps), double(c.steps) / 100 + 1);
        EXPECT_GT(waits, 0);

        // Ten seconds lost: one step, then the clock from there.
        uint64_t before = t.r.st.steps;
        fakenow += 10s;
        t.tick();
        EXPECT_EQ(t.r.st.steps, before + 1);
    }
}

// The pause at a count comes at exactly that step, also when the run is paused and
// resumed before it; stepped past by hand, it does not come.
TEST(Tick, PauseAtACount)
{
    struct {
        const char* what;
        runcontrol c;
        std::vector<event> first;  // one tick's events before it runs
        uint64_t pausedat;
    } cases[] = {
        {"running to it", {false, 1000}, {}, 1000},
        {"at 0 is paused from the start", {false, 0}, {}, 0},
        {"paused, stepped and resumed before it", {true, 1000}, {x, x, x, p}, 1000},
        {"paused and resumed by hand on the way", {false, 1000}, {p, p}, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ticker t(c.c);
        t.tick(c.first);
        ASSERT_TRUE(t.rununtilpaused());
        EXPECT_EQ(t.r.st.steps, c.pausedat);
        t.expectstepped();
    }
    ticker t({true, 2});
    t.tick({x, x, x, p});  // past it by hand
    t.tick();
    EXPECT_FALSE(t.r.st.paused);
    EXPECT_EQ(t.r.st.steps, 3u + 256);
}

// The page's Run to: from either state, exact, through a manual pause; a count
// already reached does nothing.
TEST(Tick, RunTo)
{
    ticker t({true}, nolimit, 300us);
    t.r.budget = 8ms;
    EXPECT_TRUE(runto(t.r, 20000).show);
    EXPECT_FALSE(t.r.st.paused);
    ASSERT_TRUE(t.rununtilpaused());
    EXPECT_EQ(t.r.st.steps, 20000u);
    t.expectstepped();

    EXPECT_FALSE(runto(t.r, 20000).show);
    EXPECT_FALSE(runto(t.r, 5).show);
    EXPECT_TRUE(t.r.st.paused);

    t.tick({p});
    EXPECT_TRUE(runto(t.r, 50000).show);  // running already
    t.tick();
    t.tick({p});  // paused by hand on the way, then resumed
    EXPECT_LT(t.r.st.steps, 50000u);
    t.tick({p});
    ASSERT_TRUE(t.rununtilpaused());
    EXPECT_EQ(t.r.st.steps, 50000u);
    t.expectstepped();
}

// Going back and to any step through the run's timeline: the step counts and the
// configurations are those of plain stepping.
TEST(Tick, GoesBackAndToAnyStepAsPlainStepping)
{
    timeline tl;
    ticker t({.paused = true, .keep = &tl});
    runto(t.r, 20000);
    ASSERT_TRUE(t.rununtilpaused());
    struct {
        const char* what;
        ticked (*act)(ticker&);
        uint64_t steps;
    } cases[] = {
        {"back to an earlier step", [](ticker& k) { return seekto(k.r, 12345); }, 12345},
        {"one step back", [](ticker& k) { return stepback(k.r); }, 12344},
        {"on beyond the run", [](ticker& k) { return seekto(k.r, 30001); }, 30001},
        {"the step it is at", [](ticker& k) { return seekto(k.r, 30001); }, 30001},
        {"restart", [](ticker& k) { return restart(k.r, k.w->m, k.w->s); }, 0},
        {"no step before 0", [](ticker& k) { return stepback(k.r); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.act(t);
        ASSERT_TRUE(t.rununtilpaused());
        EXPECT_EQ(t.r.st.steps, c.steps);
        EXPECT_EQ(t.r.st.goal, never);
        t.expectstepped();
    }
    // A key while paused still makes one step, and back undoes it.
    t.tick({x});
    stepback(t.r);
    ASSERT_TRUE(t.rununtilpaused());
    EXPECT_EQ(t.r.st.steps, 0u);
    t.expectstepped();
}

TEST(Tick, APauseOnTheWayStopsASeekAtAnExactStep)
{
    timeline tl;
    ticker t({.paused = true, .keep = &tl}, nolimit, 40ms);  // the clock runs: each tick's stretch ends soon
    seekto(t.r, 50'000'000);
    t.tick();
    EXPECT_FALSE(t.r.st.paused);
    EXPECT_GT(t.r.st.steps, 0u);
    EXPECT_LT(t.r.st.steps, 50'000'000u);
    t.tick({p});
    EXPECT_TRUE(t.r.st.paused);
    EXPECT_EQ(t.r.st.goal, never);
    t.expectstepped();
}

TEST(Tick, APaintedChangeIsTheRunFromThen)
{
    timeline tl;
    ticker t({.paused = true, .keep = &tl});
    runto(t.r, 1000);
    ASSERT_TRUE(t.rununtilpaused());
    putpix(t.w->s, t.w->m.x, t.w->m.y + 1, 1);
    painted(t.r, t.w->m, t.w->s);
    auto edit = std::make_unique<config>(config {t.w->m, t.w->s});
    seekto(t.r, 500);
    ASSERT_TRUE(t.rununtilpaused());
    t.expectstepped();  // before the change, the run as it was
    seekto(t.r, 1500);
    ASSERT_TRUE(t.rununtilpaused());
    auto want = std::make_unique<config>(*edit);
    for (int i = 0; i < 500; i++)
        turingstep(want->m, want->s);
    EXPECT_TRUE(same({t.w->m, t.w->s}, *want));
}

// The keys DOS never delivered that go back, restart and go to a typed step; while
// a step is typed, the keys are the typing's and none reaches the machine.
TEST(Tick, BackRestartAndAStepTyped)
{
    const event back {event::back, 0}, restart {event::restart, 0}, go {event::go, 0}, save {event::save, 0};
    const event enter = code(13), backspace = code(8);
    struct {
        const char* what;
        std::vector<event> events;
        uint64_t steps;
        bool entering;
        const char* entry;
    } cases[] = {
        {"back after three steps", {x, x, x, back}, 2, false, ""},
        {"a step typed and gone to", {go, code('1'), code('2'), code('0'), backspace, code('5'), enter}, 125, false, ""},
        {"typing, not yet entered", {go, code('4'), code('2')}, 0, true, "42"},
        {"Esc ends the typing, not the pause", {go, code('7'), esc, x}, 1, false, ""},
        {"p is not typed and pauses nothing", {go, p, code('9'), enter}, 9, false, ""},
        {"a key's scan code is no digit", {go, code(0), code('1'), code('3'), enter}, 3, false, ""},
        {"nothing typed goes nowhere", {go, enter, x}, 1, false, ""},
        {"restart", {x, x, restart}, 0, false, ""},
        {"a step back from 0 stays", {back}, 0, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        timeline tl;
        ticker t({.paused = true, .keep = &tl});
        t.tick(c.events);
        ASSERT_TRUE(t.rununtilpaused());
        EXPECT_EQ(t.r.st.steps, c.steps);
        EXPECT_EQ(t.r.st.entering, c.entering);
        EXPECT_STREQ(t.r.st.entry, c.entry);
        EXPECT_FALSE(t.r.st.ended);
        t.expectstepped();
    }
    // A save is the loop's to do, once.
    timeline tl;
    ticker t({.paused = true, .keep = &tl});
    EXPECT_TRUE(t.tick({save}).save);
    EXPECT_FALSE(t.tick({x}).save);
}

// Changes by hand while paused, from the mouse: painted blocks, the machine moved,
// its heading and state set; running, they are ignored. The run goes on from the
// changed configuration, and back before the change gives the run as it was.
TEST(Tick, PaintAndPlaceWhilePaused)
{
    timeline tl;
    ticker t({.paused = true, .keep = &tl});
    t.tick({x, x});
    auto before = std::make_unique<config>(config {t.w->m, t.w->s});
    t.tick({{event::paint, 7, paintrect(300, 190, 319, 199)}, {event::paint, 200, paintrect(5, 6, 5, 6)},
            {event::paint, 9, paintrect(12, 30, 10, 28)},  // corners in any order
            {event::place, 0, 40 | 50 << 16}, {event::heading, 3}, {event::setstate, 2}});
    auto want = std::make_unique<config>(*before);
    drawblock(want->s, 300, 190, 319, 199, 7);
    putpix(want->s, 5, 6, 200);
    drawblock(want->s, 10, 28, 12, 30, 9);
    want->m.x = 40, want->m.y = 50, want->m.dir = 3, want->m.state = 2;
    EXPECT_TRUE(same({t.w->m, t.w->s}, *want));
    EXPECT_EQ(t.r.st.x, 40);
    EXPECT_EQ(t.r.st.state, 2);
    // Stepped on, it is the changed run; back before the change, the old one.
    t.tick({x});
    turingstep(want->m, want->s);
    EXPECT_TRUE(same({t.w->m, t.w->s}, *want));
    seekto(t.r, 1);
    ASSERT_TRUE(t.rununtilpaused());
    t.expectstepped();
    // Running, a change is not made.
    t.tick({p});
    auto running = std::make_unique<config>(config {t.w->m, t.w->s});
    t.tick({{event::paint, 7, paintrect(0, 0, 319, 199)}, {event::place, 0, 1}});
    EXPECT_TRUE(same({t.w->m, t.w->s}, *running));
}
