// jump: running a machine far ahead, skipping exactly through a cycle.
//
//   runjump(e, m, s, n)  leaves m and s as n steps of turingstep would, for any n up
//                        to 2^64 - 1, every machine variable exact. When the
//                        configuration (the whole screen and every machine variable
//                        but the colour last read, which decides nothing that follows)
//                        repeats within those n steps, the rest is not stepped.
//                        Gives the cycle it found: configuration mu is the first that
//                        comes back, lambda steps later.
//
// A configuration is proven to repeat by comparing it in full, never by a hash. The
// search is the engine's (searchcycle in engine.h), Brent's: the configuration at each
// power of two is kept, and every step after it compares the position, heading and
// state with the kept one (in the fast loop itself) and the number of pixels where the
// screen differs from the kept one, counted exactly as the steps write them; only when
// they agree and that number is 0 is the whole configuration compared. So a machine that
// keeps coming back to one pixel while it changes the colours around it costs no
// compare of the screens. lambda is the first distance at which they are equal, so
// the smallest period. mu is then the first step
// whose configuration equals the one lambda steps on, also the smallest. Both count
// from the configuration runjump was given (step 0). The colour last read can differ
// only at step mu itself: from mu + 1 on, step n equals step n - lambda in full.
//
// Search and jump take at most a few times mu + lambda steps, whatever n is; a
// machine that does not cycle within n steps is simply run n steps. It copies the
// configuration a few times (about 90 KB each) into copies each thread makes once,
// so a thread runs one search at a time.

// Where the tables allow (at most four colours and sixteen states) the search runs
// on the engine's tiles, the configuration compared each time the machine enters a
// tile; it goes on by pixels where tiles stop paying.
#pragma once
#include <cstdint>

#include "../core/machine.h"
#include "../core/screen.h"
#include "engine.h"

struct cycle {
    uint64_t mu = 0;      // the first step of the cycle
    uint64_t lambda = 0;  // its length; 0: none found within the steps run
    uint64_t steps = 0;   // where m and s now are: n, or fewer when stopped
    bool found() const { return lambda > 0; }
};

cycle runjump(engine& e, machine& m, screen& s, uint64_t n);

// The same, asking stop(steps made so far) every few million steps of the search;
// when it says so, m and s stay at that step and no cycle is given.
cycle runjump(engine& e, machine& m, screen& s, uint64_t n, stopcheck stop);

struct world;

// runjump for each of the k distinct worlds, n steps each, stop[i] for the i-th
// (stop may be null), cycle out[i] for each, as runjump gives them: the searches go
// four at a time in lock-step, by tiles and by pixels; every as for searchcycles.
void runjumps(world* const w[], int k, uint64_t n, const stopcheck stop[], cycle out[], uint64_t every = 0);
