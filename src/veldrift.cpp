/*
 * Loads a machine from the file named on the command line and steps it in slices between looks at
 * the keyboard, redrawing after each slice. veldrift prepares the machine, the screen and the
 * platform, then hands them to runloop, which passes the step count back through runstatus. Once
 * grafixmode has run, each way out calls textmode before it prints.
 */
#include "veldrift.h"

#include <chrono>
#include <cstdio>

#include "progfile.h"
#include "texts.h"

namespace {

constexpr int esc = 27;

// Steps between two looks at the keyboard. A look costs a system call, so it is
// not paid per step; the slice is sized from the clock so that a key is answered
// within about half a millisecond whatever the machine's speed.
struct slicer {
    // Doubles below 250us and halves above 1ms. The gap is wider than a factor of two, so a slice
    // doubled from 200us lands near 400us and stays there. n keeps to powers of two from 16 to
    // 2^24.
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

int runloop(machine& m, screen& s, platform& p, runstatus& st)
{
    slicer slice;
    for (;;) {
        st.paused = false;
        while (!p.kbhit()) {
            if (int sig = stopsignal())
                return sig;
            auto t0 = std::chrono::steady_clock::now();
            runsteps(m, s, slice.n);
            st.steps += slice.n;
            p.present(s, st);
            slice.adapt(std::chrono::steady_clock::now() - t0);
        }
        int key = p.getch();
        // A negative key leaves the loop with whatever stopsignal reports; a 0 there counts as a
        // normal end.
        if (key < 0)
            return stopsignal();
        if (key == 'p' || key == 'P') {
            st.paused = true;
            p.present(s, st);
            int stepkey = p.getch();
            while (stepkey >= 0 && stepkey != 'p' && stepkey != 'P' && stepkey != esc) {
                turingstep(m, s);
                st.steps++;
                p.present(s, st);
                stepkey = p.getch();
            }
            if (stepkey < 0)
                return stopsignal();
        }
        if (key == esc)
            return 0;
    }
}

int veldrift(int argc, char** argv, std::unique_ptr<platform> (*open)())
{
    auto m = std::make_unique<machine>();
    auto s = std::make_unique<screen>();
    startup(*m);
    catchstops();

    if (argc != 2) {
        for (const char* line : usagetext)
            std::fputs(line, stdout);
        return 2;
    }
    FILE* fptr = openprogram(argv[1]);
    if (!fptr) {
        std::fputs(formattext(missingfile, {argv[1]}).c_str(), stdout);
        return 1;
    }

    std::unique_ptr<platform> p = open();
    clearscreen(*s);
    p->grafixmode(*s);
    loadresult res = loadprogram(fptr, *m, *s);
    std::fclose(fptr);
    if (!res.ok()) {
        p->textmode();
        std::fputs(res.line1.c_str(), stdout);
        std::fputs(res.line2.c_str(), stdout);
        return 1;
    }

    runstatus st;
    st.name = argv[1];
    int sig = runloop(*m, *s, *p, st);
    p->textmode();
    // By shell custom: SIGTERM, 15, gives 143.
    if (sig)
        return 128 + sig;
    std::fputs(bannerline1, stdout);
    std::fputs(steptext(st.steps).c_str(), stdout);
    return 0;
}
