#include "runloop.h"

int runloop(engine& e, machine& m, screen& s, host& h, runstatus& st, const runcontrol& c)
{
    runstate r = beginrun(st, c, m, s);
    h.present(s, r.st);
    for (;;) {
        ticked t;
        // An event first: a slice waits until none does.
        if (r.st.paused ? !c.watch || h.waitevent(lookperiod) : h.kbhit()) {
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
        if (t.show)
            h.present(s, r.st);
    }
}
