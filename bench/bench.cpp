// veldrift-bench: steps per second of runsteps and of a plain turingstep loop, and
// their ratio, for four machines: Langton's ant, a 4-colour ant (RLLR), a 16-state
// 2-colour turmite and a 64-state 64-colour random table.
//
//   build/veldrift-bench [Google Benchmark flags]     (scripts/bench builds and runs it)
//
// Each benchmark steps one machine onward in runs of a million steps on a screen that
// starts blank; the machine is not reset between runs, so both engines walk the same
// kind of path. After the usual table, a summary gives the ratio per machine.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "machines.h"

namespace {

using namespace benchmachines;

constexpr uint64_t run = 1 << 20;

void byrunsteps(benchmark::State& st, void (*rules)(machine&))
{
    auto w = rigged(rules);
    for (auto _ : st) {
        runsteps(w->e, w->m, w->s, run);
        benchmark::DoNotOptimize(w->s.pix);
    }
    st.counters["steps/s"] = benchmark::Counter(double(run) * double(st.iterations()), benchmark::Counter::kIsRate);
}

void byturingstep(benchmark::State& st, void (*rules)(machine&))
{
    auto w = rigged(rules);
    for (auto _ : st) {
        for (uint64_t i = 0; i < run; i++)
            turingstep(w->m, w->s);
        benchmark::DoNotOptimize(w->s.pix);
    }
    st.counters["steps/s"] = benchmark::Counter(double(run) * double(st.iterations()), benchmark::Counter::kIsRate);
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
    for (const bench& b : benches) {
        benchmark::RegisterBenchmark((std::string("runsteps/") + b.name).c_str(), byrunsteps, b.rules)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("turingstep/") + b.name).c_str(), byturingstep, b.rules)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    summary rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    benchmark::Shutdown();

    std::printf("\n%-10s %16s %16s %8s\n", "machine", "runsteps/s", "turingstep/s", "ratio");
    for (const bench& b : benches) {
        auto fast = rep.rate.find(std::string("runsteps/") + b.name);
        auto ref = rep.rate.find(std::string("turingstep/") + b.name);
        if (fast == rep.rate.end() || ref == rep.rate.end())
            continue;
        std::printf("%-10s %16.0f %16.0f %7.2fx\n", b.name, fast->second, ref->second, fast->second / ref->second);
    }
    return 0;
}
