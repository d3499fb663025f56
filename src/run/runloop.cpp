#include "runloop.h"

#include <algorithm>

#include "runrules.h"

namespace {

using namespace std::chrono_literals;

constexpr auto longestsleep = 10ms;  // a paced run still hands the host a frame this often
constexpr auto lookperiod = 250ms;   // how often a watched file is looked at
constexpr auto rateperiod = 500ms;   // the measured rate is brought up to date this often

// Steps between two looks at the keyboard. A look may cost a system call, so it is
// not paid per step; the slice is sized from the clock so that a key is answered
// within about half a millisecond whatever the machine's speed.
struct slicer {
    uint64_t n = 256;
    void adapt(runclock::duration took)
    {
        if (took < 250us && n < (uint64_t(1) << 24))
            n *= 2;
        else if (took > 1ms && n > 16)
            n /= 2;
    }
};

// Under a limit: how many steps are due by the clock, counted from a base that is
// set again whenever the limit changes or the run was held up (paused, or behind by
// more than a quarter of a second, which is not made up in a burst).
struct pacer {
    runclock::time_point base;
    uint64_t basesteps = 0;

    void reset(runclock::time_point now, uint64_t steps)
    {
        base = now;
        basesteps = steps;
    }
    // The steps due at now, or 0 and in wait how long until the next are. Above
    // 1,000 a second they are made a millisecond's worth at a time: one look at the
    // keyboard per few steps would cost more than the steps.
    uint64_t due(runclock::time_point now, uint64_t steps, int64_t limit, runclock::duration& wait)
    {
        double elapsed = std::chrono::duration<double>(now - base).count();
        double made = static_cast<double>(steps - basesteps);
        double owed = elapsed * static_cast<double>(limit) - made;
        double batch = std::max<double>(1, static_cast<double>(limit / 1000));
        if (owed >= batch) {
            if (owed > static_cast<double>(limit) / 4 + 1) {
                reset(now, steps);
                return 1;
            }
            return static_cast<uint64_t>(owed);
        }
        double next = (made + batch) / static_cast<double>(limit) - elapsed;  // seconds
        wait = std::max<runclock::duration>(std::chrono::ceil<runclock::duration>(std::chrono::duration<double>(next)),
                                            std::chrono::microseconds(1));  // never a wait of nothing
        return 0;
    }
};

// The steps made per second of running, for the hosts to show.
struct ratemeter {
    runclock::time_point mark;
    uint64_t marksteps = 0;

    void start(runclock::time_point now, uint64_t steps)
    {
        mark = now;
        marksteps = steps;
    }
    void measure(runclock::time_point now, runstatus& st)
    {
        if (now - mark < rateperiod)
            return;
        st.rate = static_cast<double>(st.steps - marksteps) / std::chrono::duration<double>(now - mark).count();
        start(now, st.steps);
    }
};

// What the hosts show of the machine.
void describe(const machine& m, const screen& s, runstatus& st)
{
    st.x = foldrem(m.x, scrw);
    st.y = foldrem(m.y, scrh);
    st.dir = foldrem(m.dir, 4);
    st.state = m.state;
    st.colour = getpix(s, m.x, m.y);
}

bool speedkey(const event& e, runstatus& st)
{
    if (e.type == event::slower)
        st.limit = slower(st.limit);
    else if (e.type == event::faster)
        st.limit = faster(st.limit);
    else
        return false;
    return true;
}

}  // namespace

int runloop(engine& e, machine& m, screen& s, host& h, runstatus& st, const runcontrol& c)
{
    slicer slice;
    pacer pace;
    ratemeter rate;
    runclock::time_point nextlook = c.now() + lookperiod;
    bool paused = c.paused;
    bool armed = c.pauseat != never;  // the pause at a step count is still to come
    bool entered = true;              // the state was entered since the last event
    // A watched file saved and loaded: from step 0, in the state the run began in.
    auto restart = [&] {
        st.steps = 0;
        armed = c.pauseat != never;
        paused = c.paused;
        entered = true;
    };
    for (;;) {
        if (paused) {
            if (entered) {
                st.paused = true;
                describe(m, s, st);
                h.present(s, st);
                entered = false;
            }
            // Watched, the wait for a key is cut into looks at the file.
            if (c.watch && !h.waitevent(std::chrono::duration_cast<std::chrono::microseconds>(lookperiod))) {
                watcher::outcome o = c.watch->reload(m, s, st);
                if (o == watcher::loaded)
                    restart();
                else if (o == watcher::failed)
                    h.present(s, st);
                continue;
            }
            event ev = h.nextevent();
            if (speedkey(ev, st)) {
                h.present(s, st);
                continue;
            }
            verdict v = judge(true, ev);
            if (v.act == verdict::end)
                return v.ending;
            if (v.act == verdict::resume) {
                paused = false;
                entered = true;
                if (armed && st.steps >= c.pauseat)
                    armed = false;  // stepped past it by hand
                continue;
            }
            turingstep(m, s);
            st.steps++;
            describe(m, s, st);
            h.present(s, st);
            continue;
        }

        if (entered) {
            st.paused = false;
            runclock::time_point now = c.now();
            pace.reset(now, st.steps);
            rate.start(now, st.steps);
            entered = false;
        }
        if (armed && st.steps >= c.pauseat) {
            armed = false;
            paused = entered = true;
            continue;
        }
        if (h.kbhit()) {
            event ev = h.nextevent();
            if (speedkey(ev, st)) {
                pace.reset(c.now(), st.steps);
                continue;
            }
            verdict v = judge(false, ev);
            if (v.act == verdict::end)
                return v.ending;
            if (v.act == verdict::pause)
                paused = entered = true;
            continue;
        }
        runclock::time_point t0 = c.now();
        if (c.watch && t0 >= nextlook) {
            nextlook = t0 + lookperiod;
            if (c.watch->reload(m, s, st) == watcher::loaded) {
                restart();
                describe(m, s, st);
                h.present(s, st);
                continue;
            }
        }
        uint64_t n = slice.n;
        if (armed)
            n = std::min(n, c.pauseat - st.steps);
        if (st.limit != nolimit) {
            runclock::duration wait {};
            uint64_t due = pace.due(t0, st.steps, st.limit, wait);
            if (due == 0) {
                h.waitevent(std::chrono::ceil<std::chrono::microseconds>(std::min<runclock::duration>(wait, longestsleep)));
                h.present(s, st);  // the last step's frame, once the host has one due
                continue;
            }
            n = std::min(n, due);
        }
        runsteps(e, m, s, n);
        st.steps += n;
        describe(m, s, st);
        h.present(s, st);
        runclock::time_point t1 = c.now();
        slice.adapt(t1 - t0);
        rate.measure(t1, st);
    }
}
