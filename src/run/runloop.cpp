#include "runloop.h"

#include <chrono>

#include "runrules.h"

namespace {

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
        verdict v = judge(false, h.nextevent());
        if (v.act == verdict::end)
            return v.ending;
        if (v.act == verdict::pause) {
            st.paused = true;
            h.present(s, st);
            for (;;) {
                verdict p = judge(true, h.nextevent());
                if (p.act == verdict::end)
                    return p.ending;
                if (p.act == verdict::resume)
                    break;
                turingstep(m, s);
                st.steps++;
                h.present(s, st);
            }
        }
    }
}
