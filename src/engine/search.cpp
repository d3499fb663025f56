#include <algorithm>
#include <memory>

#include "check.h"
#include "inside.h"
#include "world.h"

// The cycle search: Brent's, by tiles where they apply (tilesearches), on by pixels
// where they do not or stop paying, from where the tiles left it; several at once in
// lock-step (bypixelsmany), each as it would go alone.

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
    // rununtil stops only at the kept place with the same pixels (atkept: counted at
    // the first return, kept up to date by the steps from then on, exact as only
    // rununtil's steps write between); the compare in full there is the proof (and
    // can still fail on the colour last read).
    stopconfig at{&kept->m, &kept->s};
    while (done < n && !back) {
        if (stop(done))
            return {done, 0, true};
        uint64_t left = n - done, window = power - lambda;
        if (stop.stop && window > pollevery)
            window = pollevery;  // the kept configuration stays, so lambda runs on
        uint64_t k = rununtil(e, m, s, left < window ? left : window, at);
        done += k;
        lambda += k;
        back = atkept(at, m, s) && same(m, s, *kept);
        if (!back && lambda == power) {
            keep(*kept, m, s);
            at = {&kept->m, &kept->s};
            power = power > (uint64_t(1) << 62) ? power : power * 2;
            lambda = 0;
        }
    }
    return {done, back ? lambda : 0, false};
}

// One search by pixels of a lock-step (bypixelsmany), as bypixels keeps it between
// its calls of rununtil; a call's window is stepped in pieces, all the lanes' at once.
struct pixlane {
    world* w;
    stopcheck stop;
    searched* out;
    config* kept;
    stopconfig at;
    uint64_t done, power, lambda;
    uint64_t window;  // steps left of the window, as bypixels' call of rununtil
    uint64_t every;   // steps between the asks of stop
};

// The configurations the lanes keep, made once a thread.
config& lanekept(int i)
{
    thread_local std::unique_ptr<config> kept[lanes] = {};
    if (!kept[i])
        kept[i] = std::make_unique<config>();
    return *kept[i];
}

// Whether a lane's next piece may go in lock-step: the steps that rununtil takes by
// the pixel loop, from a machine in range with the start-up heading table, the kept
// one in range too.
bool fastpiece(const pixlane& l)
{
    return l.window >= fastmin && usualinc(l.w->m) && inrange(l.w->m) && inrange(l.kept->m);
}

// The lane's window done, as bypixels' call of rununtil returns: the repeat proven,
// or the next configuration kept at the next power of two; then the next window, as
// bypixels starts it (stop asked at its start). False when the search is over, out
// written.
bool nextwindow(pixlane& l, uint64_t n)
{
    world& x = *l.w;
    if (l.window != ~uint64_t(0)) {  // not the first
        if (atkept(l.at, x.m, x.s) && same(x.m, x.s, *l.kept)) {
            *l.out = {l.done, l.lambda, false};
            return false;
        }
        if (l.lambda == l.power) {
            keep(*l.kept, x.m, x.s);
            l.at = {&l.kept->m, &l.kept->s};
            l.power = l.power > (uint64_t(1) << 62) ? l.power : l.power * 2;
            l.lambda = 0;
        }
    }
    if (l.done >= n) {
        *l.out = {l.done, 0, false};
        return false;
    }
    if (l.stop(l.done)) {
        *l.out = {l.done, 0, true};
        return false;
    }
    uint64_t left = n - l.done, window = l.power - l.lambda;
    if (l.stop.stop && window > l.every)
        window = l.every;
    l.window = left < window ? left : window;
    return true;
}

// The lane's window's steps so far: on to its next window where rununtil would have
// returned, at the window's end or at the kept place with the same pixels.
bool stepped(pixlane& l, uint64_t n, uint64_t k)
{
    l.done += k;
    l.lambda += k;
    l.window -= k;
    if (l.window > 0 && !atkept(l.at, l.w->m, l.w->s))
        return true;
    return nextwindow(l, n);
}

// bypixels for k distinct worlds whose engines step by kernel kn, in lock-step: each
// finds what it finds alone, as its windows are bypixels' and each piece exact. A
// lane whose window cannot go by the pixel loop goes alone by rununtil.
void bypixelsmany(kernel kn, world* const w[], int k, uint64_t n, const stopcheck stop[], const tilesearch bytiles[],
                  searched out[], uint64_t every)
{
    pixlane slots[lanes];
    pixlane* live[lanes];
    int count = 0, next = 0;
    bool used[lanes] = {};
    auto fill = [&] {
        while (count < lanes && next < k) {
            const int i = next++;
            world& x = *w[i];
            const tilesearch& t = bytiles[i];
            if (t.stopped) {
                out[i] = {t.done, 0, true};
                continue;
            }
            if (t.lambda > 0) {
                out[i] = {t.done, t.lambda, false};
                continue;
            }
            int slot = 0;
            while (used[slot])
                slot++;
            used[slot] = true;
            pixlane& l = slots[slot];
            l = {&x, stop[i], &out[i], &lanekept(slot), {}, t.done, 1, 0, ~uint64_t(0), every};
            keep(*l.kept, x.m, x.s);
            l.at = {&l.kept->m, &l.kept->s};
            refresh(inside::of(x.e), x.m);
            if (nextwindow(l, n))
                live[count++] = &l;
            else
                used[slot] = false;
        }
    };
    auto end = [&](int j) {
        used[live[j] - slots] = false;
        live[j] = live[--count];
    };
    fill();
    while (count > 0) {
        // the lanes that cannot go in lock-step take their window alone
        for (int j = 0; j < count; j++) {
            pixlane& l = *live[j];
            if (count > 1 && fastpiece(l))
                continue;
            inside& e = inside::of(l.w->e);
            if (!stepped(l, n, rununtil(e, l.w->m, l.w->s, l.window, l.at)))
                end(j--);
        }
        // the others, those whose next window can, in lock-step (the rest wait)
        pixlane* go[lanes];
        int going = 0;
        for (int j = 0; j < count; j++)
            if (fastpiece(*live[j]))
                go[going++] = live[j];
        if (going > 1) {
            world* g[lanes];
            uint64_t steps[lanes], took[lanes];
            stopconfig* at[lanes];
            for (int j = 0; j < going; j++) {
                g[j] = go[j]->w;
                steps[j] = go[j]->window;
                at[j] = &go[j]->at;
                refresh(inside::of(g[j]->e), g[j]->m);
            }
            pixelsuntilmany(kn, g, steps, at, took, going);
            for (int j = 0; j < going; j++) {
                passed(inside::of(g[j]->e), took[j]);
                if constexpr (checking)  // the count kept through every write is the count
                    echeck(!go[j]->at.counted || pixelsdiffer(g[j]->s, go[j]->kept->s) == go[j]->at.differ);
                if (!stepped(*go[j], n, took[j]))
                    end(static_cast<int>(std::find(live, live + count, go[j]) - live));
            }
        }
        fill();
    }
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

void searchcycles(world* const w[], int k, uint64_t n, const stopcheck stop[], searched out[], uint64_t every)
{
    if (every == 0)
        every = pollevery;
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
        tilesearches(jobs, tiling, every);
        // on by pixels, in lock-step by kernel
        world* group[nkernels][most];
        stopcheck asks[nkernels][most];
        tilesearch from[nkernels][most];
        searched got[nkernels][most];
        int index[nkernels][most], size[nkernels] = {};
        for (int i = 0; i < count; i++) {
            world& x = *w[first + i];
            inside& e = inside::of(x.e);
            if (tiled[i])
                tilesdone(e, {found[i].done, found[i].gaveup}, true, tiling > 1);
            refresh(e, x.m);
            const int kn = static_cast<int>(kernelof(e));
            group[kn][size[kn]] = &x;
            asks[kn][size[kn]] = stop ? stop[first + i] : stopcheck{};
            from[kn][size[kn]] = found[i];
            index[kn][size[kn]++] = first + i;
        }
        for (int kn = 0; kn < nkernels; kn++) {
            bypixelsmany(static_cast<kernel>(kn), group[kn], size[kn], n, asks[kn], from[kn], got[kn], every);
            for (int j = 0; j < size[kn]; j++)
                out[index[kn][j]] = got[kn][j];
        }
    }
}
