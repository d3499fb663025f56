// settle: a run of n steps that stops stepping once the configuration repeats.
//
//   settle(w, n)  leaves w as n steps of turingstep would and gives the cycle found
//                 (lambda 0: none). lambda is the smallest period; mu, counted from
//                 the configuration given, is the first step of the cycle when
//                 muexact, else a step at which the cycle has surely begun. The
//                 engine's runjump does it, comparing the colour last read as well,
//                 so its mu can be one step later than the sweep's own.
#pragma once
#include <cstdint>

#include "../engine/world.h"

struct settled {
    uint64_t mu = 0, lambda = 0;
    bool muexact = false;
};

settled settle(world& w, uint64_t n);
