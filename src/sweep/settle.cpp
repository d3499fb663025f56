#include "settle.h"

#include <algorithm>
#include <cstring>

#include "../engine/jump.h"

namespace {

constexpr uint64_t firststretch = 1 << 11, lateststretch = 1 << 16;

// The world at step kept in way, when it is the wanted one or nearer it than the kept.
void pass(waypoint* way, uint64_t step, const world& w)
{
    if (!way || step > way->step || (way->kept && step <= way->at))
        return;
    way->kept = true;
    way->at = step;
    way->m = w.m;
    std::memcpy(way->s.pix, w.s.pix, sizeof w.s.pix);
}

// The engine's search asks this every few million steps: the world is kept there
// when it is well on from the last kept.
struct polled {
    waypoint* way;
    const world* w;
    uint64_t base;
};
bool poll(uint64_t done, void* arg)
{
    const polled& p = *static_cast<const polled*>(arg);
    if (p.way && (!p.way->kept || p.base + done >= p.way->at + (uint64_t{1} << 20)))
        pass(p.way, p.base + done, *p.w);
    return true;
}

}  // namespace

settled settle(world& w, uint64_t n, waypoint* way)
{
    // Stretches of doubling length while the machine is young, so that a short
    // cycle is found in a short search.
    uint64_t done = 0;
    for (uint64_t stretch = firststretch; done < n; stretch *= 2) {
        const uint64_t k = stretch > lateststretch ? n - done : std::min(stretch, n - done);
        pass(way, done, w);
        polled p{way, &w, done};
        const cycle c = runjump(w.e, w.m, w.s, k, poll, &p);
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
    }
    return {};
}
