// world: what it takes to run one program: a machine, its screen and an engine.
//
// newworld gives one at the start-up values, the screen all colour 0 and the engine
// empty. About 700 KB, so it lives on the heap; a thread, a test or a sweep holds as
// many as it runs side by side.
#pragma once
#include <memory>

#include "../core/machine.h"
#include "../core/screen.h"
#include "engine.h"

struct world {
    machine m;
    screen s;
    engine e;
};

// n steps of each of the k distinct worlds, as k calls of runsteps would leave them,
// stepped in lock-step by this one thread, so that one machine's reads are on their
// way while the others' run: four at a time, by tiles or by pixels (machines of like
// table layout); more machine-steps a second than one after another (see
// scripts/bench). Machines that the fast loops do not take step on their own.
void runmany(world* const w[], int k, uint64_t n);

inline std::unique_ptr<world> newworld()
{
    auto w = std::make_unique<world>();
    startup(w->m);
    clearscreen(w->s);
    return w;
}
