// inside: the engine's state, and what its files call in each other. Only
// src/engine's own .cpp files include it; callers see engine.h alone.
//
//   layouts.h   the two rule layouts of the pixel loop: each one's packing and
//               decoding side by side, its bits described once
//   pixels.cpp  the pixel loop: one walk, and up to four in lock-step
//   plan.cpp    the tables packed and refreshed, the loop chosen, the picks timed,
//               whether tiles are worth it
//   grid.h, grid.cpp  the screen as 2 x 2 tiles, and the table of walks through a tile
//   tiles.cpp   the tile loop: one walk, walks in lock-step, the cycle search
//   engine.cpp  the outside's calls: runsteps, runmany, and the engine itself
//   search.cpp  the cycle search, by tiles and then by pixels
//   jump.cpp    runjump, on the search
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "../core/machine.h"
#include "../core/screen.h"
#include "engine.h"

inline constexpr int nrules = 4 * nstates + 4;  // 4 headings per state, 4 for "state out of range"
inline constexpr int voidrow = 4 * nstates;     // rows for a state outside 0..63, by heading
// A row of the per-state table holds 256 colours and a few unused entries, so that its
// rows do not all fall on the same cache sets.
inline constexpr int rowlen = 256 + 16;
inline constexpr uint64_t fastmin = 64;  // shorter calls are not worth the comparison

// Column and row change per heading, from the start-up table.
inline constexpr int dxof[4] = {headings[0][0], headings[1][0], headings[2][0], headings[3][0]};
inline constexpr int dyof[4] = {headings[0][1], headings[1][1], headings[2][1], headings[3][1]};

// A rule of the per-heading table (its bits: see layouts.h).
using steprule = uint64_t;

// The tile loop's own tables: the screen as 160 x 100 tiles of 2 x 2 pixels, each
// pixel one of at most four colours, and a step table keyed by the state, the
// machine's cell in its tile, its heading and the tile's content, giving the walk
// through the tile up to where the machine leaves it (see grid.cpp). For machines of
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
// allow, and a quarter of it will do on a screen the last walk left on the grid (see
// tilesworth): below, turning the screen into tiles and back costs more than it saves.
inline constexpr uint64_t tilesmin = uint64_t(1) << 18;

// The pixel loop's kernels: rules by heading with the colour ahead picked by a branch
// or with no branch, and rules by state. A kernel is a name here, a row of pixels.cpp's
// table of loops (in this order), and a case in kernelof that chooses it.
enum class kernel : uint8_t { branch, flat, bystate };
inline constexpr int nkernels = 3;

struct inside {
    // The rules, packed (layouts.h), and the tables they were packed from.
    steprule rule[nrules][256];              // by [state, heading][colour]
    uint32_t turnrule[nstates + 1][rowlen];  // by [state][colour], for tables of many rules
    int16_t turn[nstates][ncolors];
    int16_t output[nstates][ncolors];
    int16_t nextstate[nstates][ncolors];
    bool packed = false;  // the rules hold the copied tables
    // The options were set again, to what they were: the next call chooses its loop
    // afresh as after a packing of all the rules, but packs again only the states
    // whose tables changed (packing every one writes some 600 KB).
    bool rechoose = false;

    // The plan (plan.cpp).
    bool byturn = false;      // step from turnrule: the tables use many states and colours
    bool eventurns = false;   // some turn is 0 or 2: the pick is timed
    bool flatpick = false;    // the last trial found the pick with no branch faster
    uint64_t untiltrial = 0;  // fast steps until the next trial
    uint64_t untiltiles = 0;  // steps left to the pixel loop before tiles are tried again
    uint64_t tilesfrom = tilesmin;  // calls this long go by tiles (options.tiles)
    engine::options opt;
    engine::stats counted;

    tileset tiles;

    static inside& of(engine& e) { return *e.in; }
    static const inside& of(const engine& e) { return *e.in; }
};

inline bool usualinc(const machine& m)
{
    return std::memcmp(m.inc, headings, sizeof headings) == 0;
}

// Where the fast loops start from: on the screen, a heading 0..3 and a state 0..63.
inline bool inrange(const machine& m)
{
    return m.x >= 0 && m.x < scrw && m.y >= 0 && m.y < scrh && m.dir >= 0 && m.dir < 4 &&
           m.state >= 0 && m.state < nstates;
}

// A configuration kept for the watching pixel loop to stop at. Until the machine
// first comes back to the kept place (column, row, heading and state) the loop
// watches for the place alone, a compare a step, and stops there whatever the
// screens; there atkept counts the pixels where the screen differs from the kept one
// (unless the rows around the machine already differ, as they mostly do, for the first
// few returns), and from then on the loop keeps that count exact through every pixel its steps
// write, so that a machine that comes back to the place often pays a little each step
// rather than a count of the screens each time. Set it when the configuration is
// kept ({m, s}: counted from the first return). The count is exact only while nothing
// else writes either screen.
struct stopconfig {
    const machine* m;
    const screen* s;
    int32_t differ = 0;    // pixels where the screens differ, while counted
    bool counted = false;  // differ is kept; else the loop stops at the place alone
    uint32_t returns = 0;  // to the place, not counted (see atkept)
};

// A machine and its screen, as the cycle search and the jump keep them.
struct config {
    machine m;
    screen s;
};
// m and s equal c in full; the place first: most configurations compared differ there,
// and the tables (24 KB) rarely.
inline bool same(const machine& m, const screen& s, const config& c)
{
    return m.x == c.m.x && m.y == c.m.y && m.dir == c.m.dir && m.state == c.m.state && m.input == c.m.input &&
           std::memcmp(s.pix, c.s.pix, sizeof s.pix) == 0 && m == c.m;
}
// The pixels where two screens differ.
inline int32_t pixelsdiffer(const screen& a, const screen& b)
{
    int32_t differ = 0;
    for (int p = 0; p < scrsize; p++)
        differ += a.pix[p] != b.pix[p];
    return differ;
}
inline void keep(config& c, const machine& m, const screen& s)
{
    c.m = m;
    std::memcpy(c.s.pix, s.pix, sizeof s.pix);
}

// ---- plan.cpp
// The pixel loop's layout that suits the tables, and whether a used entry turns by
// 0 or 2 (plan.cpp says how); the plane chooses by it too.
struct tableuse {
    bool byturn = false;
    bool eventurns = false;
};
tableuse tableuseof(const machine& m);
// The rules brought up to date with the machine's tables, and the kernel chosen anew
// when they changed.
void refresh(inside& e, const machine& m);
// The kernel the pixel loop steps by now.
kernel kernelof(const inside& e);
// What a call does before the pixel loop, from a machine with the start-up heading
// table: the plain steps that bring it into range, a timed trial of the picks when
// one is due, and the tiles where they apply (with tiles false, left to the caller).
// Gives the steps left for the pixel loop, from in range.
uint64_t lead(inside& e, machine& m, screen& s, uint64_t n, bool tiles = true);
// Whether a call of n steps is long enough for tiles, and they are not paused.
bool tilesworth(const inside& e, uint64_t n);
// n steps of the pixel loop counted off the waits for the next trials.
void passed(inside& e, uint64_t n);
// The steps n taken by turingstep, counted.
void plainsteps(inside& e, machine& m, screen& s, uint64_t n);
// How a run of the tile loop went: the steps taken, and whether it gave up (a walk
// with no entry, walks too short to pay). tilesdone counts it (for the search, or in
// lock-step with others) and pauses the tiles when it gave up. The tile loop itself
// leaves the engine's state and counts to the plan.
struct tilerun {
    uint64_t done = 0;
    bool gaveup = false;
};
void tilesdone(inside& e, const tilerun& r, bool searching, bool inlanes);

// ---- pixels.cpp
// Up to n >= 1 steps of the pixel loop from an in-range machine, by kernel kn; the
// steps taken (n; fewer for pixelsuntil when it reached the configuration at).
uint64_t pixelsteps(inside& e, kernel kn, machine& m, screen& s, uint64_t n);
uint64_t pixelsuntil(inside& e, kernel kn, machine& m, screen& s, uint64_t n, stopconfig& at);
// n[i] >= 1 steps of each of the k <= 4 distinct worlds (in range, engines refreshed),
// all of kernel kn, in lock-step.
void pixelsmany(kernel kn, world* const g[], const uint64_t n[], int k);
// The same, each watching for its own configuration at[i] as pixelsuntil does, for the
// least of the n[i] steps: all stop at the step where one reaches its configuration
// (the others within a step of it). took[i]: the steps the i-th took.
void pixelsuntilmany(kernel kn, world* const g[], const uint64_t n[], stopconfig* const at[], uint64_t took[], int k);
// Machines walked in lock-step by one thread, by measurement (scripts/bench): four
// hide most of each other's latency (1.7-2.0x one at a time by pixels); two give
// 1.3-1.4x, and eight no more than four.
inline constexpr int lanes = 4;

// ---- engine.cpp
// runsteps, watching: stops after the first step that ends at at.m's column, row,
// heading and state with a screen equal to at.s; the steps taken (n when none did).
uint64_t rununtil(inside& e, machine& m, screen& s, uint64_t n, stopconfig& at);
// Whether m is at at's place (column, row, heading, state) with a screen equal to
// at.s: the pixels that differ counted there once, and kept by the loop from then on.
bool atkept(stopconfig& at, const machine& m, const screen& s);

// ---- tiles.cpp
// Up to n - 1 steps by tiles of an in-range machine with the start-up heading table,
// on the engine's refreshed tables, leaving m and s as turingstep would; nothing done
// when the colours and states that can occur do not fit in tiles. Never all n, so that
// the last step, which sets the colour read, is the pixel loop's.
tilerun tilesteps(tileset& t, machine& m, screen& s, uint64_t n);
// Walks of machines by tiles in lock-step, this many to a thread, as for pixels (see
// lanes; scripts/bench measures runmany's lock-step).
inline constexpr int tilelanes = 4;
// tilesteps for each of the k distinct worlds, n[i] steps of the i-th (in range, with
// the start-up heading table, its engine refreshed), tilelanes at a time in
// lock-step; takes the steps done off each n[i], and says how each went in out[i].
void tilesmany(world* const g[], uint64_t n[], tilerun out[], int k);
// Brent's search for a cycle by tiles (see searchcycle), from an in-range machine with
// the start-up heading table and its engine refreshed: up to n - 1 steps, the
// configuration kept as the walk enters a tile at each power of two steps and compared
// as it enters each later one (place, heading, state, and a count of the tiles that
// differ from the kept grid, kept up to date as tiles are written). Once the machine
// is on its cycle, with the step before it, the configuration comes back exactly a
// period later as it enters a tile, so the first distance found is the smallest
// period. Stops at the first repeat, when tiles do not apply or stop paying, or when
// stop, asked about every pollevery steps with m and s as they are then, says so.
struct tilesearch {
    uint64_t done = 0;     // steps taken
    uint64_t lambda = 0;   // steps since the kept configuration, when it came back
    bool stopped = false;  // stop said so
    bool gaveup = false;   // tiles stopped paying
};
struct searchjob {
    tileset* t;
    machine* m;
    screen* s;
    uint64_t n;
    stopcheck stop;
    tilesearch* out;
};
void tilesearches(const searchjob jobs[], int k, uint64_t pollevery);

