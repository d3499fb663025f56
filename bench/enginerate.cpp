// veldrift-rate: steps per second of runsteps on the four bench machines, one line
// each ("langton 123456789"), with nothing but the standard library, so the same
// file builds natively and to WebAssembly (scripts/bench-web compares the two).
//
//   veldrift-rate [SECONDS]     how long to step each machine (default 1)
//
// Each machine steps onward in runs of a million steps on a screen that starts blank,
// after one run to warm up, as veldrift-bench's runsteps benchmarks do.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "machines.h"

int main(int argc, char** argv)
{
    using clk = std::chrono::steady_clock;
    constexpr uint64_t run = 1 << 20;
    const double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
    for (const benchmachines::bench& b : benchmachines::benches) {
        auto w = benchmachines::rigged(b.rules);
        runsteps(w->e, w->m, w->s, run);
        uint64_t steps = 0;
        const clk::time_point t0 = clk::now();
        double took = 0;
        do {
            runsteps(w->e, w->m, w->s, run);
            steps += run;
            took = std::chrono::duration<double>(clk::now() - t0).count();
        } while (took < seconds);
        std::printf("%s %.0f\n", b.name, double(steps) / took);
    }
    return 0;
}
