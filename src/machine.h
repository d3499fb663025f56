// machine: the two-dimensional Turing machine and its step.
//
// One plain struct holds a whole machine, so tests and the batch renderer can run
// many side by side. All variables are 16-bit signed, as the program file gives them.
//
//   turingstep(m, s)   one step, the reference: read, write, turn, change state, move.
//   runsteps(m, s, n)  n steps; leaves m and s exactly as n calls of turingstep would,
//                      but several times faster (see machine.cpp for how).
//
// Intended oddities, kept on purpose:
//   - The move is (inc + x) % 320 with the truncating remainder, and only a result
//     of exactly -1 becomes 319. So a machine placed at a negative column keeps a
//     negative x while it moves north or south (it still touches the wrapped pixel),
//     and one placed beyond 319 comes back into range on its first move.
//   - The sums wrap at 16 bits before the remainder: x = 32767 heading east becomes
//     -32768 % 320 = -128.
//   - A state or colour outside 0..63 has no entry in the tables; such a lookup
//     uses the all-0 rule (write 0, no turn, enter state 0). Nothing is read outside
//     the tables.
//   - The heading is (turn + dir) as a 16-bit sum, % 4, folded into 0..3: a turn of
//     -1 is a left turn, and 32767 with heading 2 gives -32767, which folds to 1.
#pragma once
#include <cstdint>

#include "screen.h"

inline constexpr int nstates = 64;
inline constexpr int ncolors = 64;  // colours that have a column in the tables

// What runsteps keeps between calls: the three tables packed into one rule per
// (state, heading, colour read), and again per (state, colour read) for tables of many
// states, with a copy of the tables they were packed from, so that a change to any
// table entry between calls is noticed and its state repacked. Only runsteps reads or
// writes it; startup's all-0 marks it as not yet packed. About 650 KB: keep machines
// on the heap.
inline constexpr int nrules = 4 * nstates + 4;  // 4 headings per state, 4 for "state out of range"
// A row of the second table holds 256 colours and a few unused entries, so that its
// rows do not all fall on the same cache sets.
inline constexpr int rowlen = 256 + 16;
struct steprule {
    uint32_t lo;   // new heading, next row, colour written
    int32_t fwd;   // the move, as a framebuffer offset
};
struct stepcache {
    steprule rule[nrules][256];
    uint32_t turnrule[nstates + 1][rowlen];
    int16_t turn[nstates][ncolors];
    int16_t output[nstates][ncolors];
    int16_t nextstate[nstates][ncolors];
    uint32_t packed;  // a fixed tag once the rules hold the copied tables
    uint32_t wide;    // the tables use many states and colours: step from turnrule
};

struct machine {
    int16_t inc[4][2];  // (column change, row change) per heading: N, E, S, W
    int16_t x, y;
    int16_t dir;        // 0 north, 1 east, 2 south, 3 west
    int16_t state;
    int16_t input;      // colour read in the step under way
    int16_t turn[nstates][ncolors];
    int16_t output[nstates][ncolors];
    int16_t nextstate[nstates][ncolors];
    int16_t spare[3];   // keeps the cache aligned; always 0
    stepcache cache;    // runsteps' own; not a machine variable
};
// The machine variables are the first machinevars bytes: compare machines on those.
inline constexpr unsigned machinevars = 2 * (8 + 5 + 3 * nstates * ncolors);
static_assert(sizeof(machine) == machinevars + 6 + sizeof(stepcache), "no padding, fixed tables");

// The start-up values: heading table, (159, 99), north, state 0, all rules 0.
void startup(machine& m);

void turingstep(machine& m, screen& s);
void runsteps(machine& m, screen& s, uint64_t n);
