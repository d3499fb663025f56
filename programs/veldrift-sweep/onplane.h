// onplane: a sweep's rule on the unbounded plane (--world plane): its run, jumped
// along a highway or through a cycle where one is proven, and its JSON line, which
// drops the torus's wrap and gives the highway, the cycle or running, and the box of
// the cells touched.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "engine/plane.h"
#include "report.h"

struct onplane {
    planefound found;
    planebox box;                        // the cells touched
    std::array<uint64_t, 256> counts{};  // colours other than 0 at the end
    uint64_t steps = 0;                  // the steps run
    std::string err;                     // "" or "the pattern outgrew N MiB at step S"
};

struct setting;
struct world;
struct job;

// j's rule, loaded in w, run on the plane for set.steps: j.plane, j.seconds, and in
// j.o what --keep's filters ask of it.
void runonplane(const setting& set, world& w, job& j);

std::string planejsonline(const entry& e, const job& j, const sweepmark& mark);
