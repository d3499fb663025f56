// Load, then run: the same steps through runsteps on one copy and through
// turingstep on another, in a few uneven slices, which must leave the machine and
// the screen identical after every slice; with each of the engine's ways of picking
// the colour ahead, and with the tile loop or without. Then a run through runjump, and one of three copies through
// runmany, against the same steps plainly.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/progfile.h"
#include "engine/jump.h"
#include "engine/world.h"

namespace {

// Slice lengths drawn from the input itself, so a saved input replays the same run:
// 0..1, 0..15, 0..255, 0..4095, 0..65535, 0..255, 0..15 steps, about 70,000 at most,
// so the engine's long stretches away from the edges are reached too.
uint64_t slicebits(const uint8_t* data, size_t n)
{
    uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
    for (size_t i = 0; i < n; i++)
        h = (h ^ data[i]) * 0x100000001b3ull;
    return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t n)
{
    // The engine is kept from input to input, as a sweep would keep it: it must
    // notice every table that changed.
    static auto fast = newworld();
    static auto ref = newworld();
    startup(fast->m);
    clearscreen(fast->s);
    if (!loadprogram(data, n, fast->m, fast->s).ok())
        return 0;
    ref->m = fast->m;
    ref->s = fast->s;
    static const int widths[] = {1, 4, 8, 12, 16, 8, 4};
    uint64_t h = slicebits(data, n);
    // each way of picking the colour ahead, the engine's timed choice among them
    static const engine::pick picks[] = {engine::pick::timed, engine::pick::branch, engine::pick::flat};
    // and by tiles wherever they apply, in every slice long enough, or only in long
    // calls; setting them starts the engine's pauses afresh for each input
    fast->e.set({.pick = picks[(h >> 51) % 3],
                 .tiles = (h >> 55) & 1 ? engine::tiles::always : engine::tiles::automatic});
    for (int w : widths) {
        uint64_t steps = h & ((uint64_t(1) << w) - 1);
        h = (h >> w) | (h << (64 - w));
        runsteps(fast->e, fast->m, fast->s, steps);
        for (uint64_t i = 0; i < steps; i++)
            turingstep(ref->m, ref->s);
        if (fast->m != ref->m ||
            std::memcmp(fast->s.pix, ref->s.pix, sizeof ref->s.pix) != 0)
            std::abort();
    }
    // then the jump: whether or not it finds a cycle, the end is that of plain stepping
    uint64_t steps = h & 0xffff;
    runjump(fast->e, fast->m, fast->s, steps);
    for (uint64_t i = 0; i < steps; i++)
        turingstep(ref->m, ref->s);
    if (fast->m != ref->m || std::memcmp(fast->s.pix, ref->s.pix, sizeof ref->s.pix) != 0)
        std::abort();
    // and runmany, on three copies in lock-step
    static auto second = newworld();
    static auto third = newworld();
    second->m = third->m = fast->m;
    second->s = third->s = fast->s;
    world* group[] = {fast.get(), second.get(), third.get()};
    steps = (h >> 16) & 0xffff;
    runmany(group, 3, steps);
    for (uint64_t i = 0; i < steps; i++)
        turingstep(ref->m, ref->s);
    for (const world* w : group)
        if (w->m != ref->m || std::memcmp(w->s.pix, ref->s.pix, sizeof ref->s.pix) != 0)
            std::abort();
    return 0;
}
