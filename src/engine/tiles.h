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
