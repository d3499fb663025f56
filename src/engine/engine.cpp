#include "engine.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "check.h"
#include "inside.h"
#include "world.h"

// The outside's calls: each refreshes the engine's rules from the machine's tables,
// takes the steps that bring the machine into range, and hands the rest to the loop
// the plan chooses (plan.cpp): the tile loop (tiles.cpp) or the pixel loop
// (pixels.cpp).

engine::engine() : in(std::make_unique<inside>()) {}
engine::engine(const engine& o) : in(std::make_unique<inside>(*o.in)) {}
engine& engine::operator=(const engine& o)
{
    *in = *o.in;
    return *this;
}
engine::~engine() = default;

void engine::set(const options& o)
{
    const bool same = o.pick == in->opt.pick && o.layout == in->opt.layout && o.tiles == in->opt.tiles;
    in->opt = o;
    in->tilesfrom = o.tiles == tiles::off ? ~uint64_t(0) : o.tiles == tiles::always ? fastmin : tilesmin;
    in->untiltrial = 0;
    in->untiltiles = 0;
    // The layout is chosen again.
    if (same && in->packed)
        in->rechoose = true;
    else
        in->packed = false;
}

engine::options engine::given() const
{
    return in->opt;
}

engine::stats engine::counted() const
{
    return in->counted;
}

void runsteps(engine& en, machine& m, screen& s, uint64_t n)
{
    inside& e = inside::of(en);
    if (n < fastmin || !usualinc(m)) {
        plainsteps(e, m, s, n);
        return;
    }
    n = lead(e, m, s, n);
    if (n > 0)
        pixelsteps(e, kernelof(e), m, s, n);
}

bool atkept(stopconfig& at, const machine& m, const screen& s)
{
    const machine& t = *at.m;
    if (m.x != t.x || m.y != t.y || m.dir != t.dir || m.state != t.state)
        return false;
    if (!at.counted) {
        // Most returns find the screens differ in the rows around the machine, where
        // it wrote last: those rows alone are compared at the first few, and the place
        // stays watched alone. Counting at every write from then on pays only for a
        // machine that comes back often.
        constexpr uint32_t rare = 64;
        if (++at.returns <= rare) {
            const int y0 = std::max(0, m.y - 2), y1 = std::min(scrh - 1, m.y + 2);
            if (std::memcmp(s.pix + y0 * scrw, at.s->pix + y0 * scrw, static_cast<size_t>(y1 - y0 + 1) * scrw) != 0)
                return false;
        }
        at.differ = pixelsdiffer(s, *at.s);
        at.counted = true;
    }
    return at.differ == 0;
}

uint64_t rununtil(inside& e, machine& m, screen& s, uint64_t n, stopconfig& target)
{
    const machine& t = *target.m;
    auto there = [&] { return atkept(target, m, s); };
    bool fastok = n >= fastmin && usualinc(m) && inrange(t);
    if (fastok)
        refresh(e, m);
    uint64_t done = 0, plain = 0;
    while (done < n) {
        if (fastok && inrange(m))
            done += pixelsuntil(e, kernelof(e), m, s, n - done, target);
        else {
            int p = pixoffset(m.x, m.y);
            uint8_t was = s.pix[p], kept = target.s->pix[p];
            turingstep(m, s);
            if (target.counted)
                target.differ += (s.pix[p] != kept) - (was != kept);
            done++;
            plain++;
        }
        if (there())
            break;
    }
    e.counted.turingstep += plain;
    if (fastok)
        passed(e, done);
    if constexpr (checking)  // the count kept through every write is the count
        echeck(!target.counted || pixelsdiffer(s, *target.s) == target.differ);
    return done;
}

void runmany(world* const w[], int k, uint64_t n)
{
    // Steps left for each after the plain steps into range and any trial; the ones
    // that can are walked by tiles, in lanes of their own.
    constexpr int most = 64;
    if (k > most) {
        for (int i = 0; i < k; i += most)
            runmany(w + i, std::min(most, k - i), n);
        return;
    }
    uint64_t left[most];
    world* tiling[most] = {};
    uint64_t tileleft[most];  // steps left to each world that tiles
    tilerun tiled[most];
    int tiles = 0;
    for (int i = 0; i < k; i++) {
        inside& e = inside::of(w[i]->e);
        machine& m = w[i]->m;
        screen& s = w[i]->s;
        left[i] = 0;
        if (n < fastmin || !usualinc(m)) {
            runsteps(w[i]->e, m, s, n);
            continue;
        }
        left[i] = lead(e, m, s, n, false);
        if (tilesworth(e, left[i])) {
            tiling[tiles] = w[i];
            tileleft[tiles++] = left[i];
        }
    }
    tilesmany(tiling, tileleft, tiled, tiles);
    for (int i = 0, j = 0; i < k; i++) {
        inside& e = inside::of(w[i]->e);
        if (j < tiles && tiling[j] == w[i]) {
            tilesdone(e, tiled[j], false, tiles > 1);
            left[i] = tileleft[j++];
        }
        uint64_t plain = 0;
        while (left[i] > 0 && !inrange(w[i]->m)) {
            turingstep(w[i]->m, w[i]->s);
            left[i]--;
            plain++;
        }
        e.counted.turingstep += plain;
        passed(e, left[i]);
    }

    // The rest in the pixel loop: machines waiting for a lane, by kernel.
    world* wait[nkernels][lanes];
    uint64_t steps[nkernels][lanes];
    int count[nkernels] = {};
    auto go = [&](int kn) {
        pixelsmany(static_cast<kernel>(kn), wait[kn], steps[kn], count[kn]);
        count[kn] = 0;
    };
    for (int i = 0; i < k; i++) {
        if (left[i] == 0)
            continue;
        int kn = static_cast<int>(kernelof(inside::of(w[i]->e)));
        wait[kn][count[kn]] = w[i];
        steps[kn][count[kn]] = left[i];
        if (++count[kn] == lanes)
            go(kn);
    }
    for (int kn = 0; kn < nkernels; kn++)
        if (count[kn] > 0)
            go(kn);
}
