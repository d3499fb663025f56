#include "runloop.h"

#include <chrono>
#include <csignal>

namespace {

constexpr int esc = 27;
constexpr int ctrlc = 3;  // what a break is, read as a key

// Steps between two looks at the keyboard. A look may cost a system call, so it is
// not paid per step; the slice is sized from the clock so that a key is answered
// within about half a millisecond whatever the machine's speed.
struct slicer {
    uint64_t n = 256;
    void adapt(std::chrono::steady_clock::duration took)
    {
        using namespace std::chrono_literals;
        if (took < 250us && n < (uint64_t(1) << 24))
            n *= 2;
        else if (took > 1ms && n > 16)
            n /= 2;
    }
};

// How an event that is not a key ends the run: 0 as Esc does, a signal's number, or
// displaylost.
int ending(const event& e)
{
    switch (e.type) {
    case event::brk:
        return SIGINT;
    case event::stop:
        return e.code;
    case event::lost:
        return displaylost;
    default:
        return 0;
    }
}

}  // namespace

int runloop(engine& e, machine& m, screen& s, host& h, runstatus& st)
{
    slicer slice;
    for (;;) {
        st.paused = false;
        while (!h.kbhit()) {
            auto t0 = std::chrono::steady_clock::now();
            runsteps(e, m, s, slice.n);
            st.steps += slice.n;
            h.present(s, st);
            slice.adapt(std::chrono::steady_clock::now() - t0);
        }
        event ev = h.nextevent();
        if (ev.type != event::key)
            return ending(ev);
        if (ev.code == 'p' || ev.code == 'P') {
            st.paused = true;
            h.present(s, st);
            for (;;) {
                event step = h.nextevent();
                if (step.type == event::brk)
                    step = {event::key, ctrlc};
                if (step.type != event::key)
                    return ending(step);
                if (step.code == 'p' || step.code == 'P' || step.code == esc)
                    break;
                turingstep(m, s);
                st.steps++;
                h.present(s, st);
            }
        }
        if (ev.code == esc)
            return 0;
    }
}
