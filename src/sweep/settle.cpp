#include "settle.h"

#include <memory>

#include "../engine/jump.h"
#include "step.h"

namespace {

constexpr uint64_t firststretch = 1 << 11, lateststretch = 1 << 16;
constexpr uint64_t newpixels = 32;  // a stretch of k steps reaching k / 32 new pixels or fewer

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
    const bool plain = plainmoves(w.m);
    while (done < n) {
        const int p = plain ? w.m.y * scrw + w.m.x : pixoffset(w.m.x, w.m.y);
        diff -= w.s.pix[p] != kept->pix[p];
        step(w.m, w.s, plain);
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

int touchedpixels(const world& w, const bool untouched[256])
{
    int touched = 0;
    for (uint8_t p : w.s.pix)
        touched += !untouched[p];
    return touched;
}

settled settle(world& w, uint64_t n, const bool untouched[256])
{
    // Stretches of doubling length while the machine is young; one that reaches
    // few new pixels marks a machine going round a small set of them.
    uint64_t done = 0;
    int before = 0;
    for (uint64_t stretch = firststretch; done < n; stretch *= 2) {
        const uint64_t k = stretch > lateststretch ? n - done : std::min(stretch, n - done);
        const cycle c = runjump(w.e, w.m, w.s, k);
        settled s;
        if (c.found()) {
            // On the cycle already: the rest of the steps go round it.
            runsteps(w.e, w.m, w.s, (n - done - k) % c.lambda);
            s.lambda = c.lambda;
            s.mu = done + c.mu;
            // Found from the start of a later stretch, it may have begun before.
            s.muexact = done == 0 || c.mu > 0;
            return s;
        }
        done += k;
        if (done == n || stretch > lateststretch)
            return s;
        const int touched = touchedpixels(w, untouched);
        if (uint64_t(touched - before) * newpixels <= k) {
            s = bysteps(w, n - done);
            s.mu += done;
            return s;
        }
        before = touched;
    }
    return {};
}
