// engine: the fast stepping, from tables compiled out of a machine's own.
//
//   runsteps(e, m, s, n)  n steps; leaves m and s exactly as n calls of turingstep
//                         would, several times faster (see engine.cpp for how).
//
// An engine is the machine's rules packed for speed, and a copy of the tables they
// were packed from. Each call compares the machine's tables with that copy and
// repacks what changed, so the engine never steps with rules older than the
// machine's: load, edit a table entry, step, all with one engine. An engine starts
// empty (a default-constructed one packs everything on its first call) and can
// step any number of machines one after another. About 630 KB: keep it on the heap.
#pragma once
#include <cstdint>

#include "../core/machine.h"
#include "../core/screen.h"

inline constexpr int nrules = 4 * nstates + 4;  // 4 headings per state, 4 for "state out of range"
// A row of the per-state table holds 256 colours and a few unused entries, so that its
// rows do not all fall on the same cache sets.
inline constexpr int rowlen = 256 + 16;

struct steprule {
    uint32_t lo;   // new heading, next row, colour written
    int32_t fwd;   // the move, as a framebuffer offset
};

struct engine {
    steprule rule[nrules][256];          // by [state, heading][colour]
    uint32_t turnrule[nstates + 1][rowlen];  // by [state][colour], for tables of many rules
    int16_t turn[nstates][ncolors];      // the tables the rules were packed from
    int16_t output[nstates][ncolors];
    int16_t nextstate[nstates][ncolors];
    bool packed = false;   // the rules hold the copied tables
    bool byturn = false;   // the tables use many states and colours: step from turnrule
};

void runsteps(engine& e, machine& m, screen& s, uint64_t n);
