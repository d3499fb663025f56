#include <algorithm>
#include <cstring>

#include "grid.h"
#include "inside.h"
#include "near.h"
#include "world.h"

// The tile loop: one lookup per visit to a 2 x 2 tile instead of one per step, on the
// grid and the table of walks of grid.h.
//
// The loop is the pixel loop's: the contents of the four neighbouring tiles are read
// as soon as the tile is known, and the one the machine moves onto is picked by the
// exit heading, so the chain from one lookup to the next is a load and a select. A
// walk usually leaves the tile within one to three steps, so a lookup does the work of
// about two.
//
// A move off an edge is seen from the new tile's offset, and wrapped. At a walk with
// no entry, as where walks are too short to pay, the loop gives up and the pixel loop
// takes over. The machine stays on the grid only while more than a walk's worth of
// steps is left, so the last steps (at least one) are the pixel loop's, which also
// leaves the colour read where the machine needs it.
//
// The same walks serve runmany (several grids in lock-step) and the cycle search:
// Brent's, on the configurations as the machine enters a tile (see tilesearches in
// inside.h).

namespace {

constexpr int block = 8;      // lookups between tests of the steps left
// A lookup costs about what a step of the pixel loop does, so tiles pay only while the
// walks average well over one step: a machine shuttling across a tile's edge, or in a
// short cycle there, walks one step a lookup. Every `window` lookups the steps are
// counted, and below `worth` a lookup the loop gives up (and the plan pauses the
// tiles).
constexpr uint64_t window = 1 << 16;
constexpr double worth = 1.3;

using near = movenearof<stride, 3, uint32_t>;

// Whether the walk's window of lookups is done and its walks were too short to pay;
// starts the next window.
bool shortwalks(uint64_t& lookups, uint64_t& windowleft, uint64_t left)
{
    if (lookups < window)
        return false;
    if (static_cast<double>(windowleft - left) < worth * static_cast<double>(lookups))
        return true;
    lookups = 0, windowleft = left;
    return false;
}

// The walk of entry r applied: the tile written, the next key, and the machine on the
// next tile, its content picked from the neighbours read ahead and its own neighbours
// read for the next lookup. A move off an edge is wrapped, and the content read again
// (the neighbour picked was off the grid).
[[gnu::always_inline]] inline void advance(const tilerule& r, uint8_t* g, uint32_t& key, uint32_t& c, uint8_t*& q,
                                          near& nb)
{
    *q = r.tile;
    key = r.next;
    c = nb.ahead(r.exit);
    q += r.fwd;
    int p = static_cast<int>(q - g);
    if (offgrid(p)) [[unlikely]] {
        p = wrapped(p, r.exit);
        q = g + p;
        c = *q;
        nb.set(around(g, p));
    } else {
        nb.look(q);
    }
}

// The same for a walk in lock-step, the next tile's content read once the tile is
// known rather than picked from neighbours read ahead.
[[gnu::always_inline]] inline void advancedirect(const tilerule& r, uint8_t* g, uint32_t& key, uint32_t& c,
                                                uint8_t*& q)
{
    *q = r.tile;
    key = r.next;
    q += r.fwd;
    int p = static_cast<int>(q - g);
    if (offgrid(p)) [[unlikely]]
        q = g + wrapped(p, r.exit);
    c = *q;
}

// The cycle search's configuration kept afresh where the walk is now, the kept grid
// a copy of the grid, for the next power of two steps.
inline void keephere(tileset& t, const uint8_t* q, uint32_t key, const uint8_t*& keptq, uint32_t& keptkey,
                     int32_t& differ, uint64_t& power, uint64_t& lambda)
{
    std::memcpy(t.kept.data(), t.grid.data(), t.grid.size());
    keptq = q, keptkey = key, differ = 0;
    power = power > (uint64_t(1) << 62) ? power : power * 2;
    lambda = 0;
}

// One lookup: the tile's new content, the next key and tile, the steps off left; and
// the next tile's content, from the neighbours read when the machine came onto this
// tile, and its neighbours read for the next. False, and nothing done, for a walk
// with no entry.
[[gnu::always_inline]] inline bool lookup(const tilerule* rule, uint8_t* g, uint32_t& key, uint32_t& c, uint8_t*& q,
                                         near& nb, uint64_t& left)
{
    const tilerule& r = rule[key + c];
    if (r.steps == 0) [[unlikely]]
        return false;
    left -= r.steps;
    advance(r, g, key, c, q, nb);
    return true;
}

// Steps on the grid while more than a walk's worth is left and the tiles pay; the
// steps taken. Blocks of lookups test the steps left once a block. It stops early,
// with gaveup set, at a walk with no entry, and when the walks of the last `window`
// lookups took fewer than `worth` steps each on average.
uint64_t walkon(tileset& t, tilewalk& w, uint64_t n, bool& gaveup)
{
    const tilerule* rule = t.rule.data();
    uint8_t* g = origin(t);
    uint64_t left = n, lookups = 0, windowleft = n;
    near nb;
    nb.set(around(g, static_cast<int>(w.q - g)));
    uint32_t key = w.key, c = w.c;
    uint8_t* q = w.q;
    gaveup = false;
    while (left > maxwalk && !gaveup) {
        if (left > block * maxwalk) {
#pragma GCC unroll 8
            for (int i = 0; i < block; i++)
                if (!lookup(rule, g, key, c, q, nb, left)) {
                    gaveup = true;
                    break;
                }
            lookups += block;
        } else {
            gaveup = !lookup(rule, g, key, c, q, nb, left);
            lookups++;
        }
        gaveup = gaveup || shortwalks(lookups, windowleft, left);
    }
    w = {q, key, c};
    return n - left;
}

// K walks on their own grids in lock-step, so that one's lookups run while the
// others' are on their way, while every one has more than a block's worth of steps
// left; then each finishes alone. As walkon, per walk. Each lookup reads the next
// tile once it is known, rather than its neighbours ahead: with several walks in
// flight the registers are better spent on the walks.
template <int K>
void lockstep(tileset* const t[], tilewalk w[], uint64_t left[], bool gaveup[])
{
    const tilerule* rule[K];
    uint8_t* g[K];
    uint64_t lookups[K] = {}, windowleft[K];
    for (int j = 0; j < K; j++) {
        rule[j] = t[j]->rule.data();
        g[j] = origin(*t[j]);
        windowleft[j] = left[j];
        gaveup[j] = false;
    }
    for (;;) {
        bool all = true;
        for (int j = 0; j < K; j++)
            all = all && left[j] > block * maxwalk && !gaveup[j];
        if (!all)
            break;
        // copies the compiler can keep in registers: the byte stores could alias the
        // originals
        uint32_t key[K], c[K];
        uint8_t* q[K];
        uint64_t more[K];
        for (int j = 0; j < K; j++)
            key[j] = w[j].key, c[j] = w[j].c, q[j] = w[j].q, more[j] = left[j];
        bool stuck = false;
#pragma GCC unroll 8
        for (int i = 0; i < block && !stuck; i++) {
#pragma GCC unroll 4
            for (int j = 0; j < K; j++) {
                const tilerule& r = rule[j][key[j] + c[j]];
                if (r.steps == 0) [[unlikely]] {
                    stuck = true;
                    break;
                }
                more[j] -= r.steps;
                advancedirect(r, g[j], key[j], c[j], q[j]);
            }
        }
        for (int j = 0; j < K; j++) {
            left[j] = more[j];
            w[j] = {q[j], key[j], c[j]};
            lookups[j] += block;
            gaveup[j] = rule[j][key[j] + c[j]].steps == 0 || shortwalks(lookups[j], windowleft[j], left[j]);
        }
    }
    for (int j = 0; j < K; j++)
        if (!gaveup[j])
            left[j] -= walkon(*t[j], w[j], left[j], gaveup[j]);
}
}  // namespace

tilerun tilesteps(tileset& t, machine& m, screen& s, uint64_t n)
{
    if (!prepare(t, m, s))
        return {};
    tilewalk w = startwalk(t, m, s);
    tilerun run;
    run.done = walkon(t, w, n, run.gaveup);
    back(t, w, m, s);
    return run;
}

void tilesmany(world* const g[], uint64_t n[], tilerun out[], int k)
{
    for (int i = 0; i < k; i++)
        out[i] = {};
    world* lane[tilelanes];
    tileset* t[tilelanes];
    tilewalk w[tilelanes];
    uint64_t left[tilelanes];
    bool gaveup[tilelanes];
    int count = 0;
    auto go = [&] {
        static_assert(tilelanes <= 4, "a lockstep for each group size up to tilelanes");
        switch (count) {
        case 1: left[0] -= walkon(*t[0], w[0], left[0], gaveup[0]); break;
        case 2: lockstep<2>(t, w, left, gaveup); break;
        case 3: lockstep<3>(t, w, left, gaveup); break;
        default: lockstep<4>(t, w, left, gaveup); break;
        }
        for (int j = 0; j < count; j++) {
            world& x = *lane[j];
            const auto i = std::find(g, g + k, lane[j]) - g;
            out[i] = {n[i] - left[j], gaveup[j]};
            back(*t[j], w[j], x.m, x.s);
            n[i] = left[j];
        }
        count = 0;
    };
    for (int i = 0; i < k; i++) {
        world& x = *g[i];
        tileset& tiles = inside::of(x.e).tiles;
        if (!prepare(tiles, x.m, x.s))
            continue;
        lane[count] = g[i];
        t[count] = &tiles;
        w[count] = startwalk(tiles, x.m, x.s);
        left[count] = n[i];
        if (++count == tilelanes)
            go();
    }
    if (count > 0)
        go();
}

namespace {

// One machine's search by tiles as the lock-step keeps it between its runs.
struct searchlane {
    tileset* t;
    machine* m;
    screen* s;
    stopcheck stop;
    tilesearch* out;
    uint64_t n;  // steps asked
    uint8_t* q;
    uint32_t key, c;
    const uint8_t* keptq;
    uint32_t keptkey;
    int32_t differ;
    uint64_t left, power, lambda, lookups, windowleft, poll;
    int read;
    bool over;    // found, stopped, given up or near its end: out of the lock-step
    bool gaveup;
};

// m and s as the lane's steps so far leave them.
void exact(searchlane& l)
{
    tileset& t = *l.t;
    back(t, tilewalk{l.q, l.key, l.c}, *l.m, *l.s);
    if (l.read >= 0)
        l.m->input = t.colour[l.read];
}

// K searches in lock-step, each lookup reading the next tile once it is known (see
// lockstep), until one of them has something to say: a repeat, a walk with no entry,
// a window of short walks, a poll due, or fewer than a block's worth of steps left.
template <int K>
void searchlock(searchlane* const L[])
{
    const tilerule* rule[K];
    uint8_t* g[K];
    uint8_t* kept[K];
    uint8_t* q[K];
    const uint8_t* keptq[K];
    uint32_t key[K], c[K], keptkey[K];
    int32_t differ[K];
    uint64_t left[K], lambda[K], power[K];
    int read[K];
    for (int j = 0; j < K; j++) {
        tileset& t = *L[j]->t;
        rule[j] = t.rule.data(), g[j] = origin(t), kept[j] = t.kept.data();
        q[j] = L[j]->q, key[j] = L[j]->key, c[j] = L[j]->c;
        keptq[j] = L[j]->keptq, keptkey[j] = L[j]->keptkey, differ[j] = L[j]->differ;
        left[j] = L[j]->left, lambda[j] = L[j]->lambda, power[j] = L[j]->power, read[j] = L[j]->read;
    }
    bool event = false;
    while (!event) {
        for (int j = 0; j < K; j++)
            event = event || left[j] <= block * maxwalk || L[j]->n - left[j] >= L[j]->poll;
        if (event)
            break;
#pragma GCC unroll 8
        for (int i = 0; i < block && !event; i++) {
#pragma GCC unroll 4
            for (int j = 0; j < K; j++) {
                const tilerule& r = rule[j][key[j] + c[j]];
                if (r.steps == 0) [[unlikely]] {
                    L[j]->gaveup = L[j]->over = event = true;
                    break;
                }
                uint32_t k0 = kept[j][stride + (q[j] - g[j])];
                differ[j] += static_cast<int32_t>(r.tile != k0) - static_cast<int32_t>(c[j] != k0);
                read[j] = r.read;
                left[j] -= r.steps;
                lambda[j] += r.steps;
                advancedirect(r, g[j], key[j], c[j], q[j]);
                if (q[j] == keptq[j] && key[j] == keptkey[j] && differ[j] == 0) [[unlikely]] {
                    L[j]->out->lambda = lambda[j];
                    L[j]->over = event = true;
                    break;
                }
                if (lambda[j] >= power[j]) [[unlikely]]
                    keephere(*L[j]->t, q[j], key[j], keptq[j], keptkey[j], differ[j], power[j], lambda[j]);
            }
        }
        for (int j = 0; j < K; j++) {
            L[j]->lookups += block;
            if (!L[j]->over && shortwalks(L[j]->lookups, L[j]->windowleft, left[j]))
                L[j]->gaveup = L[j]->over = event = true;
        }
    }
    for (int j = 0; j < K; j++) {
        L[j]->q = q[j], L[j]->key = key[j], L[j]->c = c[j];
        L[j]->keptq = keptq[j], L[j]->keptkey = keptkey[j], L[j]->differ = differ[j];
        L[j]->left = left[j], L[j]->lambda = lambda[j], L[j]->power = power[j], L[j]->read = read[j];
        if (left[j] <= block * maxwalk)
            L[j]->over = true;
    }
}

// One search alone, as searchlock but with the neighbours of each tile read as the
// machine comes onto it (see lookup): the faster way for one walk.
void searchalone(searchlane& l)
{
    tileset& t = *l.t;
    const tilerule* rule = t.rule.data();
    uint8_t* g = origin(t);
    const uint8_t* kept = t.kept.data() + stride;
    near nb;
    nb.set(around(g, static_cast<int>(l.q - g)));
    uint32_t key = l.key, c = l.c;
    uint8_t* q = l.q;
    const uint8_t* keptq = l.keptq;
    uint32_t keptkey = l.keptkey;
    int32_t differ = l.differ;
    uint64_t left = l.left, lambda = l.lambda, power = l.power;
    const uint64_t pollat = l.poll >= l.n ? 0 : l.n - l.poll;  // left at the next poll
    uint64_t lookups = l.lookups, windowleft = l.windowleft;  // copies: the byte stores could alias the lane's
    int read = l.read;
    while (left > maxwalk && left > pollat) {
        const tilerule& r = rule[key + c];
        if (r.steps == 0) {
            l.gaveup = l.over = true;
            break;
        }
        uint32_t k0 = kept[q - g];
        differ += static_cast<int32_t>(r.tile != k0) - static_cast<int32_t>(c != k0);
        read = r.read;
        left -= r.steps;
        lambda += r.steps;
        advance(r, g, key, c, q, nb);
        if (q == keptq && key == keptkey && differ == 0) [[unlikely]] {
            l.out->lambda = lambda;
            l.over = true;
            break;
        }
        if (lambda >= power) [[unlikely]]
            keephere(t, q, key, keptq, keptkey, differ, power, lambda);
        if (++lookups >= window && shortwalks(lookups, windowleft, left)) [[unlikely]] {
            l.gaveup = l.over = true;
            break;
        }
    }
    l.lookups = lookups, l.windowleft = windowleft;
    l.q = q, l.key = key, l.c = c;
    l.keptq = keptq, l.keptkey = keptkey, l.differ = differ;
    l.left = left, l.lambda = lambda, l.power = power, l.read = read;
    if (left <= maxwalk)
        l.over = true;
}

}  // namespace

void tilesearches(const searchjob jobs[], int k, uint64_t pollevery)
{
    // The lanes are kept full: as one search ends, the next job takes its lane.
    searchlane lanes[tilelanes];
    searchlane* live[tilelanes];
    searchlane* idle[tilelanes];
    int count = 0, spare = tilelanes, next = 0;
    for (int j = 0; j < tilelanes; j++)
        idle[j] = &lanes[j];
    auto fill = [&] {
        while (spare > 0 && next < k) {
            const searchjob& job = jobs[next++];
            *job.out = {};
            tileset& t = *job.t;
            if (!prepare(t, *job.m, *job.s))
                continue;
            tilewalk w = startwalk(t, *job.m, *job.s);
            t.kept = t.grid;
            searchlane& l = *idle[--spare];
            l = {.t = &t, .m = job.m, .s = job.s, .stop = job.stop, .out = job.out, .n = job.n,
                 .q = w.q, .key = w.key, .c = w.c, .keptq = w.q, .keptkey = w.key, .differ = 0,
                 .left = job.n, .power = 1, .lambda = 0, .lookups = 0, .windowleft = job.n,
                 .poll = job.stop.stop ? pollevery : ~uint64_t(0), .read = -1, .over = false, .gaveup = false};
            live[count++] = &l;
        }
    };
    fill();
    while (count > 0) {
        switch (count) {
        case 1: searchalone(*live[0]); break;
        case 2: searchlock<2>(live); break;
        case 3: searchlock<3>(live); break;
        default: searchlock<4>(live); break;
        }
        static_assert(tilelanes <= 4, "a searchlock for each group size up to tilelanes");
        for (int j = 0; j < count; j++) {
            searchlane& l = *live[j];
            if (!l.over && l.n - l.left >= l.poll) {
                exact(l);
                if (l.stop(l.n - l.left)) {
                    l.out->stopped = true;
                    l.over = true;
                }
                l.poll = l.n - l.left + pollevery;
            }
            if (!l.over)
                continue;
            l.out->done = l.n - l.left;
            l.out->gaveup = l.gaveup;
            exact(l);
            idle[spare++] = live[j];
            live[j--] = live[--count];
        }
        fill();
    }
}
