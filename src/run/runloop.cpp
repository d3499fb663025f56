#include "runloop.h"

#include "savemoment.h"

namespace {

// A reload of the watched file asks, now and then, whether to stop: it does when an
// Esc, a break, the display's close or loss or a stop signal is among the events
// waiting. Those it took from the host wait here, in order, for the next tick. The
// host is asked at most every few milliseconds: a load asks between commands, and
// a look at a window's queue may cost a system call.
struct held {
    host& h;
    event ev[64];
    int n = 0;
    runclock::time_point next {};
};

bool ends(const event& ev)
{
    return ev.type != event::key || ev.code == 27;
}

bool reloadstop(uint64_t, void* arg)
{
    held& k = *static_cast<held*>(arg);
    const runclock::time_point now = runclock::now();
    if (now < k.next)
        return false;
    k.next = now + std::chrono::milliseconds(5);
    while (k.n < 64 && k.h.kbhit()) {
        k.ev[k.n] = k.h.nextevent();
        if (ends(k.ev[k.n++]))
            return true;
    }
    return k.n == 64;  // no room to look further: those first
}

}  // namespace

int runloop(engine& e, machine& m, screen& s, host& h, runstatus& st, const runcontrol& c)
{
    runstate r = beginrun(st, c, m, s);
    held k {h, {}, 0, {}};
    if (c.watch)
        r.reloadstop = {reloadstop, &k};
    h.present(s, r.st);
    for (;;) {
        ticked t;
        // An event first: a slice waits until none does.
        if (k.n > 0) {
            t = runtick(r, e, m, s, {k.ev, static_cast<size_t>(k.n)});
            k.n = 0;
        } else if (r.st.paused ? !c.watch || h.waitevent(lookperiod) : h.kbhit()) {
            event ev = h.nextevent();
            t = runtick(r, e, m, s, {&ev, 1});
        } else {
            t = runtick(r, e, m, s, {});
            if (t.wait > runclock::duration::zero())
                h.waitevent(std::chrono::ceil<std::chrono::microseconds>(t.wait));
        }
        if (t.ended) {
            st = r.st;
            return r.ending;
        }
        if (t.save) {
            tellnote(r, savemoment(m, s, r.st));
            t.show = true;
        }
        if (t.show)
            h.present(s, r.st);
    }
}
