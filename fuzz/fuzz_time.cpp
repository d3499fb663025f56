// The time budget: any input of up to 64 KiB must load and paint its starting
// picture in under 50 ms. Built optimised and without sanitizers, so the clock
// measures the loader and not the checks. An input over budget is measured twice
// more and fails only if all three runs were slow, so a busy machine does not cry
// wolf. VELDRIFT_BUDGET_MS changes the budget (a smaller one finds the slowest
// inputs sooner).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/progfile.h"

namespace {

double budgetms()
{
    const char* e = std::getenv("VELDRIFT_BUDGET_MS");
    return e && *e ? std::atof(e) : 50.0;
}

double loadms(const uint8_t* data, size_t n, machine& m, screen& s)
{
    startup(m);
    clearscreen(s);
    auto t0 = std::chrono::steady_clock::now();
    loadprogram(data, n, m, s);
    std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - t0;
    return took.count();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t n)
{
    static const double budget = budgetms();
    static auto m = std::make_unique<machine>();
    static auto s = std::make_unique<screen>();
    if (n > 65536)
        return 0;
    double best = loadms(data, n, *m, *s);
    for (int i = 0; i < 2 && best >= budget; i++) {
        double t = loadms(data, n, *m, *s);
        best = t < best ? t : best;
    }
    if (best >= budget) {
        std::fprintf(stderr, "slow input: %zu bytes load in %.1f ms (budget %.1f ms)\n", n, best, budget);
        std::abort();
    }
    return 0;
}
