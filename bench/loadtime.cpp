// loadtime: how long the loader takes to load and paint the slowest program files
// of up to 64 KiB (the commands that cost the loader most, each repeated until
// the file is full), against the 50 ms budget. Each file given on the
// command line is measured too (the fuzz regression fixtures, say).
//
//   loadtime [FILE...]      prints: ms per load (best of 5), the budget ratio
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/progfile.h"

namespace {

constexpr double budgetms = 50;
constexpr size_t maxsize = 65536;

// head, then pat as often as it fits in 64 KiB.
std::string fill(const std::string& head, const std::string& pat)
{
    std::string t = head;
    while (t.size() + pat.size() <= maxsize)
        t += pat;
    return t;
}

double bestms(const std::string& text)
{
    auto m = std::make_unique<machine>();
    auto s = std::make_unique<screen>();
    double best = 1e9;
    for (int i = 0; i < 5; i++) {
        startup(*m);
        clearscreen(*s);
        auto t0 = std::chrono::steady_clock::now();
        loadprogram(text.data(), text.size(), *m, *s);
        std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - t0;
        best = std::min(best, took.count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    struct load {
        std::string name, text;
    };
    // A failed number leaves the drawing arguments as they were, so a bare "block"
    // or "line" repeats the last shape: the cheapest way for a file to paint a lot.
    std::vector<load> loads = {
        {"full-screen blocks, 6 bytes each", fill("block 0 0 999 999 1 ", "block ")},
        {"1,001-sample lines, 5 bytes each", fill("line 0 0 300 190 1 ", "line ")},
        {"lines on new columns, 7 bytes each", fill("line 0 0 300 190 1 ", "line 5 line 6 ")},
        {"lines on new columns and rows", fill("line 0 0 300 190 1 ", "line 5 5 line 6 6 ")},
        {"lines on new columns, 2 digits", fill("line 0 0 300 190 1 ", "line 10 line 11 line 12 ")},
        {"far-apart lines", fill("line -32768 -32768 32767 32767 1 ", "line ")},
        {"pixels", fill("pixel 1 1 1 ", "pixel ")},
        {"table rows", fill("table ", "0 0 0 0 0 ")},
        {"one long number", "state " + std::string(maxsize - 6, '9')},
        {"carriage returns", std::string(maxsize, '\r')},
    };
    for (int i = 1; i < argc; i++) {
        std::ifstream f(argv[i], std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        loads.push_back({argv[i], ss.str()});
    }
    std::printf("%-40s %8s %10s %8s\n", "program file", "bytes", "ms", "budget");
    double worst = 0;
    for (const auto& l : loads) {
        double ms = bestms(l.text);
        worst = std::max(worst, ms);
        std::printf("%-40.40s %8zu %10.3f %7.1f%%\n", l.name.c_str(), l.text.size(), ms, 100 * ms / budgetms);
    }
    std::printf("slowest: %.3f ms of %.0f ms (%.1f%%)\n", worst, budgetms, 100 * worst / budgetms);
    return worst < budgetms ? 0 : 1;
}
