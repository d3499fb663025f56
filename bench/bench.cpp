// veldrift-bench: steps per second of runsteps and of a plain turingstep loop, and
// their ratio, for four machines (Langton's ant, a 4-colour ant (RLLR), a 16-state
// 2-colour turmite and a 64-state 64-colour random table) and every program in
// examples/; runmany's machine-steps a second for 1, 2, 4 and 8 machines against
// one at a time; then the time runjump takes to reach step 10^15 on the machines
// that enter a cycle, and on a counter that circles a few pixels before it does;
// and runjumps' cycle searches of 1, 4 and 16 machines side by side on one thread.
//
//   build/veldrift-bench [Google Benchmark flags]     (scripts/bench builds and runs it)
//
// Each benchmark steps one machine onward in runs of a million steps from its start
// (a blank screen, or the program's picture) with runsteps, as it is or with its tiles
// left out; the machine is not reset between runs, so both walk the same kind of
// path. After the usual table, a summary gives per machine runsteps against the plain
// turingstep loop and their ratio (goal: 6x), from rounds in which the two take turns
// on the same stretch of the path, runsteps with its tiles left out and what the tiles
// gain, the share of steps taken by tiles, time-stamp counter cycles per step, and the
// way the engine picked the colour ahead.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/progfile.h"
#include "machines.h"
#include "engine/jump.h"
#include "engine/world.h"

namespace {

constexpr uint64_t run = 1 << 20;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct bench {
    std::string name;
    std::shared_ptr<const world> start;  // the machine and screen to start from
};

// A machine of the four, as a start to step from.
std::shared_ptr<const world> start(void (*rules)(machine&))
{
    return benchmachines::rigged(rules);
}

// The programs in examples/, in name order; those that do not load are left out.
std::vector<bench> examples()
{
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& f : std::filesystem::directory_iterator(VELDRIFT_EXAMPLES, ec))
        if (f.path().extension() == ".tm")
            files.push_back(f.path());
    std::sort(files.begin(), files.end());
    std::vector<bench> out;
    for (const auto& f : files) {
        std::shared_ptr<world> w = newworld();
        FILE* fp = openprogram(f.c_str());
        if (!fp)
            continue;
        bool ok = loadprogram(fp, w->m, w->s).ok();
        std::fclose(fp);
        if (ok)
            out.push_back({f.filename().string(), w});
    }
    return out;
}

std::map<std::string, const char*> picked;  // the pick each machine's engine ended with
std::map<std::string, double> tileshare;     // the share of its steps taken by tiles
std::map<std::string, double> cycles;        // time-stamp counter cycles per step

uint64_t stamp()
{
#if defined(__x86_64__)
    return __builtin_ia32_rdtsc();
#else
    return 0;
#endif
}

// runsteps as it is, or with the tiles left out (pixels), to show what they add.
void byrunsteps(benchmark::State& st, const bench* b, bool pixels)
{
    auto w = std::make_unique<world>(*b->start);
    if (pixels)
        w->e.set({.tiles = engine::tiles::off});
    uint64_t t0 = stamp(), steps = 0;
    for (auto _ : st) {
        runsteps(w->e, w->m, w->s, run);
        benchmark::DoNotOptimize(w->s.pix);
        steps += run;
    }
    st.counters["steps/s"] = benchmark::Counter(double(run) * double(st.iterations()), benchmark::Counter::kIsRate);
    if (!pixels) {
        engine::stats c = w->e.counted();
        // the pixel loop's kernel that took most of its steps
        picked[b->name] = c.bystate > c.branchpick + c.flatpick ? "by state"
                          : c.flatpick > c.branchpick         ? "no branch"
                                                              : "branch";
        tileshare[b->name] = double(c.bytiles) / double(steps);
        cycles[b->name] = double(stamp() - t0) / double(steps);
    }
}

// runsteps against turingstep in rounds that take turns, on two copies of the
// machine's start, a million steps each a round, so that both step the same stretch
// of the path in each round: the rates (medians of the rounds) and the ratio (the
// median of the rounds' ratios). On a machine shared with other work the speed
// drifts by more than the gap between two benchmarks run seconds apart; a round's
// two runs are milliseconds apart.
struct paired {
    double fast, ref, ratio;
};

paired inturns(const bench& b)
{
    using clock = std::chrono::steady_clock;
    // First onward to where the benchmarks above spend most of their time; the
    // start's first million steps are often not like the rest.
    auto fast = std::make_unique<world>(*b.start);
    runsteps(fast->e, fast->m, fast->s, 64 * run);
    auto ref = std::make_unique<world>(*fast);
    std::vector<double> f, r, q;
    for (int round = 0; round < 9; round++) {
        auto t0 = clock::now();
        runsteps(fast->e, fast->m, fast->s, run);
        auto t1 = clock::now();
        for (uint64_t i = 0; i < run; i++)
            turingstep(ref->m, ref->s);
        auto t2 = clock::now();
        double tf = std::chrono::duration<double>(t1 - t0).count(), tr = std::chrono::duration<double>(t2 - t1).count();
        f.push_back(double(run) / tf);
        r.push_back(double(run) / tr);
        q.push_back(tr / tf);
    }
    return {median(f), median(r), median(q)};
}

// runmany on K copies of a machine, each started at its own place, against runsteps
// on the same copies one after another: machine-steps a second on this one core,
// medians of interleaved rounds, and the median of the rounds' ratios.
void many(const std::vector<bench>& all)
{
    std::printf("\n%-20s %4s %18s %18s %8s\n", "runmany", "K", "machine-steps/s", "one at a time", "ratio");
    for (const char* name : {"langton", "ant4", "turmite16", "random64", "llrrrlrlrllr.tm"}) {
        auto b = std::find_if(all.begin(), all.end(), [&](const bench& x) { return x.name == name; });
        if (b == all.end())
            continue;
        for (int k : {1, 2, 4, 8}) {
            std::vector<std::unique_ptr<world>> lock, alone;
            std::vector<world*> group;
            for (int i = 0; i < k; i++) {
                lock.push_back(std::make_unique<world>(*b->start));
                lock[i]->m.x = static_cast<int16_t>(40 + 31 * i);
                lock[i]->m.y = static_cast<int16_t>(30 + 17 * i);
                alone.push_back(std::make_unique<world>(*lock[i]));
                group.push_back(lock[i].get());
            }
            std::vector<double> lockrate, alonerate, ratio;
            using clock = std::chrono::steady_clock;
            const double steps = double(k) * double(run);
            for (int round = 0; round < 12; round++) {
                auto t0 = clock::now();
                runmany(group.data(), k, run);
                auto t1 = clock::now();
                for (auto& w : alone)
                    runsteps(w->e, w->m, w->s, run);
                auto t2 = clock::now();
                double tlock = std::chrono::duration<double>(t1 - t0).count();
                double talone = std::chrono::duration<double>(t2 - t1).count();
                lockrate.push_back(steps / tlock);
                alonerate.push_back(steps / talone);
                ratio.push_back(talone / tlock);
            }
            std::printf("%-20s %4d %18.0f %18.0f %7.2fx\n", name, k, median(lockrate), median(alonerate),
                        median(ratio));
        }
    }
}

// A binary counter of 20 bits on a row: it walks back and forth over its low digits,
// back at one pixel with one heading and state every few steps while the screen
// changes, for 2^20 increments until it overflows into the wall (colour 3) and starts
// again. The cycle search sees the kept place come back without the screen most
// steps.
constexpr char counter20[] =
    "position 135 100 direction east state 1 pixel 161 100 2 pixel 140 100 3 "
    "table 0 1 0 0 0 0 0 1 1 2 0 3 1 3 2 1 0 1 0 0 1 1 1 1 0 1 3 1 3 0 1 2 0 2 2 endtable end";

// The best of a few runs of runjump to step 10^15, each from the start.
void jumps(std::vector<bench> all)
{
    std::shared_ptr<world> counter = newworld();
    if (loadprogram(counter20, sizeof counter20 - 1, counter->m, counter->s).ok())
        all.push_back({"counter20", counter});
    const char* cycling[] = {"turmite16",    "diamond.tm",        "framed-ant.tm",
                             "snowflake.tm", "turmite-spiral.tm", "counter20"};
    std::printf("\n%-20s %12s %10s %12s\n", "runjump to 10^15", "mu", "lambda", "time");
    for (const char* name : cycling) {
        auto b = std::find_if(all.begin(), all.end(), [&](const bench& x) { return x.name == name; });
        if (b == all.end())
            continue;
        double best = 1e9;
        cycle c;
        for (int i = 0; i < 5; i++) {
            auto w = std::make_unique<world>(*b->start);
            auto t0 = std::chrono::steady_clock::now();
            c = runjump(w->e, w->m, w->s, 1000000000000000ull);
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        std::printf("%-20s %12llu %10llu %9.1f ms\n", name, static_cast<unsigned long long>(c.mu),
                    static_cast<unsigned long long>(c.lambda), best * 1e3);
    }
}

// Cycle searches of many machines on one thread, as the renderer's with more files
// than threads: runjumps on 1, 4 and 16 copies of a machine that does not cycle in
// the steps (each started a little apart), the best of a few runs each, and each
// time against the time of one (a thread of 15 files, of 60 and of 240 on 15 cores;
// the work is 4 and 16 times as much).
void searches(const std::vector<bench>& all)
{
    constexpr uint64_t steps = 1 << 23;
    std::printf("\n%-20s %6s %12s %18s %8s\n", "runjumps, 2^23 steps", "K", "time", "machine-steps/s", "vs K=1");
    for (const char* name : {"langton", "random64", "llrrrlrlrllr.tm", "lrrrrlllrrr.tm"}) {
        auto b = std::find_if(all.begin(), all.end(), [&](const bench& x) { return x.name == name; });
        if (b == all.end())
            continue;
        double one = 0;
        for (int k : {1, 4, 16}) {
            double best = 1e30;
            for (int round = 0; round < 3; round++) {
                std::vector<std::unique_ptr<world>> ws;
                std::vector<world*> group;
                for (int i = 0; i < k; i++) {
                    ws.push_back(std::make_unique<world>(*b->start));
                    ws[i]->m.x = static_cast<int16_t>((ws[i]->m.x + 7 * i) % scrw);
                    ws[i]->m.y = static_cast<int16_t>((ws[i]->m.y + 5 * i) % scrh);
                    group.push_back(ws[i].get());
                }
                std::vector<cycle> out(k);
                auto t0 = std::chrono::steady_clock::now();
                runjumps(group.data(), k, steps, nullptr, out.data());
                best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            }
            if (k == 1)
                one = best;
            std::printf("%-20s %6d %9.1f ms %18.0f %7.2fx\n", name, k, best * 1e3, double(k) * double(steps) / best,
                        best / one);
        }
    }
}

// The console table as usual, and each run's steps/s kept for the summary.
class summary : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> rate;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration || r.aggregate_name == "mean")
                rate[r.run_name.function_name] = r.counters.at("steps/s");
    }
};

}  // namespace

int main(int argc, char** argv)
{
    std::vector<bench> all = {
        {"langton", start(benchmachines::langton)},
        {"ant4", start(benchmachines::rllr)},
        {"turmite16", start(benchmachines::turmite16)},
        {"random64", start(benchmachines::random64)},
    };
    for (bench& b : examples())
        all.push_back(b);
    for (const bench& b : all) {
        benchmark::RegisterBenchmark(("runsteps/" + b.name).c_str(), byrunsteps, &b, false)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("pixels/" + b.name).c_str(), byrunsteps, &b, true)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    summary rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    benchmark::Shutdown();

    std::printf("\nrunsteps and turingstep in turns, nine rounds of a million steps each (medians);\n"
                "no tiles and tiles' gain from the benchmarks above\n");
    std::printf("%-20s %12s %12s %7s %12s %6s %6s %7s  %s\n", "machine", "runsteps/s", "turingstep/s", "ratio",
                "no tiles/s", "tiles", "share", "cycles", "pick");
    for (const bench& b : all) {
        auto fast = rep.rate.find("runsteps/" + b.name);
        auto pix = rep.rate.find("pixels/" + b.name);
        if (fast == rep.rate.end() || pix == rep.rate.end())
            continue;
        paired p = inturns(b);
        std::printf("%-20s %12.0f %12.0f %6.2fx %12.0f %5.2fx %5.0f%% %7.2f  %s%s\n", b.name.c_str(), p.fast, p.ref,
                    p.ratio, pix->second, fast->second / pix->second, 100 * tileshare[b.name], cycles[b.name],
                    picked[b.name], p.ratio < 6 ? "  (below 6x)" : "");
    }
    many(all);
    jumps(all);
    searches(all);
    return 0;
}
