// veldrift-planerate: the plane engine against the torus engine on the same four
// machines (steps a second of stepplane and of runsteps, and their ratio; goal 70%;
// and against the torus's pixel loop alone, with its tiles off; both engines step the
// first three machines by tiles, as their calls are long),
// and the time runplane takes to reach step 10^18 on Langton's ant along its
// highway (goal: under 10 ms).
//
//   build/veldrift-planerate            (scripts/bench runs it after veldrift-bench)
//
// Each machine runs from its start on a blank screen, in rounds of 2^20 steps that
// take turns between the two engines, 2^23 steps each after a round to warm up; the
// machine is not reset between rounds, so each walks on along its own path. The
// plane's machine walks on to places the torus never has: Langton's ant runs along
// its highway, the random turmites on theirs (a new chunk of 18 KB every few hundred
// steps, most of their time; the chunks left behind are stowed as a short record of
// their cells and their memory taken again, so the plane holds some MiB at the
// end, the last column).
//
// On the shared machine (pinned to a core, three runs taking turns with the plane
// before its records lost their seen bytes, took two bytes a cell and were homed by
// squares of chunks): against runsteps, Langton's ant 46 % (40 % before), the
// 4-colour ant 76 % (76 %), the 16-state turmite 19 % (14 %), the random table 33 %
// (27 %); holding 2.8, 0.4, 12 and 19 MiB at the end (6.4, 0.4, 27 and 37). The
// turmite makes a chunk every 253 steps, about 1.3 us of work each against 0.75 us
// of steps by pixels, which alone is under 70 %.
// Langton's ant and the 4-colour ant go by tiles (planetiles.cpp; in an earlier
// build, 33 % and 46 % with them off); the other two go by pixels (the turmite runs
// off too fast for tiles to pay, the random table has too many colours).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/plane.h"
#include "machines.h"

namespace {

using clk = std::chrono::steady_clock;

double seconds(clk::time_point a, clk::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main()
{
    constexpr uint64_t round = uint64_t(1) << 20;
    constexpr int rounds = 8;
    // The torus as runsteps steps it, and by its pixel loop alone (tiles off), which
    // is the kind of loop the plane has.
    std::printf("%-12s %14s %14s %14s %8s %8s %10s\n", "machine", "torus steps/s", "pixels steps/s", "plane steps/s",
                "plane", "/pixels", "plane MiB");
    for (const auto& b : benchmachines::benches) {
        auto w = benchmachines::rigged(b.rules);
        auto px = benchmachines::rigged(b.rules);
        engine::options off;
        off.tiles = engine::tiles::off;
        px->e.set(off);
        plane p;
        placeplane(p, w->m, w->s, uint64_t(2) << 30);
        runsteps(w->e, w->m, w->s, round);  // all warmed: tables packed, caches filled
        runsteps(px->e, px->m, px->s, round);
        stepplane(p, round);
        double torus = 0, pixels = 0, flat = 0;
        std::string err;
        for (int i = 0; i < rounds && err.empty(); i++) {
            auto t0 = clk::now();
            runsteps(w->e, w->m, w->s, round);
            auto t1 = clk::now();
            planerun r = stepplane(p, round);
            auto t2 = clk::now();
            runsteps(px->e, px->m, px->s, round);
            auto t3 = clk::now();
            err = r.err;
            torus += seconds(t0, t1);
            flat += seconds(t1, t2);
            pixels += seconds(t2, t3);
        }
        const double n = double(round) * rounds;
        if (!err.empty()) {
            std::printf("%-12s %s\n", b.name, err.c_str());
            continue;
        }
        std::printf("%-12s %14.3g %14.3g %14.3g %7.0f%% %7.0f%% %10.1f\n", b.name, n / torus, n / pixels, n / flat,
                    100 * torus / flat, 100 * pixels / flat, double(planebytes(p)) / (1 << 20));
    }

    // The jump: from the start each time, the whole run of runplane.
    auto w = benchmachines::rigged(benchmachines::langton);
    std::vector<double> times;
    planerun last;
    plane p;
    for (int i = 0; i < 21; i++) {
        auto t0 = clk::now();
        placeplane(p, w->m, w->s);
        last = runplane(p, 1000000000000000000ull);
        times.push_back(seconds(t0, clk::now()));
    }
    std::printf("\nLangton's ant to step 10^18 on the plane (runplane, median of 21): %.2f ms%s\n",
                1000 * median(times), last.ok() ? "" : (" -- " + last.err).c_str());
    std::printf("  x=%lld y=%lld dir=%d state=%d\n", static_cast<long long>(p.x), static_cast<long long>(p.y), p.m.dir,
                p.m.state);
    return 0;
}
