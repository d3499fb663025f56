// sweeprate: machine-steps per second on one core of the sweep's classifier against
// runsteps stepping the same machines the same number of steps, one at a time, and
// runmany stepping them in lock-step.
//
//   build/veldrift-sweeprate [STEPS]      (scripts/bench-sweep runs it)
//
// The machines are ants and turmites that do not cycle in the steps given, so both
// sides step every one of them: each is searched for a cycle first, and the bench
// stops with an error when one cycles; the classifier takes them a few side
// by side, as the sweep does; rounds are interleaved and the best
// of each kept, as other work on the machine slows either side.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/jump.h"
#include "rules/notation.h"
#include "sweep/classify.h"

int main(int argc, char** argv)
{
    const uint64_t steps = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 2000000;
    const char* texts[] = {"RL", "RLR", "LLRR", "RRLLLRLLLRRR", "LRRRRRLLR", "{{{1,2,1},{1,8,1}},{{1,2,1},{0,2,0}}}",
                           "{{{1,8,0},{0,2,1}},{{1,1,0},{0,2,0}}}", "{{{1,2,0},{0,8,1}},{{1,8,1},{0,1,0}}}"};
    std::vector<rule> rules;
    for (const char* t : texts) {
        parsed p = parserule(t[0] == '{' ? "turmite" : "ant", t);
        if (!p.ok()) {
            std::fprintf(stderr, "veldrift-sweeprate: %s: %s\n", t, p.error.c_str());
            return 1;
        }
        rules.push_back(p.r);
    }
    // The figures hold only while both sides step every machine all the way: one that
    // cycles within the steps would end the classifier's run early.
    for (size_t i = 0; i < rules.size(); i++) {
        auto w = newworld();
        setrule(rules[i], start{}, defaultcolors(), w->m);
        const cycle c = runjump(w->e, w->m, w->s, steps);
        if (c.found()) {
            std::fprintf(stderr, "veldrift-sweeprate: %s cycles at step %llu (period %llu) within %llu steps\n",
                         texts[i], static_cast<unsigned long long>(c.mu), static_cast<unsigned long long>(c.lambda),
                         static_cast<unsigned long long>(steps));
            return 1;
        }
    }
    using clock = std::chrono::steady_clock;
    double best[3] = {1e30, 1e30, 1e30};
    uint64_t total = 0;  // the classifier's machine-steps
    std::vector<std::unique_ptr<world>> ws;
    std::vector<world*> ptrs;
    for (size_t i = 0; i < rules.size(); i++) {
        ws.push_back(std::make_unique<world>());
        ptrs.push_back(ws.back().get());
    }
    std::vector<outcome> out(rules.size());
    workspace work;
    for (int round = 0; round < 5; round++) {
        for (int side = 0; side < 3; side++) {
            for (size_t i = 0; i < rules.size(); i++) {
                startup(ws[i]->m);
                clearscreen(ws[i]->s);
                setrule(rules[i], start{}, defaultcolors(), ws[i]->m);
            }
            const auto t0 = clock::now();
            if (side == 0) {  // as the sweep does, a few side by side, their mirror images' edges too
                const mirrorline line = mirrorof(start{});
                total = 0;
                classifymany(work, ptrs.data(), static_cast<int>(ptrs.size()), steps, out.data(), &line);
                for (const outcome& o : out)
                    total += o.steps;
            } else if (side == 2) {
                runmany(ptrs.data(), static_cast<int>(ptrs.size()), steps);
            } else {
                for (world* w : ptrs)
                    runsteps(w->e, w->m, w->s, steps);
            }
            best[side] = std::min(best[side], std::chrono::duration<double>(clock::now() - t0).count());
        }
    }
    std::printf("%zu machines, %llu steps each\n", rules.size(), static_cast<unsigned long long>(steps));
    std::printf("%-24s %16.0f machine-steps/s\n", "classify (sweep)", double(total) / best[0]);
    std::printf("%-24s %16.0f machine-steps/s\n", "runsteps, one at a time", double(rules.size() * steps) / best[1]);
    std::printf("%-24s %16.0f machine-steps/s\n", "runmany, in lock-step", double(rules.size() * steps) / best[2]);
    std::printf("%-24s %15.2fx\n", "classify / runsteps", (double(total) / best[0]) / (double(rules.size() * steps) / best[1]));
    std::printf("%-24s %15.2fx\n", "runmany / runsteps", best[1] / best[2]);
    return 0;
}
