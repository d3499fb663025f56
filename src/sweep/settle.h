// settle: a run of n steps that stops stepping once the configuration repeats.
//
//   settle(w, n)  leaves w as n steps of turingstep would and gives the cycle found
//                 (lambda 0: none). lambda is the smallest period; mu, counted from
//                 the configuration given, is the first step of the cycle when
//                 muexact, else a step at which the cycle has surely begun. way,
//                 when given, is where it passed near way->step.
//
// The engine's runjump does it, in stretches of doubling length. Its search keeps
// count of the pixels where the screen differs from the kept one as the steps write
// them, so a machine going round a few pixels, back at the kept place nearly every
// step, costs no compare of the screens.
#pragma once
#include <cstdint>

#include "../engine/world.h"

// A place a run passed on its way, kept for a later run of the same machine to start
// from: the latest step at or before step the run passes cheaply.
struct waypoint {
    uint64_t step = 0;  // the step wanted
    bool kept = false;
    uint64_t at = 0;  // the step kept
    machine m;
    screen s;
};

struct settled {
    uint64_t mu = 0, lambda = 0;
    bool muexact = false;
};

settled settle(world& w, uint64_t n, waypoint* way = nullptr);

// settle for each of the k distinct worlds, way[i] (or null) and out[i] for w[i]; the
// machines' searches go side by side (see runjumps), so that a search can end
// otherwise than alone: classify settles each rule alone.
void settlemany(world* const w[], int k, uint64_t n, waypoint* const way[], settled out[]);
