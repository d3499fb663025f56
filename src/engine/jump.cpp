#include "jump.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "tiles.h"
#include "world.h"

namespace {

// The search asks goon this often.
constexpr uint64_t pollevery = uint64_t(1) << 22;

struct config {
    machine m;
    screen s;
};

bool same(const machine& m, const screen& s, const config& c)
{
    // the place first: most configurations compared differ there, and the tables
    // (24 KB) rarely
    return m.x == c.m.x && m.y == c.m.y && m.dir == c.m.dir && m.state == c.m.state && m.input == c.m.input &&
           std::memcmp(s.pix, c.s.pix, sizeof s.pix) == 0 && m == c.m;
}

// The configurations a search copies, made once a thread: about 90 KB each, and
// making them anew for every call (a sweep makes many short ones) costs more than
// the copies.
struct scratch {
    std::unique_ptr<config> start = std::make_unique<config>(), kept = std::make_unique<config>(),
                            a = std::make_unique<config>(), b = std::make_unique<config>(),
                            a0 = std::make_unique<config>(), b0 = std::make_unique<config>(),
                            p = std::make_unique<config>(), q = std::make_unique<config>();
};
scratch& configs()
{
    thread_local scratch c;
    return c;
}

void keep(config& c, const machine& m, const screen& s)
{
    c.m = m;
    std::memcpy(c.s.pix, s.pix, sizeof s.pix);
}

// Steps compared between the two copies at a time while mu is searched for: the
// whole configuration is compared once a stretch, and the stretch where they first
// agree is gone through again in stretches a sixteenth as long, down to single steps.
constexpr uint64_t stretch = 1 << 16, finer = 16;

// The smallest mu with configuration mu equal to configuration mu + lambda, from the
// configuration at step 0 (start), known to be at most most; leaves a at step mu. (The
// bound only keeps a faulty engine from searching for ever.) Once the two agree they
// agree for ever, so the first agreement is found by going on in stretches until
// they agree and then through the last stretch again in finer ones.
uint64_t findmu(engine& e, const config& start, uint64_t lambda, uint64_t most, config& a)
{
    config* b = configs().b.get();
    *b = start;
    runsteps(e, b->m, b->s, lambda);
    a = start;
    config *a0 = configs().a0.get(), *b0 = configs().b0.get();
    uint64_t mu = 0;
    if (same(a.m, a.s, *b))
        return 0;
    for (uint64_t len = stretch;; len /= finer) {
        // a and b at mu disagree; on by len until they agree
        bool agree = false;
        while (!agree && mu <= most + len) {
            keep(*a0, a.m, a.s);
            keep(*b0, b->m, b->s);
            runsteps(e, a.m, a.s, len);
            runsteps(e, b->m, b->s, len);
            mu += len;
            agree = same(a.m, a.s, *b);
        }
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
    return runjump(e, m, s, n, nullptr, nullptr);
}

namespace {

// The search on from where the tiles left it (bytiles: nothing done where they did
// not apply), then the jump; start is the configuration at step 0.
cycle finishjump(engine& e, machine& m, screen& s, uint64_t n, bool (*goon)(uint64_t, void*), void* arg,
                 const config& start, const tilesearch& bytiles)
{
    config* kept = configs().kept.get();
    uint64_t done = 0, power = 1, lambda = 0;
    bool back = false;  // step lambda after kept is kept again
    if (bytiles.stopped)
        return {0, 0, bytiles.done};
    done = bytiles.done;
    lambda = bytiles.lambda;
    back = lambda > 0;
    keep(*kept, m, s);
    // The pixels that differ from the kept screen, counted as the steps write them:
    // exact, as it is 0 when the screen is kept and only rununtil's steps write
    // between, each adjusting it for the one pixel it wrote. rununtil stops only
    // where it is 0; the compare in full there is the proof (and can still fail on
    // the colour last read).
    mark at{&kept->m, &kept->s, 0};
    while (done < n && !back) {
        if (goon && !goon(done, arg))
            return {0, 0, done};
        uint64_t left = n - done, window = power - lambda;
        if (goon && window > pollevery)
            window = pollevery;  // the kept configuration stays, so lambda runs on
        uint64_t k = rununtil(e, m, s, left < window ? left : window, at);
        done += k;
        lambda += k;
        back = at.differ == 0 && same(m, s, *kept);
        if (!back && lambda == power) {
            keep(*kept, m, s);
            at.differ = 0;
            power = power > (uint64_t(1) << 62) ? power : power * 2;
            lambda = 0;
        }
    }
    if (!back)
        return {0, 0, done};
    // the configuration cycles with period lambda
    cycle c{0, lambda, n};
    config* a = configs().a.get();
    uint64_t whole = findmu(e, start, lambda, done - lambda, *a);
    c.mu = whole;
    // The colour last read is the machine's but says nothing of what comes: the
    // screen, place, heading and state may repeat from one step earlier, and that
    // is where the cycle is said to begin.
    if (whole > 0) {
        config* p = configs().p.get();
        *p = start;
        runsteps(e, p->m, p->s, whole - 1);
        config* q = configs().q.get();
        *q = *p;
        runsteps(e, q->m, q->s, lambda);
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

cycle runjump(engine& e, machine& m, screen& s, uint64_t n, bool (*goon)(uint64_t, void*), void* arg)
{
    config* start = configs().start.get();
    keep(*start, m, s);
    // By tiles where they apply; where they stop paying, on by pixels from there.
    tilesearch bytiles = searchtiles(e, m, s, n, goon, arg, pollevery);
    return finishjump(e, m, s, n, goon, arg, *start, bytiles);
}

void runjumps(world* const w[], int k, uint64_t n, bool (*const goon[])(uint64_t, void*), void* const arg[],
              cycle out[])
{
    constexpr int most = 16;
    thread_local std::vector<std::unique_ptr<config>> starts;
    while (starts.size() < most)
        starts.push_back(std::make_unique<config>());
    for (int first = 0; first < k; first += most) {
        const int count = std::min(most, k - first);
        searchjob jobs[most];
        tilesearch found[most];
        int tiling = 0;
        for (int i = 0; i < count; i++) {
            world& x = *w[first + i];
            keep(*starts[i], x.m, x.s);
            found[i] = {};
            if (tilesready(x.e, x.m, n)) {
                jobs[tiling++] = {&x.e, &x.m, &x.s, n, goon ? goon[first + i] : nullptr, arg ? arg[first + i] : nullptr,
                                  &found[i]};
            }
        }
        tilecyclemany(jobs, tiling, pollevery);
        for (int i = 0; i < count; i++) {
            world& x = *w[first + i];
            out[first + i] = finishjump(x.e, x.m, x.s, n, goon ? goon[first + i] : nullptr,
                                        arg ? arg[first + i] : nullptr, *starts[i], found[i]);
        }
    }
}