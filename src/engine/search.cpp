#include <memory>

#include "inside.h"
#include "world.h"

// The cycle search: Brent's, by tiles where they apply (tilesearches), on by pixels
// where they do not or stop paying, from where the tiles left it.

namespace {

// The search asks its stopcheck this often.
constexpr uint64_t pollevery = uint64_t(1) << 22;

// The configuration the search by pixels keeps, made once a thread: about 90 KB, and
// making it anew for every call (a sweep makes many short ones) costs more than the
// copies.
config& keptconfig()
{
    thread_local std::unique_ptr<config> kept = std::make_unique<config>();
    return *kept;
}

// Whether a search of n steps may go by tiles: a machine in range with the start-up
// heading table, n long enough, tiles not paused. Refreshes the engine.
bool tilesready(inside& e, const machine& m, uint64_t n)
{
    if (!usualinc(m) || !inrange(m))
        return false;
    refresh(e, m);
    return tilesworth(e, n);
}

// The search on by pixels from where the tiles left it (bytiles: nothing done where
// they did not apply).
searched bypixels(inside& e, machine& m, screen& s, uint64_t n, stopcheck stop, const tilesearch& bytiles)
{
    config* kept = &keptconfig();
    uint64_t done = 0, power = 1, lambda = 0;
    bool back = false;  // step lambda after kept is kept again
    if (bytiles.stopped)
        return {bytiles.done, 0, true};
    done = bytiles.done;
    lambda = bytiles.lambda;
    back = lambda > 0;
    keep(*kept, m, s);
    // The pixels that differ from the kept screen, counted as the steps write them:
    // exact, as it is 0 when the screen is kept and only rununtil's steps write
    // between, each adjusting it for the one pixel it wrote. rununtil stops only
    // where it is 0; the compare in full there is the proof (and can still fail on
    // the colour last read).
    stopconfig at{&kept->m, &kept->s, 0};
    while (done < n && !back) {
        if (stop(done))
            return {done, 0, true};
        uint64_t left = n - done, window = power - lambda;
        if (stop.stop && window > pollevery)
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
    return {done, back ? lambda : 0, false};
}

}  // namespace

searched searchcycle(engine& en, machine& m, screen& s, uint64_t n, stopcheck stop)
{
    inside& e = inside::of(en);
    tilesearch bytiles;
    if (tilesready(e, m, n)) {
        searchjob job{&e.tiles, &m, &s, n, stop, &bytiles};
        tilesearches(&job, 1, pollevery);
        tilesdone(e, {bytiles.done, bytiles.gaveup}, true, false);
    }
    return bypixels(e, m, s, n, stop, bytiles);
}

void searchcycles(world* const w[], int k, uint64_t n, const stopcheck stop[], searched out[])
{
    constexpr int most = 16;
    for (int first = 0; first < k; first += most) {
        const int count = k - first < most ? k - first : most;
        searchjob jobs[most];
        tilesearch found[most];
        bool tiled[most];
        int tiling = 0;
        for (int i = 0; i < count; i++) {
            world& x = *w[first + i];
            found[i] = {};
            tiled[i] = tilesready(inside::of(x.e), x.m, n);
            if (tiled[i])
                jobs[tiling++] = {&inside::of(x.e).tiles, &x.m, &x.s, n, stop ? stop[first + i] : stopcheck{},
                                  &found[i]};
        }
        tilesearches(jobs, tiling, pollevery);
        for (int i = 0; i < count; i++) {
            world& x = *w[first + i];
            if (tiled[i])
                tilesdone(inside::of(x.e), {found[i].done, found[i].gaveup}, true, tiling > 1);
            out[first + i] = bypixels(inside::of(x.e), x.m, x.s, n, stop ? stop[first + i] : stopcheck{}, found[i]);
        }
    }
}
