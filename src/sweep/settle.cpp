#include "settle.h"

#include <memory>

#include "../engine/jump.h"

namespace {

constexpr uint64_t firststretch = 1 << 12;
constexpr int confined = 256;  // pixels touched in the first stretch, at most

// Brent's search a step at a time: the configuration at each power of two is kept,
// and the count of pixels that differ from it is kept up to date step by step, so
// comparing the whole configuration costs nothing.
settled bysteps(world& w, uint64_t n)
{
    settled c;
    thread_local std::unique_ptr<screen> kept = std::make_unique<screen>();
    *kept = w.s;
    machine k = w.m;
    uint64_t power = 1, lam = 0, done = 0, diff = 0;
    while (done < n) {
        const int p = pixoffset(w.m.x, w.m.y);
        diff -= w.s.pix[p] != kept->pix[p];
        turingstep(w.m, w.s);
        diff += w.s.pix[p] != kept->pix[p];
        done++;
        lam++;
        if (diff == 0 && w.m.x == k.x && w.m.y == k.y && w.m.dir == k.dir && w.m.state == k.state) {
            c.lambda = lam;
            c.mu = done - lam;
            runsteps(w.e, w.m, w.s, (n - done) % lam);
            return c;
        }
        if (lam == power) {
            *kept = w.s;
            k = w.m;
            diff = 0;
            power *= 2;
            lam = 0;
        }
    }
    return c;
}

}  // namespace

settled settle(world& w, uint64_t n, const bool untouched[256])
{
    settled s;
    const uint64_t first = std::min(n, firststretch);
    cycle c = runjump(w.e, w.m, w.s, first);
    if (c.found() || first == n) {
        // On the cycle already: the rest of the steps go round it.
        if (c.found())
            runsteps(w.e, w.m, w.s, (n - first) % c.lambda);
        s.lambda = c.lambda;
        s.mu = c.mu;
        s.muexact = true;
        return s;
    }
    int touched = 0;
    for (uint8_t p : w.s.pix)
        touched += !untouched[p];
    if (touched > confined) {
        c = runjump(w.e, w.m, w.s, n - first);
        s.lambda = c.lambda;
        // A cycle found from the start of this stretch may have begun before it.
        s.mu = first + c.mu;
        s.muexact = c.mu > 0;
        return s;
    }
    s = bysteps(w, n - first);
    s.mu += first;
    return s;
}
