// plane: the same machine on the unbounded plane, where nothing wraps.
//
//   plane p;
//   placeplane(p, m, s, cap);            // the screen at (0,0)-(319,199), 0 elsewhere
//   planerun r = stepplane(p, 1000000);  // a million steps, exactly
//   planerun r = runplane(p, n);         // any n, jumping along a proven highway or cycle
//
// The rule is the machine's own, step for step as turingstep takes it: the colour
// read, the colour written (its low 8 bits), the turn as a 16-bit sum folded into
// 0..3, the state entered, a state or colour outside the tables meaning the all-0
// rule. Only the move differs: x and y are 64-bit and the heading table's steps
// are added with no remainder and no 16-bit wrap. The machine starts at its own
// position folded into the screen, so that before the first wrap the plane and the
// torus take the same steps.
//
// The plane is kept in chunks of 128 x 128 cells, allocated as the machine first
// reaches them (the screen's own when placed). The chunks the machine came into
// longest ago are stowed as a short record of their cells once more than a few
// dozen are held, and their memory taken again, so that a machine running off
// across the plane holds the chunks near it and a record of the rest; a stowed
// chunk is held as cells again when the machine comes back to it. Their memory is capped: a step that
// would need a chunk beyond the cap is not taken, and the run ends with the error
// "the pattern outgrew N MiB at step S" (the plane left exact at step S - 1). The
// search's own copies (the path, the box a cycle is sought in) take shares of the
// cap too, so a run takes about twice the cap at most.
//
// What a run finds, all exact:
//   - a highway: from step start on, the moves repeat with a period and a
//     displacement, proven as the sweep proves one before the first wrap (what a
//     period reads is found again one displacement on, and the ground ahead is
//     blank); runplane then jumps along it: position, heading, state, the colour
//     last read and every colour's count from the period's arithmetic, the
//     picture (planecolor) the core plus the repeated period.
//   - a cycle: the machine's configuration (heading, state, position and every
//     cell it has touched) at step mu + lambda equals the one at mu, proven by
//     comparing in full; runplane jumps through it.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "../core/machine.h"
#include "../core/screen.h"
#include "../core/stopcheck.h"

struct planecells;  // the chunks and the fast loop's tables: plane.cpp's own

// The bounding box of a set of cells, inclusive; empty while it holds none.
struct planebox {
    int64_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool empty() const { return x1 < x0; }
    uint64_t width() const { return empty() ? 0 : uint64_t(x1 - x0) + 1; }
    uint64_t height() const { return empty() ? 0 : uint64_t(y1 - y0) + 1; }
};

struct planehighway {
    uint64_t start = 0;   // the first step of the repeating moves
    uint64_t period = 0;  // 0: none found
    int64_t dx = 0, dy = 0;
    bool found() const { return period > 0; }
};

struct planecycle {
    uint64_t mu = 0, lambda = 0;  // lambda 0: none found
    bool found() const { return lambda > 0; }
};

struct plane {
    machine m;  // the tables, heading, state and colour last read; its x and y are unused
    int64_t x = 0, y = 0;
    uint64_t steps = 0;  // taken since placed
    uint64_t cap = 0;    // bytes the chunks may take
    // After a jump along a highway the cells are those of the period before it and
    // the rest follows from the highway (planecolor, touchedbox and colorcounts
    // know how). Stepped on, its period's cells are first laid down along the
    // highway into chunks, when they fit under the cap; when they do not, it steps
    // no further (the call's error says so). 0 when the cells are the plane itself
    // (a jump through a cycle leaves it so).
    uint64_t jumped = 0;

    plane();
    plane(const plane& o);
    plane& operator=(const plane& o);
    ~plane();
    std::unique_ptr<planecells> cells;
};

// The default cap on the chunks' memory.
inline constexpr uint64_t planecapdefault = uint64_t(1024) << 20;

// The loaded machine and screen onto the plane, at step 0; cap bytes for the chunks.
void placeplane(plane& p, const machine& m, const screen& s, uint64_t cap = planecapdefault);

struct planerun {
    uint64_t done = 0;  // steps taken (or jumped) by this call
    std::string err;    // "" or "the pattern outgrew N MiB at step S"
    bool ok() const { return err.empty(); }
};

// n steps, one by one (by the fast loop where it applies; by tiles first in long
// calls of machines of at most four colours and sixteen states).
planerun stepplane(plane& p, uint64_t n);

// The reference: one step of the plane by the machine's rule, with no fast loop.
// Returns false, taking no step, when the cap leaves no room for the cell ahead.
bool planestep(plane& p);

// n steps as stepplane would take them, but looking for a highway and a cycle on the
// way and jumping along the first one found. What was found is kept in the plane
// (foundon). stop is asked every few million steps; when it says so the run ends
// there, exact, with done the steps taken.
planerun runplane(plane& p, uint64_t n, stopcheck stop = {});

struct planefound {
    planehighway highway;
    planecycle cycle;
};
planefound foundon(const plane& p);

// The colour of a cell now, and the cells touched (read by a step) so far.
uint8_t planecolor(const plane& p, int64_t x, int64_t y);
planebox touchedbox(const plane& p);

// How many cells hold each colour other than 0 (0 fills the rest of the plane).
std::array<uint64_t, 256> colorcounts(const plane& p);

// The bytes the chunks take now: those held as cells, spare or in use, and the
// stowed records.
uint64_t planebytes(const plane& p);
