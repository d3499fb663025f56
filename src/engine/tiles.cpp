#include <algorithm>
#include <cstring>
#include <type_traits>

#include "check.h"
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

// One loop, walks<lanes, watch>, does all of it: one walk or up to tilelanes of them in
// lock-step, each with either watch: none for tilesteps and tilesmany, the cycle
// search's configuration for tilesearches.

namespace {

using near = movenearof<stride, 3, uint32_t>;

// Whether the walk's window of lookups is done and its walks were too short to pay;
// starts the next window.
bool shortwalks(uint64_t& lookups, uint64_t& windowleft, uint64_t left)
{
    if (lookups < tilewindow)
        return false;
    if (static_cast<double>(windowleft - left) < tileworth * static_cast<double>(lookups))
        return true;
    lookups = 0, windowleft = left;
    return false;
}

// What the loop watches for, as the pixel loop's watches: nothing, or the cycle
// search's kept configuration (Brent's, see tilesearches in inside.h). wrote sees each
// lookup's walk r before the move, on tile q that held c; hit, after the move, says
// whether the walk entered the kept configuration, and keeps a new one at each power
// of two steps.
struct nowatch {
    void wrote(const tilerule&, const uint8_t*, const uint8_t*, uint32_t) {}
    template <bool, bool = true>
    bool hit(const tilewalk&, uint64_t) { return false; }
    static constexpr bool far(uint64_t) { return true; }
};

struct cyclewatch {
    tileset* t;
    const uint8_t* kept;  // the kept grid's first tile
    const uint8_t* q;     // the kept configuration: the tile and key it entered
    uint32_t key;
    int32_t differ;       // tiles where the grid and the kept one differ
    uint64_t power, lambda;  // steps from the kept configuration to the next kept, and so far
    int read;             // the code of the colour the last step read; -1 before any
    [[gnu::always_inline]] void wrote(const tilerule& r, const uint8_t* g, const uint8_t* at, uint32_t c)
    {
        uint32_t k = kept[at - g];
        differ += static_cast<int32_t>(r.tile != k) - static_cast<int32_t>(c != k);
        read = r.read;
        lambda += r.steps;
    }
    // Alone, the three tests as one of one word (as three, the compiler sets and joins
    // three flags: 5 instructions a lookup more); in lock-step as three, the tile's
    // first (one word costs there 4 instructions a lookup more, its parts kept on the stack).
    template <bool alone, bool keeps = true>
    [[gnu::always_inline]] bool hit(const tilewalk& w, uint64_t)
    {
        bool same;
        if constexpr (alone)
            same = ((reinterpret_cast<uintptr_t>(w.q) ^ reinterpret_cast<uintptr_t>(q)) | (w.key ^ key) |
                    static_cast<uint32_t>(differ)) == 0;
        else
            same = w.q == q && w.key == key && differ == 0;
        if (same) [[unlikely]]
            return true;
        if (keeps && lambda >= power) [[unlikely]]
            keephere(w);
        return false;
    }
    // Whether no configuration is due within a block of lookups from here, so that
    // the block need not test for it.
    [[gnu::always_inline]] bool far(uint64_t) const { return lambda + tileblock * maxwalk < power; }
    // The configuration kept afresh where the walk is now, the kept grid a copy of the
    // grid, for the next power of two steps.
    [[gnu::always_inline]] void keephere(const tilewalk& w)
    {
        std::memcpy(t->kept.data(), t->grid.data(), t->grid.size());
        q = w.q, key = w.key, differ = 0;
        power = power > (uint64_t(1) << 62) ? power : power * 2;
        lambda = 0;
    }
};

// The same search for a walk alone, the place first: the tiles that differ from the
// kept grid are not counted as they are written, but the grids compared in full only
// where the walk enters the kept tile with the kept key, and the kept configuration
// is due when the steps left reach keepat. The same configurations kept and the same
// found as cyclewatch, for fewer instructions a lookup, while the walk seldom comes
// back to the kept place on another screen: once it has come back more than `busy`
// times and once every `rarely` steps since the configuration was kept, it stops
// (full set), for cyclewatch to go on.
struct placewatch {
    static constexpr uint64_t busy = 8, rarely = 4096;
    static constexpr ptrdiff_t near = 2;  // rows each side compared first
    tileset* t;
    const uint8_t* q;  // the kept configuration: the tile and key it entered
    uint32_t key;
    uint64_t keptleft;  // steps left at the kept configuration
    uint64_t keepat;    // steps left where the next is kept; 0: none in reach
    uint64_t power;
    int read;  // as cyclewatch's before this walk's first lookup; lastread() after
    uint64_t returns = 0;  // to the kept place on another screen, since it was kept
    bool full = false;  // returns reached busy
    const tilerule* last = nullptr;  // the last walk's entry, for read: a store a lookup, no load
    [[gnu::always_inline]] void wrote(const tilerule& r, const uint8_t*, const uint8_t*, uint32_t) { last = &r; }
    int lastread() const { return last ? last->read : read; }
    // Whether the walk, back on the kept tile with the kept key at steps left, is on
    // the kept grid (or has come back too often: full). Out of line, so that the
    // lookups' registers are planned without it.
    [[gnu::noinline]] bool back(const uint8_t* on, uint64_t left)
    {
        // the rows around the walk first, where it wrote last: most returns
        // differ there
        const uint8_t *g = t->grid.data(), *k = t->kept.data();
        const ptrdiff_t at = on - g, size = static_cast<ptrdiff_t>(t->grid.size());
        const ptrdiff_t from = std::max<ptrdiff_t>(0, at - near * stride),
                        to = std::min<ptrdiff_t>(size, at + (near + 1) * stride);
        if (std::memcmp(g + from, k + from, static_cast<size_t>(to - from)) == 0) {
            if (std::memcmp(g, k, static_cast<size_t>(size)) == 0)
                return true;
            // a compare of the grids costs about what a few thousand lookups do
            if (++returns * rarely > keptleft - left + rarely * busy) [[unlikely]] {
                full = true;
                return true;
            }
        }
        return false;
    }
    // Alone, the place as one word; in lock-step the tile first and its key only
    // there (the walk seldom enters the kept tile): fewer instructions a lookup.
    template <bool alone, bool keeps = true>
    [[gnu::always_inline]] bool hit(const tilewalk& w, uint64_t left)
    {
        bool place;
        if constexpr (alone)
            place = ((reinterpret_cast<uintptr_t>(w.q) ^ reinterpret_cast<uintptr_t>(q)) | (w.key ^ key)) == 0;
        else
            place = w.q == q && w.key == key;
        if (place && back(w.q, left)) [[unlikely]]
            return true;
        if (keeps && left <= keepat) [[unlikely]] {
            std::memcpy(t->kept.data(), t->grid.data(), t->grid.size());
            q = w.q, key = w.key, returns = 0;
            power = power > (uint64_t(1) << 62) ? power : power * 2;
            keptleft = left;
            keepat = left > power ? left - power : 0;
        }
        return false;
    }
    // as cyclewatch's
    [[gnu::always_inline]] bool far(uint64_t left) const { return left > keepat + tileblock * maxwalk; }
};

// A walk as the loop keeps it between calls. It stops at a walk with no entry
// (gaveup), after a window of short walks (gaveup), where the watch hit (found), once
// no more than a walk's worth of steps is left, and at pollat steps left, where the
// cycle search asks whether to stop (0: never).
template <class watch>
struct tilelane {
    tileset* t;
    tilewalk w;
    uint64_t left;
    uint64_t pollat = 0;
    uint64_t lookups = 0, windowleft = 0;  // lookups in this window, and the steps left at its start
    bool towindow = false;                 // a lone search stops at its window's end too
    bool gaveup = false, found = false;
    watch wt = {};
};

// The walk of entry r applied: the tile written, the next key, and the machine on the
// next tile. Alone (ahead), its content is picked from the neighbours read ahead and
// its own neighbours read for the next lookup, so the chain from one lookup to the
// next is a load and a select; in lock-step it is read once the tile is known, as
// with several walks in flight the registers are better spent on the walks. A move
// off an edge is wrapped, and the content read again (a neighbour picked was off the
// grid).
template <bool ahead>
[[gnu::always_inline]] inline void advance(const tilerule& r, uint8_t* g, tilewalk& w, near& nb)
{
    *w.q = r.tile;
    w.key = r.next;
    if constexpr (ahead)
        w.c = nb.ahead(r.exit);
    w.q += r.fwd;
    int p = static_cast<int>(w.q - g);
    if (offgrid(p)) [[unlikely]] {
        p = wrapped(p, r.exit);
        w.q = g + p;
        if constexpr (ahead) {
            w.c = *w.q;
            nb.set(around(g, p));
        }
    } else if constexpr (ahead) {
        nb.look(w.q);
    }
    if constexpr (!ahead)
        w.c = *w.q;
}

// One lookup: the tile's new content, the next key and tile, the steps off left, seen
// by the watch. False, and nothing done, for a walk with no entry.
template <bool ahead, class watch>
[[gnu::always_inline]] inline bool lookup(const tilerule* rule, uint8_t* g, tilewalk& w, uint64_t& left, near& nb,
                                         watch& wt)
{
    const tilerule& r = rule[w.key + w.c];
    if (r.steps == 0) [[unlikely]]
        return false;
    wt.wrote(r, g, w.q, w.c);
    left -= r.steps;
    advance<ahead>(r, g, w, nb);
    return true;
}

// A block of lookups of K lanes in lock-step, until one stops (event): the lookups
// each made, a block or up to the lane that stopped (those before it one more). One
// where no lane's watch keeps a configuration (keeps false) leaves that test out of
// its lookups, and the fields it reads out of the registers.
template <int K, bool keeps, class watch>
[[gnu::always_inline]] inline void block(const tilerule* const (&rule)[K], uint8_t* const (&g)[K], tilewalk (&w)[K],
                                         uint64_t (&left)[K], near& nb, watch (&wt)[K], bool (&gaveup)[K],
                                         bool (&found)[K], bool& event, int& made, int& stopped)
{
    bool stop = false;  // a local flag: the loop is unrolled only so
#pragma GCC unroll 8
    for (int i = 0; i < tileblock && !stop; i++) {
#pragma GCC unroll 4
        for (int j = 0; j < K; j++) {
            if (!lookup<false>(rule[j], g[j], w[j], left[j], nb, wt[j])) [[unlikely]] {
                gaveup[j] = stop = true;
                made = i, stopped = j;
                break;
            }
            if (wt[j].template hit<false, keeps>(w[j], left[j])) [[unlikely]] {
                found[j] = stop = true;
                made = i, stopped = j;
                break;
            }
        }
    }
    event = stop;
}

// The lanes' walks, K of them in lock-step so that one's lookups run while the others'
// are on their way, in blocks of lookups with no test of the steps left while every
// one has more than a block's worth of steps left (and short of its poll); until one
// of them stops (see tilelane). Alone, a walk then goes on a lookup at a time, to
// stop exactly at the last walk's worth of steps, and a lone search goes so all the
// way, to stop exactly at its poll; in lock-step they stop at the block where the
// first one does (a poll past by up to a block). A search in lock-step counts its
// lookups exactly and keeps its blocks short of its window's end, so that it gives up
// at the lookup it would alone.
template <int K, class watch>
[[gnu::always_inline]] inline void walks(tilelane<watch>* const L[])
{
    constexpr bool alone = K == 1;
    constexpr bool watching = !std::is_same_v<watch, nowatch>;  // only a search polls
    // copies the compiler can keep in registers: the byte stores could alias the
    // originals. Every loop over the lanes is unrolled, so that no copy is indexed at
    // run time: one that is keeps the lanes' walks and watches on the stack as well,
    // written twice a lookup (measured: the lock-step search 14 % more instructions).
    const tilerule* rule[K];
    uint8_t* g[K];
    tilewalk w[K];
    uint64_t left[K], pollat[K], lookups[K], windowleft[K];
    watch wt[K];
    bool gaveup[K] = {}, found[K] = {};
    near nb;
#pragma GCC unroll 4
    for (int j = 0; j < K; j++) {
        rule[j] = L[j]->t->rule.data(), g[j] = origin(*L[j]->t);
        w[j] = L[j]->w, left[j] = L[j]->left, pollat[j] = watching ? L[j]->pollat : 0, wt[j] = L[j]->wt;
        lookups[j] = L[j]->lookups, windowleft[j] = L[j]->windowleft;
    }
    if constexpr (alone)
        nb.set(around(g[0], static_cast<int>(w[0].q - g[0])));
    // The lone search goes a lookup at a time, its poll, its window's end and its last
    // walk's worth tested at each: in blocks, whose test must keep short of all three,
    // its walk and its kept configuration do not fit the registers (measured: a
    // quarter more instructions).
    if constexpr (alone && watching) {
        while (left[0] > maxwalk && left[0] > pollat[0]) {
            if (!lookup<alone>(rule[0], g[0], w[0], left[0], nb, wt[0])) [[unlikely]] {
                gaveup[0] = true;
                break;
            }
            if (wt[0].template hit<alone>(w[0], left[0])) [[unlikely]] {
                found[0] = true;
                break;
            }
            if (++lookups[0] >= tilewindow) [[unlikely]] {
                gaveup[0] = shortwalks(lookups[0], windowleft[0], left[0]);
                if (gaveup[0] || L[0]->towindow)
                    break;
            }
        }
    }
    for (bool event = alone && watching; !event;) {
        bool room = true;
        if constexpr (alone)
            room = left[0] > tileblock * maxwalk;
        else
#pragma GCC unroll 4
            for (int j = 0; j < K; j++)
                room = room && left[j] > tileblock * maxwalk && left[j] > pollat[j] &&
                       (!watching || lookups[j] <= tilewindow - tileblock);
        if (room) {
            // The two shapes of the exit from a block, each the one of the two that
            // keeps its walks in registers (counted in the code: the other spills).
            if constexpr (alone) {
#pragma GCC unroll 8
                for (int i = 0; i < tileblock; i++) {
                    int stop = -1;  // the lane that stopped
                    for (int j = 0; j < K && stop < 0; j++)
                        if (!lookup<alone>(rule[j], g[j], w[j], left[j], nb, wt[j])) [[unlikely]]
                            gaveup[j] = true, stop = j;
                        else if (wt[j].template hit<alone>(w[j], left[j])) [[unlikely]]
                            found[j] = true, stop = j;
                    if (stop >= 0) [[unlikely]] {
                        event = true;
                        break;
                    }
                }
            } else {
                int made = tileblock, stopped = 0;
                bool far = true;
#pragma GCC unroll 4
                for (int j = 0; j < K; j++)
                    far = far && wt[j].far(left[j]);
                if (far)
                    block<K, false>(rule, g, w, left, nb, wt, gaveup, found, event, made, stopped);
                else
                    block<K, true>(rule, g, w, left, nb, wt, gaveup, found, event, made, stopped);
                // A search counts its lookups exactly, so that its window ends where it
                // would alone (the lanes keep short of it, see tilesearches).
#pragma GCC unroll 4
                for (int j = 0; j < K; j++)
                    lookups[j] += watching ? made + (j < stopped) : tileblock;
            }
#pragma GCC unroll 4
            for (int j = 0; j < K; j++) {
                if constexpr (alone)
                    lookups[j] += tileblock;
                // in lock-step, a walk whose next lookup has no entry gives up now
                if constexpr (!alone && !watching)
                    gaveup[j] = gaveup[j] || rule[j][w[j].key + w[j].c].steps == 0;
                if (!gaveup[j] && !found[j])
                    gaveup[j] = shortwalks(lookups[j], windowleft[j], left[j]);
                event = event || gaveup[j];
            }
        } else if (alone && left[0] > maxwalk) {
            if (!lookup<alone>(rule[0], g[0], w[0], left[0], nb, wt[0]))
                gaveup[0] = true;
            else if (wt[0].template hit<alone>(w[0], left[0])) [[unlikely]]
                found[0] = true;
            else if (++lookups[0] >= tilewindow)
                gaveup[0] = shortwalks(lookups[0], windowleft[0], left[0]);
            event = gaveup[0] || found[0];
        } else {
            break;
        }
    }
#pragma GCC unroll 4
    for (int j = 0; j < K; j++) {
        L[j]->w = w[j], L[j]->left = left[j], L[j]->wt = wt[j];
        L[j]->lookups = lookups[j], L[j]->windowleft = windowleft[j];
        L[j]->gaveup = gaveup[j], L[j]->found = found[j];
    }
}

using runlane = tilelane<nowatch>;

// Steps on the grid while more than a walk's worth is left and the tiles pay.
[[gnu::noinline]] void walkon(runlane& l)
{
    runlane* L[1] = {&l};
    walks<1>(L);
}

// K walks in lock-step while every one has more than a block's worth of steps left
// and none has stopped; then each finishes alone, with a window of its own.
template <int K>
[[gnu::noinline]] void lockstep(runlane* const L[])
{
    walks<K>(L);
    for (int j = 0; j < K; j++)
        if (!L[j]->gaveup) {
            L[j]->lookups = 0, L[j]->windowleft = L[j]->left;
            walkon(*L[j]);
        }
}
}  // namespace

tilerun tilesteps(tileset& t, machine& m, screen& s, uint64_t n)
{
    if (!prepare(t, m, s))
        return {};
    runlane l{.t = &t, .w = startwalk(t, m, s), .left = n, .windowleft = n};
    walkon(l);
    back(t, l.w, m, s);
    return {.done = n - l.left, .gaveup = l.gaveup};
}

void tilesmany(world* const g[], uint64_t n[], tilerun out[], int k)
{
    for (int i = 0; i < k; i++)
        out[i] = {};
    world* lane[tilelanes];
    runlane lanes[tilelanes];
    runlane* live[tilelanes];
    int count = 0;
    auto go = [&] {
        static_assert(tilelanes <= 4, "a lockstep for each group size up to tilelanes");
        switch (count) {
        case 1: walkon(lanes[0]); break;
        case 2: lockstep<2>(live); break;
        case 3: lockstep<3>(live); break;
        default: lockstep<4>(live); break;
        }
        for (int j = 0; j < count; j++) {
            world& x = *lane[j];
            const auto i = std::find(g, g + k, lane[j]) - g;
            out[i] = {n[i] - lanes[j].left, lanes[j].gaveup};
            back(*lanes[j].t, lanes[j].w, x.m, x.s);
            n[i] = lanes[j].left;
        }
        count = 0;
    };
    for (int i = 0; i < k; i++) {
        world& x = *g[i];
        tileset& tiles = inside::of(x.e).tiles;
        if (!prepare(tiles, x.m, x.s))
            continue;
        lane[count] = g[i];
        lanes[count] = {.t = &tiles, .w = startwalk(tiles, x.m, x.s), .left = n[i], .windowleft = n[i]};
        live[count] = &lanes[count];
        if (++count == tilelanes)
            go();
    }
    if (count > 0)
        go();
}

namespace {

// One machine's search by tiles as the lock-step keeps it between its runs.
struct searchlane {
    tilelane<cyclewatch> walk;
    machine* m;
    screen* s;
    stopcheck stop;
    tilesearch* out;
    uint64_t n;     // steps asked
    uint64_t poll;  // steps done at the next poll
    bool over;      // found, stopped, given up or near its end: out of the lock-step
    bool busy;      // it came back to the kept place often and goes by cyclewatch (walk.wt.differ kept)
};

// m and s as the lane's steps so far leave them.
void exact(searchlane& l)
{
    tileset& t = *l.walk.t;
    // the count of differing tiles kept through every write is a recount's
    if constexpr (checking)
        echeck(!l.busy || differing(t) == l.walk.wt.differ);
    back(t, l.walk.w, *l.m, *l.s);
    if (l.walk.wt.read >= 0)
        l.m->input = t.colour[l.walk.wt.read];
}

// The walk's poll, as steps left.
void pollat(searchlane& l)
{
    l.walk.pollat = l.poll >= l.n ? 0 : l.n - l.poll;
}

// A lane not busy goes by placewatch: its walk as placewatch carries it, and back.
tilelane<placewatch> byplace(const tilelane<cyclewatch>& c)
{
    const cyclewatch& cw = c.wt;
    const uint64_t keptleft = c.left + cw.lambda;
    return {.t = c.t, .w = c.w, .left = c.left, .pollat = c.pollat, .lookups = c.lookups,
            .windowleft = c.windowleft, .towindow = c.towindow,
            .wt = {.t = c.t, .q = cw.q, .key = cw.key, .keptleft = keptleft,
                   .keepat = keptleft > cw.power ? keptleft - cw.power : 0, .power = cw.power, .read = cw.read}};
}

// Back from placewatch. Where its walk stopped as it came back too often (full), the
// lane is busy from there: its differing tiles counted for cyclewatch, and the lookup
// where it stopped counted as the loop would have. False when the lane is to go no
// further in this run: it gave up there, or its window ended and it goes to the end
// of windows (towindow).
bool fromplace(searchlane& l, const tilelane<placewatch>& p)
{
    tilelane<cyclewatch>& c = l.walk;
    const placewatch& pw = p.wt;
    c.w = p.w, c.left = p.left, c.lookups = p.lookups, c.windowleft = p.windowleft;
    c.gaveup = p.gaveup, c.found = p.found && !pw.full;
    c.wt.q = pw.q, c.wt.key = pw.key, c.wt.power = pw.power, c.wt.lambda = pw.keptleft - p.left;
    c.wt.read = pw.lastread();
    if (!pw.full)
        return false;
    l.busy = true;
    c.wt.differ = differing(*c.t);
    if (++c.lookups >= tilewindow) {
        c.gaveup = shortwalks(c.lookups, c.windowleft, c.left);
        if (c.gaveup || c.towindow)
            return false;
    }
    return true;
}

template <int K>
[[gnu::noinline]] void searchlock(searchlane* const live[])
{
    tilelane<cyclewatch>* L[K];
    for (int j = 0; j < K; j++)
        L[j] = &live[j]->walk;
    walks<K>(L);
}

// K lanes not busy in lock-step by placewatch, for fewer instructions a lookup; one that
// becomes busy goes on by cyclewatch in a later run.
template <int K>
[[gnu::noinline]] void searchplaces(searchlane* const live[])
{
    tilelane<placewatch> p[K];
    tilelane<placewatch>* L[K];
    for (int j = 0; j < K; j++) {
        p[j] = byplace(live[j]->walk);
        L[j] = &p[j];
    }
    walks<K>(L);
    for (int j = 0; j < K; j++)
        fromplace(*live[j], p[j]);
}

// A search alone, by placewatch while the walk seldom returns to the kept place on
// another screen, and by cyclewatch from where it does (for the rest of the search:
// busy). towindow as for searchlock.
[[gnu::noinline]] void searchalone(searchlane& l)
{
    if (!l.busy) {
        tilelane<placewatch> p = byplace(l.walk);
        tilelane<placewatch>* L[1] = {&p};
        walks<1>(L);
        if (!fromplace(l, p))
            return;
    }
    searchlane* one[1] = {&l};
    searchlock<1>(one);
}

// k lanes of one kind in lock-step, by placewatch (place) or cyclewatch; one alone.
template <bool place, class lone>
void ingroup(searchlane* const g[], int k, lone alone)
{
    switch (k) {
    case 0: break;
    case 1: alone(*g[0]); break;
    case 2: place ? searchplaces<2>(g) : searchlock<2>(g); break;
    case 3: place ? searchplaces<3>(g) : searchlock<3>(g); break;
    default: place ? searchplaces<4>(g) : searchlock<4>(g); break;
    }
}

// The lanes, each by its watch: those not busy by placewatch in lock-step, those busy
// by cyclewatch in lock-step; one of a kind alone, and then only to its window's end
// while others wait.
void searchlanes(searchlane* const live[], int count)
{
    static_assert(tilelanes <= 4, "a searchlock for each group size up to tilelanes");
    searchlane* place[tilelanes];
    searchlane* busy[tilelanes];
    int np = 0, nb = 0;
    for (int j = 0; j < count; j++)
        (live[j]->busy ? busy[nb++] : place[np++]) = live[j];
    auto alone = [&](searchlane& l) {
        l.walk.towindow = count > 1;
        searchalone(l);
        l.walk.towindow = false;
    };
    ingroup<true>(place, np, alone);
    ingroup<false>(busy, nb, alone);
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
            l = {.walk = {.t = &t, .w = w, .left = job.n, .windowleft = job.n,
                          .wt = {.t = &t, .kept = t.kept.data() + stride, .q = w.q, .key = w.key, .differ = 0,
                                 .power = 1, .lambda = 0, .read = -1}},
                 .m = job.m, .s = job.s, .stop = job.stop, .out = job.out, .n = job.n,
                 .poll = job.stop.stop ? pollevery : ~uint64_t(0), .over = false, .busy = false};
            pollat(l);
            live[count++] = &l;
        }
    };
    fill();
    while (count > 0) {
        // A search within a block's worth of its end goes on alone to where one alone
        // ends, maxwalk steps before it: the search by pixels takes over from there,
        // and a search must find what it finds alone, whatever searches beside it.
        // And one within a block of its window's end (as the lanes beside it ended,
        // it ended its blocks at other lookups) goes on alone to that end.
        bool solo = false;
        for (int j = 0; j < count && count > 1; j++) {
            tilelane<cyclewatch>& walk = live[j]->walk;
            const bool end = walk.left <= tileblock * maxwalk;
            if (end || walk.lookups > tilewindow - tileblock) {
                walk.towindow = !end;
                searchalone(*live[j]);
                walk.towindow = false;
                solo = true;
            }
        }
        if (!solo)
            searchlanes(live, count);
        const uint64_t end = maxwalk;  // steps left where the loop stops
        for (int j = 0; j < count; j++) {
            searchlane& l = *live[j];
            const tilelane<cyclewatch>& walk = l.walk;
            if (walk.found)
                l.out->lambda = walk.wt.lambda;
            l.over = walk.found || walk.gaveup || walk.left <= end;
            if (!l.over && l.n - walk.left >= l.poll) {
                exact(l);
                if (l.stop(l.n - walk.left)) {
                    l.out->stopped = true;
                    l.over = true;
                }
                l.poll = l.n - walk.left + pollevery;
                pollat(l);
            }
            if (!l.over)
                continue;
            l.out->done = l.n - walk.left;
            l.out->gaveup = walk.gaveup;
            exact(l);
            idle[spare++] = live[j];
            live[j--] = live[--count];
        }
        fill();
    }
}
