// traits: what a search over rule space tells people of a run besides its outcome,
// found by a counting pass of single steps from the run's start.
//
//   looktraits(ls, m, s, steps, hw, tileat, tile)
//       counts over the first min(steps, countedsteps) steps of the machine m on the
//       screen s: the most steps taken from any one pixel, the returns to the start
//       facing the start's heading and, of those, the ones after which the screen is
//       its own mirror image across a column or a row through the start or along an
//       edge of its pixel. For a highway hw (found
//       by classify) it goes on to one period after its start, for the period's
//       rotation and identity. With tileat, the screen at that step goes into tile.
//   highwayid(turns, written, p)
//       the identity of a period of moves: the same for every phase of the period, its
//       mirror image (left and right turns swapped), any rotation of the plane (turns
//       are relative) and any renaming of the colours other than 0.
//   classof(o)
//       walker, highway, cycle or running.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "../core/machine.h"
#include "../core/screen.h"
#include "classify.h"

// The counting pass's window: long enough for the start of most highways and every
// short cycle, short enough to cost little beside a run of 10^6 steps or more.
inline constexpr uint64_t countedsteps = uint64_t{1} << 16;

struct traits {
    uint64_t counted = 0;    // the steps counted: 1..counted
    uint64_t visits = 0;     // the most of them taken from any one pixel
    uint64_t returns = 0;    // of them, those that end at the start facing its heading
    uint64_t symmetric = 0;  // of the returns, those after which the screen mirrors itself (see above)
    bool highway = false;    // the highway's two below are known
    int rotation = 0;        // over a period: quarter turns right less quarter turns left
    uint64_t id = 0;         // highwayid of its period
};

// What the pass works in, made once a thread: the counts and a screen.
struct lookspace {
    std::vector<uint32_t> visits = std::vector<uint32_t>(scrsize);
    std::vector<uint8_t> turns, written;
    std::vector<int32_t> seen;  // the pixels counted, to clear after
    screen work;                // the pass's screen
};

// tileat: 0 no tile, else the step after which the screen goes into tile.
traits looktraits(lookspace& ls, const machine& m, const screen& s, uint64_t steps, const highway& hw,
                  uint64_t tileat, screen* tile);

uint64_t highwayid(const uint8_t* turns, const uint8_t* written, size_t p);

// The traits of a run as those of its mirror image: the rotation changes sign.
traits mirroredtraits(const traits& t);

// "walker": a highway from its first period (the machine walks and never builds);
// "highway": one that emerges later; else "cycle" or "running".
const char* classof(const outcome& o);
