// timeline: the run's past kept as checkpoints, and a seek to any step, earlier or
// later, from the nearest one.
//
// A checkpoint is a whole configuration (the machine and its screen, about 88 KB)
// at one step. The run keeps one at its start (step 0), at each power of two from
// 4,096 below the spacing, and at every multiple of the spacing, which starts at
// 4,194,304 steps and doubles whenever more than 32 multiples are kept (the odd ones
// are then let go). So any step of the run so far lies less than one spacing after
// a checkpoint, and the count stays near 32 + log2(steps): about 45 checkpoints,
// 4 MB, for a run of 10^9 steps, whose spacing is then 2^25 steps.
//
//   starttimeline(t, m, s)         the run begins: m and s are step 0.
//   nextmark(t, step)              the next step after step at which the run must stop
//                                  and call atmark (a slice ends there, never past it).
//   atmark(t, step, m, s)          the run is at step: keeps a checkpoint if one is
//                                  due, or, at a step where the run was edited, puts the
//                                  edited configuration in place (see edited).
//   edited(t, step, m, s)          m and s were changed by hand at step (painted, the
//                                  machine moved): that is the run from step on. The
//                                  checkpoints after step are let go, and the edit is
//                                  pinned there, so that a run or a seek that comes
//                                  through step again carries the edit on.
//   seek(t, e, m, s, now, target)  from m and s at step now to step target: from the
//                                  latest checkpoint at or before it, or from now when
//                                  that is nearer, so it steps less than one spacing
//                                  beyond what a cycle shortens. Long stretches ahead
//                                  go by runjump; once it has found a cycle, every later
//                                  step is reached through it (step t equals step
//                                  t - lambda past the cycle's start). stop is asked
//                                  every few million steps; when it says so, the seek
//                                  ends with now at an exact step on the way (false),
//                                  and a seek called again goes on from there. The
//                                  checkpoints due on the way are kept.
//                                  On a way of 2^20 steps or more from a checkpoint
//                                  it keeps a few more at eighths of it (near), so that
//                                  a step back after a step back costs an eighth.
//   timelinebytes(t)               the memory the checkpoints hold.
//
// Only the caller knows the step count; the timeline trusts it. Nothing here
// allocates but the keeping of a checkpoint, once a spacing at most.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "../core/machine.h"
#include "../core/screen.h"
#include "../core/stopcheck.h"
#include "../engine/engine.h"

struct checkpoint {
    uint64_t step = 0;
    bool pinned = false;  // an edit: the run from here on starts from it
    machine m;
    screen s;
};

inline constexpr uint64_t firstmark = 4096;            // the smallest power of two kept
inline constexpr uint64_t firstspacing = 1u << 22;     // the spacing a run starts with
inline constexpr int keptmultiples = 32;               // the spacing doubles beyond this
inline constexpr size_t nearmost = 8;                  // checkpoints a seek lays on its way

struct timeline {
    std::vector<std::unique_ptr<checkpoint>> kept;  // in step order; kept[0] is step 0
    std::vector<std::unique_ptr<checkpoint>> spare;  // let go, for reuse
    // Kept by a seek on its way from a checkpoint far behind its step, at eighths of
    // the way, so that the next seek near there (another step back) steps an eighth
    // as far: at most nearmost, the oldest let go first; in step order.
    std::vector<std::unique_ptr<checkpoint>> near;
    uint64_t spacing = firstspacing;
    // A cycle found by a seek: from step mu + 1 on and before step upto (an edit
    // after it), step t equals step t - lambda. lambda 0: none known.
    uint64_t mu = 0, lambda = 0, upto = UINT64_MAX;
};

void starttimeline(timeline& t, const machine& m, const screen& s);
uint64_t nextmark(const timeline& t, uint64_t step);
void atmark(timeline& t, uint64_t step, machine& m, screen& s);
void edited(timeline& t, uint64_t step, const machine& m, const screen& s);
bool seek(timeline& t, engine& e, machine& m, screen& s, uint64_t& now, uint64_t target, stopcheck stop = {});
size_t timelinebytes(const timeline& t);
