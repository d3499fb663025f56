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
#include <random>
#include <string>
#include <vector>

#include "engine/world.h"

namespace {

constexpr uint64_t run = 1 << 20;

void langton(machine& m)
{
    m.turn[0][0] = 1, m.output[0][0] = 1;
    m.turn[0][1] = 3, m.output[0][1] = 0;
}

void rllr(machine& m)
{
    const int16_t turns[4] = {1, 3, 3, 1};
    for (int c = 0; c < 4; c++)
        m.turn[0][c] = turns[c], m.output[0][c] = static_cast<int16_t>((c + 1) % 4);
}

// Random rules over the given states and colours, always from the same seed.
void randomtable(machine& m, int states, int colors, uint64_t seed)
{
    std::mt19937_64 g(seed);
    for (int s = 0; s < states; s++)
        for (int c = 0; c < colors; c++) {
            m.turn[s][c] = static_cast<int16_t>(g() % 4);
            m.output[s][c] = static_cast<int16_t>(g() % colors);
            m.nextstate[s][c] = static_cast<int16_t>(g() % states);
        }
}

void turmite16(machine& m) { randomtable(m, 16, 2, 16); }
void random64(machine& m) { randomtable(m, 64, 64, 64); }

std::unique_ptr<world> rigged(void (*rules)(machine&))
{
    auto w = newworld();
    rules(w->m);
    return w;
}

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

struct bench {
    const char* name;
    void (*rules)(machine&);
} benches[] = {
    {"langton", langton},
    {"ant4", rllr},
    {"turmite16", turmite16},
    {"random64", random64},
};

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
