#include "jump.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "inside.h"
#include "singlestep.h"
#include "world.h"

// The search for the cycle is the engine's (searchcycle); here, once it found one,
// where the cycle begins, and the jump through it.

namespace {

// The configurations the jump copies, made once a thread: about 90 KB each, and
// making them anew for every call (a sweep makes many short ones) costs more than
// the copies.
struct scratch {
    std::unique_ptr<config> start = std::make_unique<config>(), a = std::make_unique<config>(),
                            b = std::make_unique<config>(),
                            a0 = std::make_unique<config>(), b0 = std::make_unique<config>(),
                            p = std::make_unique<config>(), q = std::make_unique<config>();
};
scratch& configs()
{
    thread_local scratch c;
    return c;
}

// Steps compared between the two copies at a time while mu is searched for: the
// whole configuration is compared once a stretch, and the stretch where they first
// agree is gone through again in stretches a sixteenth as long, down to single steps.
// The first stretches are no longer than mu can be: a cycle found in a few thousand
// steps (most of a sweep's) would otherwise step the two copies 2^16 steps each.
constexpr uint64_t stretch = 1 << 16, finer = 16;
// Stretches this short or shorter go a step at a time instead (see onebyone).
constexpr uint64_t stepwise = 1 << 8;

// The variables of two machines (all before their tables) are equal.
bool samevars(const machine& a, const machine& b)
{
    return std::memcmp(&a, &b, offsetof(machine, turn)) == 0;
}

// From a and b disagreeing at mu, the first step at which they agree, below limit
// (else limit, and no agreement): single steps of each, the pixels where their
// screens differ counted as each step changes one in each, with no copies and no
// compare of the whole. Where it ends in agreement, a0 and b0 are left one step
// before, at mu - 1 and mu - 1 + lambda (before). For machines of the usual moves on
// the screen (plainmoves), whose tables (the same rule's) agree.
uint64_t onebyone(config& a, config& b, uint64_t mu, uint64_t limit, config& a0, config& b0, bool& before)
{
    constexpr size_t vars = offsetof(machine, turn);
    int32_t diff = pixelsdiffer(a.s, b.s);
    while (mu < limit) {
        unsigned char va[vars], vb[vars];  // the variables, for the step back
        std::memcpy(va, &a.m, vars);
        std::memcpy(vb, &b.m, vars);
        const int pa = a.m.y * scrw + a.m.x, pb = b.m.y * scrw + b.m.x;
        const uint8_t ca = a.s.pix[pa], cb = b.s.pix[pb];
        diff -= (a.s.pix[pa] != b.s.pix[pa]) + (pb != pa && a.s.pix[pb] != b.s.pix[pb]);
        singlestep(a.m, a.s, true);
        singlestep(b.m, b.s, true);
        diff += (a.s.pix[pa] != b.s.pix[pa]) + (pb != pa && a.s.pix[pb] != b.s.pix[pb]);
        mu++;
        if (diff == 0 && samevars(a.m, b.m)) {
            a0 = a;
            std::memcpy(&a0.m, va, vars);
            a0.s.pix[pa] = ca;
            b0 = b;
            std::memcpy(&b0.m, vb, vars);
            b0.s.pix[pb] = cb;
            before = true;
            return mu;
        }
    }
    return mu;
}

// The smallest mu with configuration mu equal to configuration mu + lambda, from the
// configuration at step 0 (start), known to be at most most; leaves a at step mu. (The
// bound only keeps a faulty engine from searching for ever.) Once the two agree they
// agree for ever, so the first agreement is found by going on in stretches until
// they agree and then through the last stretch again in finer ones. before says
// whether the two copies one step earlier, at mu - 1 and mu - 1 + lambda, are left
// in the scratch's a0 and b0 (as they are when mu > 0 and the bound did not end it).
uint64_t findmu(engine& e, const config& start, uint64_t lambda, uint64_t most, config& a, bool& before)
{
    before = false;
    config* b = configs().b.get();
    *b = start;
    runsteps(e, b->m, b->s, lambda);
    a = start;
    config *a0 = configs().a0.get(), *b0 = configs().b0.get();
    uint64_t mu = 0;
    if (same(a.m, a.s, *b))
        return 0;
    uint64_t first = stretch;
    while (first > 1 && first > most)
        first /= finer;
    for (uint64_t len = first;; len /= finer) {
        // a and b at mu disagree. Short stretches are gone through a step at a time,
        // to the next agreement (before the coarser stretch's end, which agreed).
        if (len <= stepwise && plainmoves(a.m) && plainmoves(b->m))
            return onebyone(a, *b, mu, len == first ? most + len + 1 : mu + len * finer, *a0, *b0, before);
        // on by len until they agree
        bool agree = false;
        while (!agree && mu <= most + len) {
            keep(*a0, a.m, a.s);
            keep(*b0, b->m, b->s);
            runsteps(e, a.m, a.s, len);
            runsteps(e, b->m, b->s, len);
            mu += len;
            agree = same(a.m, a.s, *b);
        }
        before = len == 1 && agree;
        if (len == 1 || !agree)
            return mu;
        a = *a0;  // back to the last disagreement, to go through again finer
        *b = *b0;
        mu -= len;
    }
}

}  // namespace

cycle runjump(engine& e, machine& m, screen& s, uint64_t n)
{
    return runjump(e, m, s, n, stopcheck{});
}

namespace {

// The jump once the search has run (found), from the configuration at step 0 (start).
cycle finishjump(engine& e, machine& m, screen& s, uint64_t n, const config& start, const searched& found)
{
    if (found.lambda == 0)
        return {0, 0, found.done};
    // the configuration cycles with period lambda
    const uint64_t done = found.done, lambda = found.lambda;
    cycle c{0, lambda, n};
    config* a = configs().a.get();
    bool before = false;
    uint64_t whole = findmu(e, start, lambda, done - lambda, *a, before);
    c.mu = whole;
    // The colour last read is the machine's but says nothing of what comes: the
    // screen, place, heading and state may repeat from one step earlier, and that
    // is where the cycle is said to begin. The two copies there are findmu's last
    // but one, when it kept them (else they are run again, mu and lambda steps).
    if (whole > 0) {
        config* p = before ? configs().a0.get() : configs().p.get();
        config* q = before ? configs().b0.get() : configs().q.get();
        if (!before) {
            *p = start;
            runsteps(e, p->m, p->s, whole - 1);
            *q = *p;
            runsteps(e, q->m, q->s, lambda);
        }
        q->m.input = p->m.input;
        if (same(p->m, p->s, *q))
            c.mu = whole - 1;
    }
    uint64_t to = (n - whole) % lambda;
    m = a->m;
    std::memcpy(s.pix, a->s.pix, sizeof s.pix);
    runsteps(e, m, s, to);
    return c;
}

}  // namespace

cycle runjump(engine& e, machine& m, screen& s, uint64_t n, stopcheck stop)
{
    config* start = configs().start.get();
    keep(*start, m, s);
    searched found = searchcycle(e, m, s, n, stop);
    return finishjump(e, m, s, n, *start, found);
}

void runjumps(world* const w[], int k, uint64_t n, const stopcheck stop[], cycle out[], uint64_t every)
{
    constexpr int most = 16;
    thread_local std::vector<std::unique_ptr<config>> starts;
    while (starts.size() < most)
        starts.push_back(std::make_unique<config>());
    for (int first = 0; first < k; first += most) {
        const int count = std::min(most, k - first);
        searched found[most];
        for (int i = 0; i < count; i++)
            keep(*starts[i], w[first + i]->m, w[first + i]->s);
        searchcycles(w + first, count, n, stop ? stop + first : nullptr, found, every);
        for (int i = 0; i < count; i++) {
            world& x = *w[first + i];
            out[first + i] = finishjump(x.e, x.m, x.s, n, *starts[i], found[i]);
        }
    }
}
