// tilesteps: runsteps' loop for machines of at most four colours and sixteen states,
// over the screen as 2 x 2 tiles (see tiles.cpp).
#pragma once
#include <cstdint>

#include "engine.h"

// Up to n - 1 steps of an in-range machine with the start-up heading table, on the
// engine's packed tables, leaving m and s as turingstep would; the steps taken: 0
// when the colours and states that can occur do not fit in tiles. Never all n, so
// that the last step, which sets the colour read, is the caller's.
uint64_t tilesteps(engine& k, machine& m, screen& s, uint64_t n);

struct world;

// Walks of machines by tiles in lock-step, this many to a thread: two hide most of
// each other's latency (see scripts/bench).
inline constexpr int tilelanes = 4;

// tilesteps for each of the k distinct worlds, n[i] steps of the i-th (in range, with
// the start-up heading table, its engine refreshed), those that tile stepped
// tilelanes at a time in lock-step; takes the steps done off each n[i].
void tilesmany(world* const g[], uint64_t n[], int k);

// Brent's search for a cycle, by tiles, from an in-range machine with the start-up
// heading table and its engine refreshed: up to n - 1 steps, the configuration kept
// as the walk enters a tile at each power of two steps and compared as it enters
// each later one (place, heading, state, and a count of the tiles that differ from
// the kept grid, kept up to date as tiles are written). Once the machine is on its
// cycle, with the step before it, the configuration comes back exactly a period
// later as it enters a tile, so the first distance found is the smallest period.
// Stops at the first repeat, when tiles do not apply or stop paying, or when
// goon(steps so far, arg), asked about every pollevery steps with m and s as they
// are then, says no. m and s are left exact at done.
struct tilesearch {
    uint64_t done = 0;    // steps taken
    uint64_t lambda = 0;  // steps since the kept configuration, when it came back
    bool stopped = false; // goon said no
};
tilesearch tilecycle(engine& k, machine& m, screen& s, uint64_t n, bool (*goon)(uint64_t, void*), void* arg,
                     uint64_t pollevery);

// Whether a search of n steps may go by tiles: a machine in range with the start-up
// heading table, n long enough, tiles not paused. Refreshes the engine.
bool tilesready(engine& k, const machine& m, uint64_t n);

// tilecycle where tiles may apply: n at least the engine's tilesfrom, a machine in
// range with the start-up heading table, tiles not paused; otherwise nothing done.
tilesearch searchtiles(engine& k, machine& m, screen& s, uint64_t n, bool (*goon)(uint64_t, void*), void* arg,
                       uint64_t pollevery);

// tilecycle for k machines, tilelanes at a time in lock-step (the next job taking the
// lane of each search that ends): each job's machine in range with the start-up
// heading table and its engine refreshed, each on its own engine, screen and goon;
// out gets each one's result, as tilecycle would give it.
struct searchjob {
    engine* k;
    machine* m;
    screen* s;
    uint64_t n;
    bool (*goon)(uint64_t, void*);
    void* arg;
    tilesearch* out;
};
void tilecyclemany(const searchjob jobs[], int k, uint64_t pollevery);
