// engine: the fast stepping, from tables compiled out of a machine's own.
//
//   runsteps(e, m, s, n)  n steps; leaves m and s exactly as n calls of turingstep
//                         would, several times faster (see engine.cpp for how).
//   rununtil(e, m, s, n, t)  the same, but stops after the first step that ends at
//                         t.m's column, row, heading and state with a screen equal to
//                         t.s; gives the steps taken (n when none did). For the cycle
//                         search (jump.h); see mark.
//
// An engine is the machine's rules packed for speed, and a copy of the tables they
// were packed from. Each call compares the machine's tables with that copy and
// repacks what changed, so the engine never steps with rules older than the
// machine's: load, edit a table entry, step, all with one engine. An engine starts
// empty (a default-constructed one packs everything on its first call) and can
// step any number of machines one after another. About 630 KB, and up to 700 KB more
// once it steps by tiles (allocated then): keep it on the heap.
#pragma once
#include <cstdint>
#include <vector>

#include "../core/machine.h"
#include "../core/screen.h"

inline constexpr int nrules = 4 * nstates + 4;  // 4 headings per state, 4 for "state out of range"
// A row of the per-state table holds 256 colours and a few unused entries, so that its
// rows do not all fall on the same cache sets.
inline constexpr int rowlen = 256 + 16;

// A rule of the per-heading table: bits 3-4 eight times the new heading, 8-15 the
// colour written, 16-31 the move as a framebuffer offset, 32-63 how many rules on
// from this one the next row starts (see engine.cpp).
using steprule = uint64_t;

// How the fast loop picks the colour the machine moves onto: by a branch on the new
// heading, quick while the branch is predicted (always, when every turn is odd), or
// with no branch. By default runsteps uses the branch for tables whose turns are all
// odd, and otherwise times both on the machine's own path now and then and keeps the
// faster; tests and the benchmark can fix either. The steps are the same every way.
enum class pick : uint8_t { timed, branch, flat };

// The tile engine's own tables: the screen as 160 x 100 tiles of 2 x 2 pixels, each
// pixel one of at most four colours, and a step table keyed by the state, the
// machine's cell in its tile, its heading and the tile's content, giving the walk
// through the tile up to where the machine leaves it (see tiles.cpp). For machines of
// at most four colours and sixteen states.
struct tilerule {
    uint16_t next;   // the next key, but for the next tile's content
    uint8_t tile;    // the tile's new content
    uint8_t steps;   // steps the walk takes, 1..63; 0 for a walk that does not leave the tile
    int16_t fwd;     // the move to the next tile, as an offset in the grid
    uint8_t exit;    // eight times the heading it leaves by
    uint8_t read;    // the code of the colour its last step read
};
struct tileset {
    std::vector<tilerule> rule;  // by [state, cell, heading][tile]; empty until first used
    std::vector<uint8_t> grid;   // the screen while a call steps by tiles
    std::vector<uint8_t> kept;   // a grid kept by the cycle search
    std::vector<uint8_t> shown;  // the screen as the last walk left it
    bool held = false;           // grid still holds shown: a screen equal to it needs no converting
    int misses = 0;              // calls in a row that found a screen other than shown
    int16_t state[16];           // the states and colours the codes stand for
    uint8_t colour[4];
    int nstate = 0, ncolour = 0;
    int contents = 0;            // ncolour^4: a tile is sum of code(cell c) * ncolour^c
    bool built = false;          // rule holds the walks for these codes and the engine's tables
};

// Calls of at least this many steps step by tiles where the tables and the screen
// allow: below it, turning the screen into tiles and back costs more than it saves.
inline constexpr uint64_t tilesmin = uint64_t(1) << 18;

struct engine {
    steprule rule[nrules][256];          // by [state, heading][colour]
    uint32_t turnrule[nstates + 1][rowlen];  // by [state][colour], for tables of many rules
    int16_t turn[nstates][ncolors];      // the tables the rules were packed from
    int16_t output[nstates][ncolors];
    int16_t nextstate[nstates][ncolors];
    bool packed = false;      // the rules hold the copied tables
    bool byturn = false;      // the tables use many states and colours: step from turnrule
    bool eventurns = false;   // some turn is 0 or 2
    bool flatpick = false;    // the last trial found the pick with no branch faster
    uint64_t untiltrial = 0;  // fast steps until the next trial
    pick pickwith = pick::timed;
    tileset tiles;
    uint64_t tilesfrom = tilesmin;  // tests lower it
    uint64_t untiltiles = 0;  // steps left to the pixel loop before tiles are tried again
    uint64_t bytiles = 0;  // steps taken by tiles so far, for the benchmark
};

void runsteps(engine& e, machine& m, screen& s, uint64_t n);
// A configuration kept for rununtil to stop at, and the number of pixels where the
// screen being stepped differs from the kept one: set it when the mark is made (0
// for a copy), and rununtil keeps it exact through every pixel its steps write, so
// that a stop costs no compare of the screens. It is exact only while nothing else
// writes either screen.
struct mark {
    const machine* m;
    const screen* s;
    int32_t differ;
};

uint64_t rununtil(engine& e, machine& m, screen& s, uint64_t n, mark& t);
