#include <algorithm>
#include <chrono>
#include <cstring>

#include "check.h"
#include "inside.h"
#include "layouts.h"

// The plan: which loop a call steps by. The rules are packed from the machine's
// tables and compared with them at every call; the kernel is chosen from the tables'
// size, the pick timed on the machine's own path, and the tiles tried where they may
// pay and paused where they stop paying. None of it changes a step, only its speed.

namespace {

void packstate(inside& e, const machine& m, int st)
{
    headingrules::pack(e, m, st);
    turnrules::pack(e, m, st);
    std::memcpy(e.turn[st], m.turn[st], sizeof e.turn[st]);
    std::memcpy(e.output[st], m.output[st], sizeof e.output[st]);
    std::memcpy(e.nextstate[st], m.nextstate[st], sizeof e.nextstate[st]);
}

// The layout and pick the tables suit (tableuseof, below), unless options fix the layout.
void choosekernel(inside& e, const machine& m)
{
    const tableuse u = tableuseof(m);
    switch (e.opt.layout) {
    case engine::layout::automatic: e.byturn = u.byturn; break;
    case engine::layout::byheading: e.byturn = false; break;
    case engine::layout::bystate: e.byturn = true; break;
    }
    e.eventurns = u.eventurns && !e.byturn;  // the per-state layout has one pick
    e.flatpick = u.eventurns;
    e.untiltrial = 0;
}

void packall(inside& e, const machine& m)
{
    headingrules::clear(e);
    turnrules::clear(e);
    for (int st = 0; st < nstates; st++)
        packstate(e, m, st);
    choosekernel(e, m);
    e.tiles.built = false;
    e.untiltiles = 0;  // new rules: tiles may pay now
    e.packed = true;
    e.rechoose = false;
}

// Which pick is faster for tables that turn by 0 or 2 depends on the path, not on the
// tables alone: a short cycle or a regular pattern makes parities a branch predictor
// learns, and there the branch beats the select; on a path of no pattern a
// mispredicted branch costs more than the select saves. So the next steps of the
// path are run each way in turn, twice, timed, and the pick with the faster of its
// two runs (one run may be slowed by something else on the machine) is kept until the
// next trial. Only the speed depends on the timing; the steps are the same either way.
constexpr uint64_t triallen = 1 << 14;    // steps timed each way, in two runs
constexpr uint64_t trialevery = 1 << 20;  // fast steps between trials

uint64_t trypicks(inside& e, machine& m, screen& s)
{
    using clock = std::chrono::steady_clock;
    e.untiltrial = trialevery;
    e.counted.trials++;
    clock::duration best[2] = {clock::duration::max(), clock::duration::max()};
    uint64_t done = 0;
    for (int i = 0; i < 4; i++) {
        bool flat = i & 1;
        auto t0 = clock::now();
        done += pixelsteps(e, flat ? kernel::flat : kernel::branch, m, s, triallen / 2);
        best[flat] = std::min(best[flat], clock::now() - t0);
        if (!inrange(m))
            return done;
    }
    e.flatpick = best[1] < best[0];
    return done;
}

// Steps a tile walk that gives up leaves to the pixel loop before tiles are tried
// again.
constexpr uint64_t tilepause = 1 << 24;

// Every rule of both layouts decodes back to m's table entry (the checking build).
void checkpacked([[maybe_unused]] const inside& e, [[maybe_unused]] const machine& m)
{
    for (int st = 0; st < nstates; st++)
        for (int c = 0; c < ncolors; c++) {
            echeck(headingrules::holds(e, m, st, c));
            echeck(turnrules::holds(e, m, st, c));
        }
}

}  // namespace

// Which loop suits the tables, from the states and colours they use (a state with any
// entry set, state 0 always; the colours those entries read or write, 0 always).
//   byturn: the heading-indexed layout has the turn and the move worked out ahead,
//     but needs four times the rules in cache; keep to it while its rules fit easily
//     in a first-level cache (a machine of a few states).
//   eventurns: some entry turns by 0 or 2, so the heading's parity does not simply
//     alternate, and a branch on it may or may not be predicted: the run decides
//     (see trypicks). Until it has, the colour ahead is picked with no branch.
// Both matter only for speed; options may fix the layout.
tableuse tableuseof(const machine& m)
{
    bool state[nstates] = {true};
    bool colour[ncolors] = {true};
    for (int st = 0; st < nstates; st++)
        for (int c = 0; c < ncolors; c++)
            if (m.turn[st][c] || m.output[st][c] || m.nextstate[st][c]) {
                state[st] = true;
                colour[c] = true;
                if ((m.output[st][c] & 0xff) < ncolors)
                    colour[m.output[st][c] & 0xff] = true;
            }
    int states = 0, colours = 0;
    tableuse u;
    for (int st = 0; st < nstates; st++) {
        states += state[st];
        for (int c = 0; c < ncolors && state[st]; c++)
            u.eventurns |= colour[c] && (m.turn[st][c] & 1) == 0;
    }
    for (bool b : colour)
        colours += b;
    u.byturn = states * 4 * colours * sizeof(steprule) > 16 * 1024;
    return u;
}

void refresh(inside& e, const machine& m)
{
    if (!e.packed) {
        packall(e, m);
        if constexpr (checking)
            checkpacked(e, m);
        return;
    }
    if (std::memcmp(e.turn, m.turn, sizeof e.turn) == 0 &&
        std::memcmp(e.output, m.output, sizeof e.output) == 0 &&
        std::memcmp(e.nextstate, m.nextstate, sizeof e.nextstate) == 0 && !e.rechoose)
        return;
    // The rules of the states unchanged are what packing them again would make, and
    // the colours past the tables' and the rows past the states' are never packed.
    e.rechoose = false;
    for (int st = 0; st < nstates; st++)
        if (std::memcmp(e.turn[st], m.turn[st], sizeof e.turn[st]) != 0 ||
            std::memcmp(e.output[st], m.output[st], sizeof e.output[st]) != 0 ||
            std::memcmp(e.nextstate[st], m.nextstate[st], sizeof e.nextstate[st]) != 0)
            packstate(e, m, st);
    choosekernel(e, m);
    e.tiles.built = false;
    e.untiltiles = 0;
    if constexpr (checking)
        checkpacked(e, m);
}

kernel kernelof(const inside& e)
{
    if (e.byturn)
        return kernel::bystate;
    bool flat = e.opt.pick == engine::pick::timed ? e.flatpick : e.opt.pick == engine::pick::flat;
    return flat ? kernel::flat : kernel::branch;
}

// Whether a call of n steps is long enough for tiles: converting a screen costs about
// as much as a hundred thousand steps, but one the last walk left is still on the
// grid, and a quarter of that will do. So shorter calls go by tiles too unless the
// engine's last calls kept finding other screens (several machines stepped in turn):
// a run of calls on one screen, as the run loop's slices, pays for converting once.
bool tilesworth(const inside& e, uint64_t n)
{
    return e.untiltiles == 0 && (n >= e.tilesfrom || (n >= e.tilesfrom / 4 && e.tiles.misses < 2));
}

void passed(inside& e, uint64_t n)
{
    e.untiltiles -= n < e.untiltiles ? n : e.untiltiles;
    e.untiltrial -= n < e.untiltrial ? n : e.untiltrial;
}

void plainsteps(inside& e, machine& m, screen& s, uint64_t n)
{
    for (uint64_t i = 0; i < n; i++)
        turingstep(m, s);
    e.counted.turingstep += n;
}

void tilesdone(inside& e, const tilerun& r, bool searching, bool inlanes)
{
    e.counted.bytiles += r.done;
    if (searching)
        e.counted.tilesearch += r.done;
    if (inlanes)
        e.counted.inlanes += r.done;
    e.counted.handovers += r.gaveup;
    e.untiltiles = r.gaveup ? tilepause : 0;
}

uint64_t lead(inside& e, machine& m, screen& s, uint64_t n, bool tiles)
{
    refresh(e, m);
    auto intorange = [&] {
        uint64_t plain = 0;
        while (n > 0 && !inrange(m)) {  // off the screen, or a state outside the tables
            turingstep(m, s);
            n--;
            plain++;
        }
        e.counted.turingstep += plain;
    };
    intorange();
    if (e.eventurns && e.opt.pick == engine::pick::timed && e.untiltrial == 0 && n >= 2 * triallen + fastmin) {
        n -= trypicks(e, m, s);
        intorange();
    }
    if (tiles && tilesworth(e, n)) {
        tilerun r = tilesteps(e.tiles, m, s, n);
        tilesdone(e, r, false, false);
        n -= r.done;
        intorange();
    }
    if (tiles)
        passed(e, n);
    return n;
}
