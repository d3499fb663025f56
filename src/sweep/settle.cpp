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
// when it is well on from the last kept. It never stops the search.
struct polled {
    waypoint* way;
    settlewatch watch;
    const world* w;
    uint64_t base;
};
bool poll(uint64_t done, void* arg)
{
    const polled& p = *static_cast<const polled*>(arg);
    if (p.way && (!p.way->kept || p.base + done >= p.way->at + (uint64_t{1} << 20)))
        pass(p.way, p.base + done, *p.w);
    if (p.watch.at)
        p.watch.at(p.base + done, *p.w, p.watch.arg);
    return false;
}

}  // namespace

void settlemany(world* const w[], int k, uint64_t n, waypoint* const way[], settled out[],
                const settlewatch watch[], uint64_t every)
{
    // Stretches of doubling length while the machines are young, so that a short
    // cycle is found in a short search; every machine not yet settled runs each
    // stretch, side by side.
    constexpr int most = 16;
    world* live[most];
    int at[most];       // which of w each live one is
    polled polls[most];
    stopcheck ask[most];
    cycle c[most];
    for (int first = 0; first < k; first += most) {
        int count = 0;
        for (int i = first; i < k && i < first + most; i++) {
            out[i] = {};
            live[count] = w[i];
            at[count++] = i;
        }
        uint64_t done = 0;
        for (uint64_t stretch = firststretch; done < n && count > 0; stretch *= 2) {
            const uint64_t len = stretch > lateststretch ? n - done : std::min(stretch, n - done);
            for (int j = 0; j < count; j++) {
                pass(way[at[j]], done, *live[j]);
                settlewatch sw = watch ? watch[at[j]] : settlewatch{};
                const bool asked = !sw.at || sw.at(done, *live[j], sw.arg);
                polls[j] = {way[at[j]], sw, live[j], done};
                ask[j] = asked ? stopcheck{poll, &polls[j]} : stopcheck{};
            }
            runjumps(live, count, len, ask, c, every);
            int still = 0;
            for (int j = 0; j < count; j++) {
                if (!c[j].found()) {
                    live[still] = live[j];
                    at[still++] = at[j];
                    continue;
                }
                // On the cycle already: the rest of the steps go round it.
                world& x = *live[j];
                runsteps(x.e, x.m, x.s, (n - done - len) % c[j].lambda);
                settled& s = out[at[j]];
                s.lambda = c[j].lambda;
                s.mu = done + c[j].mu;
                // Found from the start of a later stretch, it may have begun before.
                s.muexact = done == 0 || c[j].mu > 0;
            }
            count = still;
            done += len;
            if (stretch > lateststretch)
                break;
        }
    }
}

settled settle(world& w, uint64_t n, waypoint* way)
{
    world* one = &w;
    settled out;
    settlemany(&one, 1, n, &way, &out);
    return out;
}
