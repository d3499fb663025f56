#include "tick.h"

#include <algorithm>
#include <csignal>
#include <cstring>

namespace {

using namespace std::chrono_literals;

constexpr auto longestsleep = 10ms;  // a paced run still hands the host a frame this often
constexpr auto rateperiod = 500ms;   // the measured rate is brought up to date this often
constexpr auto seekslice = 100ms;   // a tick's stretch of the way to a step sought
constexpr auto notetime = 4s;       // how long a passing note is shown
constexpr int esc = 27;
constexpr int ctrlc = 3;  // what a break is, read as a key

// The slice follows the time the last one took: doubled below 250 µs, halved above 1 ms.
void adapt(runstate& r, runclock::duration took)
{
    if (took < 250us && r.slice < (uint64_t(1) << 24))
        r.slice *= 2;
    else if (took > 1ms && r.slice > 16)
        r.slice /= 2;
}

void pacefrom(runstate& r, runclock::time_point now)
{
    r.pacebase = now;
    r.pacesteps = r.st.steps;
}

// The steps due at now, or 0 and in wait how long until the next are. Above 1,000
// a second they are made a millisecond's worth at a time: one look at the keyboard
// per few steps would cost more than the steps.
uint64_t due(runstate& r, runclock::time_point now, runclock::duration& wait)
{
    const int64_t limit = r.st.limit;
    double elapsed = std::chrono::duration<double>(now - r.pacebase).count();
    double made = static_cast<double>(r.st.steps - r.pacesteps);
    double owed = elapsed * static_cast<double>(limit) - made;
    double batch = std::max<double>(1, static_cast<double>(limit / 1000));
    if (owed >= batch) {
        if (owed > static_cast<double>(limit) / 4 + 1) {
            pacefrom(r, now);
            return 1;
        }
        return static_cast<uint64_t>(owed);
    }
    double next = (made + batch) / static_cast<double>(limit) - elapsed;  // seconds
    wait = std::max<runclock::duration>(std::chrono::ceil<runclock::duration>(std::chrono::duration<double>(next)),
                                        std::chrono::microseconds(1));  // never a wait of nothing
    return 0;
}

void ratefrom(runstate& r, runclock::time_point now)
{
    r.ratebase = now;
    r.ratesteps = r.st.steps;
}

void measure(runstate& r, runclock::time_point now)
{
    if (now - r.ratebase < rateperiod)
        return;
    r.st.rate = static_cast<double>(r.st.steps - r.ratesteps) / std::chrono::duration<double>(now - r.ratebase).count();
    ratefrom(r, now);
}

// What the hosts show of the machine: its pixel folded into the screen.
void describe(runstate& r, const machine& m, const screen& s)
{
    r.st.x = foldrem(m.x, scrw);
    r.st.y = foldrem(m.y, scrh);
    r.st.dir = foldrem(m.dir, 4);
    r.st.state = m.state;
    r.st.colour = getpix(s, m.x, m.y);
}

void pause(runstate& r, const machine& m, const screen& s)
{
    r.st.paused = true;
    r.st.goal = never;
    describe(r, m, s);
}

void resume(runstate& r)
{
    r.st.paused = false;
    if (r.armed && r.st.steps >= r.c.pauseat)
        r.armed = false;  // stepped past it by hand
    runclock::time_point now = r.c.now();
    pacefrom(r, now);
    ratefrom(r, now);
}

// The run from its start, or from step 0 again: paused if asked, or at a pause at 0.
void enter(runstate& r, const machine& m, const screen& s)
{
    r.st.goal = never;
    r.armed = r.c.pauseat != never;
    r.st.paused = r.c.paused;
    if (!r.st.paused) {
        runclock::time_point now = r.c.now();
        pacefrom(r, now);
        ratefrom(r, now);
        if (r.armed && r.st.steps >= r.c.pauseat) {
            r.armed = false;
            r.st.paused = true;
        }
    }
    describe(r, m, s);
}

void end(runstate& r, int ending)
{
    r.st.ended = true;
    r.ending = ending;
}

// A key while a step to go to is typed.
void typed(runstate& r, int code)
{
    runstatus& st = r.st;
    if (r.skipcode) {
        r.skipcode = false;
        return;
    }
    size_t n = std::strlen(st.entry);
    if (code == 0)
        r.skipcode = true;
    else if (code >= '0' && code <= '9' && n < 19) {
        st.entry[n] = static_cast<char>(code);
        st.entry[n + 1] = 0;
    } else if (code == 8 && n > 0) {
        st.entry[n - 1] = 0;
    } else if (code == 13 || code == esc) {
        uint64_t target = 0;
        bool go = code == 13 && readcount(st.entry, target);
        st.entering = false;
        st.entry[0] = 0;
        if (go)
            seekto(r, target);
    }
}

// A change by hand: a block painted (within the screen, corners in any order), the
// machine moved onto a pixel, its heading or state set.
void edit(machine& m, screen& s, const event& ev)
{
    auto part = [&](int i) { return static_cast<int>((ev.arg >> (16 * i)) & 0xffff); };
    switch (ev.type) {
    case event::paint: {
        int x1 = std::min(part(0), scrw - 1), y1 = std::min(part(1), scrh - 1);
        int x2 = std::min(part(2), scrw - 1), y2 = std::min(part(3), scrh - 1);
        for (int y = std::min(y1, y2); y <= std::max(y1, y2); y++)
            for (int x = std::min(x1, x2); x <= std::max(x1, x2); x++)
                s.pix[y * scrw + x] = static_cast<uint8_t>(ev.code);
        break;
    }
    case event::place:
        m.x = static_cast<int16_t>(std::min(part(0), scrw - 1));
        m.y = static_cast<int16_t>(std::min(part(1), scrh - 1));
        break;
    case event::heading:
        m.dir = static_cast<int16_t>(ev.code & 3);
        break;
    case event::setstate:
        m.state = static_cast<int16_t>(std::clamp(ev.code, 0, nstates - 1));
        break;
    default:
        break;
    }
}

// One event; true if it changed what the hosts show.
bool judge(runstate& r, machine& m, screen& s, const event& ev)
{
    const bool paused = r.st.paused;
    int code = ev.code;
    if (r.st.entering && (ev.type == event::key || ev.type == event::brk)) {
        typed(r, ev.type == event::brk ? ctrlc : code);
        return true;
    }
    switch (ev.type) {
    case event::back:
        return stepback(r).show;
    case event::restart:
        return restart(r, m, s).show;
    case event::go:
        r.st.entering = r.c.keep != nullptr;
        r.st.entry[0] = 0;
        r.skipcode = false;
        return true;
    case event::save:
        r.saving = true;
        return false;
    case event::picture:
    case event::whole:
        return false;
    case event::paint:
    case event::place:
    case event::heading:
    case event::setstate:
        if (!paused)
            return false;
        edit(m, s, ev);
        painted(r, m, s);
        return true;
    case event::closed:
        end(r, 0);
        return true;
    case event::stop:
        end(r, ev.code);
        return true;
    case event::lost:
        end(r, displaylost);
        return true;
    case event::slower:
    case event::faster:
        setlimit(r, ev.type == event::slower ? slower(r.st.limit) : faster(r.st.limit));
        return true;
    case event::brk:
        if (!paused) {
            end(r, SIGINT);
            return true;
        }
        code = ctrlc;
        break;
    case event::key:
        break;
    }
    const bool p = code == 'p' || code == 'P';
    if (!paused) {
        if (p)
            pause(r, m, s);
        else if (code == esc)
            end(r, 0);
        return p || code == esc;
    }
    if (p || code == esc) {
        resume(r);
        return true;
    }
    turingstep(m, s);
    r.st.steps++;
    if (r.c.keep)
        atmark(*r.c.keep, r.st.steps, m, s);
    describe(r, m, s);
    return true;
}

// The watched file, if a look is due. Saved and loaded, the run starts again from
// step 0, as it began.
watcher::outcome look(runstate& r, machine& m, screen& s, runclock::time_point now)
{
    if (!r.c.watch || now < r.nextlook)
        return watcher::unchanged;
    r.nextlook = now + lookperiod;
    watcher::outcome o = r.c.watch->reload(m, s, r.st, r.reloadstop);
    if (o != watcher::unchanged)
        r.noteuntil = {};  // the note is the watched file's now
    if (o == watcher::loaded) {
        r.st.steps = 0;
        if (r.c.keep)
            starttimeline(*r.c.keep, m, s);
        enter(r, m, s);
    }
    return o;
}

// A stretch of the way to st.goal, about seekslice long; paused there once reached.
ticked go(runstate& r, engine& e, machine& m, screen& s)
{
    struct until {
        runclock::time_point (*now)();
        runclock::time_point end;
    } u {r.c.now, r.c.now() + seekslice};
    stopcheck stop {[](uint64_t, void* a) {
                         auto* p = static_cast<until*>(a);
                         return p->now() >= p->end;
                     },
                     &u};
    uint64_t at = r.st.steps;
    bool there = seek(*r.c.keep, e, m, s, at, r.st.goal, stop);
    r.st.steps = at;
    if (there) {
        if (r.armed && r.st.steps >= r.c.pauseat)
            r.armed = false;
        pause(r, m, s);
    } else {
        describe(r, m, s);
    }
    return {.show = true};
}

ticked run(runstate& r, engine& e, machine& m, screen& s)
{
    if (r.st.goal != never && r.c.keep)
        return go(r, e, m, s);
    const runclock::time_point start = r.c.now();
    runclock::time_point t0 = start;
    if (look(r, m, s, t0) == watcher::loaded)
        return {.show = true};
    for (;;) {
        uint64_t n = r.slice;
        if (r.armed)
            n = std::min(n, r.c.pauseat - r.st.steps);
        if (r.c.keep)
            n = std::min(n, nextmark(*r.c.keep, r.st.steps) - r.st.steps);
        if (r.st.limit != nolimit) {
            runclock::duration wait {};
            uint64_t d = due(r, t0, wait);
            if (d == 0)
                return {.show = true, .wait = std::min<runclock::duration>(wait, longestsleep)};
            n = std::min(n, d);
        }
        runsteps(e, m, s, n);
        r.st.steps += n;
        if (r.c.keep)
            atmark(*r.c.keep, r.st.steps, m, s);
        describe(r, m, s);
        runclock::time_point t1 = r.c.now();
        adapt(r, t1 - t0);
        measure(r, t1);
        if (r.armed && r.st.steps >= r.c.pauseat) {
            r.armed = false;
            r.st.paused = true;
            return {.show = true};
        }
        if (r.budget <= runclock::duration::zero() || (t1 - start) + (t1 - t0) > r.budget)
            return {.show = true};
        t0 = t1;
    }
}

}  // namespace

runstate beginrun(const runstatus& st, const runcontrol& c, const machine& m, const screen& s)
{
    runstate r;
    r.st = st;
    r.c = c;
    r.nextlook = c.now() + lookperiod;
    if (c.keep)
        starttimeline(*c.keep, m, s);
    enter(r, m, s);
    return r;
}

void setlimit(runstate& r, int64_t limit)
{
    r.st.limit = limit;
    pacefrom(r, r.c.now());
}

bool readcount(std::string_view v, uint64_t& out)
{
    if (v.empty() || v.size() > 19)
        return false;
    uint64_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    out = n;
    return true;
}

ticked runto(runstate& r, uint64_t count)
{
    if (r.st.ended || count <= r.st.steps)
        return {};
    r.c.pauseat = count;
    r.armed = true;
    if (r.st.paused)
        resume(r);
    return {.show = true};
}

ticked seekto(runstate& r, uint64_t count)
{
    if (r.st.ended || !r.c.keep)
        return {};
    r.st.goal = count;
    r.st.paused = false;
    return {.show = true};
}

ticked stepback(runstate& r)
{
    if (r.st.steps == 0)
        return {};
    return seekto(r, r.st.steps - 1);
}

ticked restart(runstate& r, machine& m, screen& s)
{
    if (r.st.ended || !r.c.keep)
        return {};
    const checkpoint& start = *r.c.keep->kept.front();
    m = start.m;
    s = start.s;
    r.st.steps = 0;
    enter(r, m, s);
    return {.show = true};
}

void painted(runstate& r, const machine& m, const screen& s)
{
    if (r.c.keep)
        edited(*r.c.keep, r.st.steps, m, s);
    describe(r, m, s);
}

void tellnote(runstate& r, const std::string& text)
{
    if (r.st.note[0] && r.noteuntil == runclock::time_point {})
        return;  // a lasting note says more
    std::snprintf(r.st.note, sizeof r.st.note, "%s", text.c_str());
    r.noteuntil = r.c.now() + notetime;
}

ticked runtick(runstate& r, engine& e, machine& m, screen& s, std::span<const event> events)
{
    if (r.st.ended)
        return {.ended = true};
    bool cleared = false;
    if (r.noteuntil != runclock::time_point {} && r.c.now() >= r.noteuntil) {
        r.st.note[0] = 0;
        r.noteuntil = {};
        cleared = true;
    }
    if (events.empty()) {
        if (!r.st.paused) {
            ticked t = run(r, e, m, s);
            t.show |= cleared;
            return t;
        }
        return {.show = cleared || look(r, m, s, r.c.now()) != watcher::unchanged};
    }
    ticked t;
    t.show = cleared;
    for (const event& ev : events) {
        t.show |= judge(r, m, s, ev);
        if (r.st.ended)
            return {.show = true, .ended = true};
    }
    t.save = r.saving;
    r.saving = false;
    return t;
}
