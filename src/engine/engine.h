// engine: the fast stepping, from tables compiled out of a machine's own. This is
// its outside, all that callers see; its tables, caches and loops are its inside
// (inside.h, which only src/engine's own files include).
//
//   auto w = newworld();                         // a machine, its screen, an engine (world.h)
//   loadprogram(file, w->m, w->s);               // the program (core/progfile.h)
//   runsteps(w->e, w->m, w->s, 1000000);         // a million steps, exactly as turingstep
//   cycle c = runjump(w->e, w->m, w->s, n);      // any n, skipping through a cycle (jump.h)
//
// What every call guarantees: m and s are left exactly as the same number of calls
// of turingstep would leave them, every machine variable and pixel; the engine only
// decides how fast. It keeps a copy of the tables it packed its rules from, and each
// call compares the machine's tables with that copy (24 KB, about a microsecond) and
// repacks what changed, so it never steps with rules older than the machine's: load,
// edit a table entry, step, all with one engine. An engine starts empty and can step
// any number of machines one after another, but the calls for many worlds (runmany,
// searchcycles) want each world's own.
//
// What it costs: an engine is about 630 KB on the heap (copying one copies that), and
// up to 700 KB more once it steps by tiles. The steps go by one of several loops:
//   - turingstep itself, for calls under 64 steps and while the machine is outside
//     its usual range (off the screen, an odd heading or state, a changed heading
//     table);
//   - the pixel loop, several times faster, from rules packed by heading (a few
//     states: the turn and the move worked out ahead) or by state (many states and
//     colours, whose heading-indexed rules would not stay in cache); the first picks
//     the colour ahead by a branch or with no branch, timed on the machine's own
//     path now and then where its turns are not all odd;
//   - the tile loop, faster again, for machines of at most four colours and sixteen
//     states in calls long enough to pay for turning the screen into 2 x 2 tiles
//     (about 2^18 steps, or a quarter of that on the screen the last call left);
//     where its walks stop paying, it hands over to the pixel loop for a while.
// options can fix each choice; stats count the steps each loop took.
#pragma once
#include <cstdint>
#include <memory>

#include "../core/machine.h"
#include "../core/screen.h"
#include "../core/stopcheck.h"

struct inside;

struct engine {
    // How the pixel loop picks the colour the machine moves onto, with rules packed
    // by heading: timed (the branch for tables whose turns are all odd, otherwise
    // whichever of the two ran faster in the last trial), by a branch on the new
    // heading, or with no branch.
    enum class pick : uint8_t { timed, branch, flat };
    // Which rules the pixel loop steps from: as the tables' size suits, by heading,
    // or by state.
    enum class layout : uint8_t { automatic, byheading, bystate };
    // When the tile loop steps: in calls long enough to pay, never, or in every call
    // the pixel loop would take (still only where the tables and the screen fit in
    // tiles, and not while it has handed over to the pixels).
    enum class tiles : uint8_t { automatic, off, always };

    // What tests, fuzzing and the benchmark may fix. The steps are the same every way.
    struct options {
        engine::pick pick = engine::pick::timed;
        engine::layout layout = engine::layout::automatic;
        engine::tiles tiles = engine::tiles::automatic;
    };

    // Steps taken so far, by the loop that took them. Each step is counted once among
    // turingstep, branchpick, flatpick, bystate and bytiles; the rest say how some of
    // those were taken.
    struct stats {
        uint64_t turingstep = 0;  // by turingstep itself
        uint64_t branchpick = 0;  // the pixel loop, rules by heading, colour ahead by a branch
        uint64_t flatpick = 0;    // the same, with no branch
        uint64_t bystate = 0;     // the pixel loop, rules by state
        uint64_t bytiles = 0;     // the tile loop
        uint64_t watching = 0;    // of the pixel loop's, those watching for a kept configuration
        uint64_t tilesearch = 0;  // of the tile loop's, those of the cycle search
        uint64_t inlanes = 0;     // of the pixel and tile loops', those of machines walked in lock-step
        uint64_t trials = 0;      // timed trials of the two picks
        uint64_t handovers = 0;   // times the tile loop handed over to the pixels for a while
    };

    engine();
    engine(const engine& o);
    engine& operator=(const engine& o);
    ~engine();

    // Fixes the choices; and starts the engine's own timing and pausing afresh (a
    // trial of the picks due, tiles not paused), as a new engine would.
    void set(const options& o);
    options given() const;
    stats counted() const;

private:
    friend struct inside;
    std::unique_ptr<inside> in;
};

// n steps.
void runsteps(engine& e, machine& m, screen& s, uint64_t n);

struct world;

// n steps of each of the k distinct worlds, as k calls of runsteps would leave them,
// stepped in lock-step by this one thread, so that one machine's reads are on their
// way while the others' run: four at a time, by tiles or by pixels (machines of like
// table layout); more machine-steps a second than one after another (see
// scripts/bench). Machines that the fast loops do not take step on their own.
void runmany(world* const w[], int k, uint64_t n);

// Brent's search for a cycle: up to n steps, the configuration (the screen and every
// machine variable but the colour last read) kept at each power of two steps and
// compared with each later one, proven equal in full, never by a hash. By tiles where
// they apply (compared as the machine enters a tile), on by pixels where they stop
// paying. Stops at the first repeat, lambda steps after the kept configuration: the
// smallest period, once the machine is on its cycle. stop is asked every few million
// steps with m and s exact as they are then. m and s are left exact at done.
struct searched {
    uint64_t done = 0;     // steps taken
    uint64_t lambda = 0;   // the period found; 0: none
    bool stopped = false;  // stop said so
};
searched searchcycle(engine& e, machine& m, screen& s, uint64_t n, stopcheck stop = {});

// searchcycle for each of the k distinct worlds, n steps each, stop[i] for the i-th
// (stop may be null), out[i] for each, each finding what it would alone: four at a
// time in lock-step, by tiles where they apply and then by pixels (machines of like
// table layout), a new one taking the lane of each that ends. every, when not 0, is
// how many steps apart stop is asked (at least that many by tiles, at most by
// pixels); what a search finds does not hang on it.
void searchcycles(world* const w[], int k, uint64_t n, const stopcheck stop[], searched out[], uint64_t every = 0);
