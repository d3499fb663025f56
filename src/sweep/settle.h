// settle: a run of n steps that stops stepping once the configuration repeats.
//
//   settle(w, n, untouched)  leaves w as n steps of turingstep would and gives the
//                 cycle found (lambda 0: none). lambda is the smallest period; mu,
//                 counted from the configuration given, is the first step of the
//                 cycle when muexact, else a step at which the cycle has surely
//                 begun. untouched[c]: colour c stands for a pixel never read.
//                 way, when given, is where it passed near way->step.
//
// The engine's runjump does most of it. Its search compares the whole screen each
// time the machine is back where it was kept, in the same heading and state, which
// a machine going round a few pixels is nearly every step; such a machine (seen in
// its first 2^17 steps by how few new pixels it reaches) is searched here a step at
// a time instead, the pixels that differ from the kept screen counted as they
// change.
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

settled settle(world& w, uint64_t n, const bool untouched[256], waypoint* way = nullptr);
