// speeds: the ladder of speed limits that F11 and F12 (and the page's slider) step
// through: 1, 2, 5, 10, 20, 50 ... 10,000,000 steps per second, then no limit.
#pragma once
#include <cstdint>

constexpr int64_t nolimit = 0;  // a limit of 0 steps per second: none

constexpr int nrungs = 23;      // 22 limits and no limit
// The rung's limit in steps per second, nolimit on the top rung.
int64_t rungspeed(int rung);
// The rung whose limit is the highest not above limit (the top one for nolimit).
int rungof(int64_t limit);
// One rung down or up from limit, stopping at the ends.
int64_t slower(int64_t limit);
int64_t faster(int64_t limit);
