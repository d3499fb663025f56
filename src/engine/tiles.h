// tilesteps: runsteps' loop for machines of at most four colours and sixteen states,
// over the screen as 2 x 2 tiles (see tiles.cpp).
#pragma once
#include <cstdint>

#include "engine.h"

// Up to n - 1 steps of an in-range machine with the start-up heading table, on the
// engine's packed tables, leaving m and s as turingstep would; the steps taken: 0
// when the colours and states that can occur do not fit in tiles. Never all n, so
// that the last step, which sets the colour read, is the caller's.
uint64_t tilesteps(engine& k, machine& m, screen& s, uint64_t n);
