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

// What a caller watches a run by: at(step, w, arg) at each place the run passes
// cheaply, the start of each stretch and the search's asks, with the world exact at
// that step (counted from the configuration given). It cannot stop the run; once it
// says false it has seen enough, and a later stretch goes unasked (its waypoint
// then kept at the stretch's start alone).
struct settlewatch {
    bool (*at)(uint64_t step, const world& w, void* arg) = nullptr;
    void* arg = nullptr;
};

// settle for each of the k distinct worlds, way[i] (or null), watch[i] (or none:
// watch null) and out[i] for w[i]; the machines' searches go side by side (see
// runjumps). every, when not 0, is how many steps apart the search is asked (see
// searchcycles), more often than its few million to watch it closer; what it finds
// is the same.
void settlemany(world* const w[], int k, uint64_t n, waypoint* const way[], settled out[],
                const settlewatch watch[] = nullptr, uint64_t every = 0);
