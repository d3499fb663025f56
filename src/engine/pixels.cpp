#include <algorithm>
#include <iterator>
#include <type_traits>
#include <utility>

#include "check.h"
#include "inside.h"
#include "layouts.h"
#include "world.h"

// The pixel loop: the same steps as turingstep, with a shorter chain of dependent
// reads.
//
// While the machine is in its usual range (x in 0..319, y in 0..199, heading 0..3,
// state 0..63, the start-up heading table) a step is: read one packed rule, write its
// colour, move. The rule (layouts.h) holds everything the step needs: the colour
// written, the next row (next state and new heading, already folded, as its distance
// from the rule itself) and the move, or the turn that gives it. The colours of the
// four neighbours are read while that rule is on its way, so the colour the machine
// moves onto is already in a register, picked by the new heading; no pixel read is on
// the step-to-step chain. None of the four is the pixel being written (a step always
// moves), so they cannot go stale. Away from the edges the steps run in unrolled
// blocks with no test but a count, and column and row are worked out once a block;
// nearer the edges each step tests for the wrap-around.
//
// One loop, walkon, steps from either layout, with either way of picking the colour
// ahead (for rules by heading, a branch on the heading or conditional moves, see
// trypicks in plan.cpp for which; rules by state always use conditional moves), and
// either watch: none for runsteps, a place to stop at for rununtil. lockdirect
// interleaves up to four machines' walks of one layout in lock-step, for runmany.

namespace {

// What the loop watches for: nothing (runsteps), or a configuration to stop at
// (rununtil): the first step that ends on a given pixel with a given heading and
// state, on a screen equal to a kept one, for the cycle search. While the pixels that
// differ from the kept screen are not counted (stopconfig), the place alone, and the
// caller counts them there; once they are, that count is brought up to date at each
// write (wrote: the step wrote at p, where the colour was), and a hit costs no compare.
template <bool counting>
struct watchat {
    const uint8_t* q;
    uint32_t key;          // the rules' key for the heading and state
    const uint8_t* kept;   // the kept screen's pixels
    int32_t differ;        // pixels where the screen and the kept one differ, if counting
    void wrote(const walk& w, const uint8_t* p, uint32_t was)
    {
        if constexpr (counting) {
            uint32_t k = kept[p - w.pix];
            differ += static_cast<int32_t>(*p != k) - static_cast<int32_t>(was != k);
        }
    }
    template <class rules>
    bool hit(const walk& w, const rules& r) const { return w.q == q && r.key() == key && (!counting || differ == 0); }
};
using watchfor = watchat<true>;
using watchplace = watchat<false>;

struct nowatch {
    void wrote(const walk&, const uint8_t*, uint32_t) {}
    template <class rules>
    bool hit(const walk&, const rules&) const { return false; }
};

template <class watch>
inline constexpr bool watches = !std::is_same_v<watch, nowatch>;

// Onto the next pixel, whose neighbours do not wrap, reading them; and a whole step
// where nothing can wrap.
template <class rules, class near, class rule>
[[gnu::always_inline]] inline void moveon(const rules& r, walk& w, near& nb, rule en)
{
    w.q += r.fwd(en);
    nb.look(w.q);
}

template <class rules, class near>
[[gnu::always_inline]] inline void walkstep(rules& r, walk& w, near& nb)
{
    auto en = r.apply(w);
    w.c = r.pick(nb, en);
    moveon(r, w, nb, en);
}

// One step from anywhere on the screen, with the wrap-around.
template <class rules, class near>
[[gnu::always_inline]] inline void onestep(rules& r, walk& w, near& nb)
{
    auto en = r.apply(w);
    int nd = r.heading(en);
    w.c = r.pick(nb, en);
    w.x += dxof[nd];
    w.y += dyof[nd];
    if (static_cast<unsigned>(w.x - 1) < scrw - 2 && static_cast<unsigned>(w.y - 1) < scrh - 2) {
        moveon(r, w, nb, en);
    } else {
        w.x = w.x < 0 ? scrw - 1 : w.x >= scrw ? 0 : w.x;
        w.y = w.y < 0 ? scrh - 1 : w.y >= scrh ? 0 : w.y;
        w.q = w.pix + w.y * scrw + w.x;
        nb.set(around(w.pix, w.y * scrw + w.x, w.x));
    }
}

// Whether eight steps from w can neither wrap nor read a wrapped neighbour.
inline bool roomy(const walk& w)
{
    return static_cast<unsigned>(w.x - 9) < scrw - 18 && static_cast<unsigned>(w.y - 9) < scrh - 18;
}

// n >= 1 steps from an in-range machine; it stays in range (or in the void rows).
// Blocks of eight steps run while the machine is far enough from the edges that
// neither it nor its neighbours can wrap; they have no test but the watch's (none,
// for runsteps), and the column and row are worked out once a block. Nearer the edges
// it steps one at a time. Gives the steps taken: n, or fewer when the watch hit.
template <class rules, class near, class watch>
[[gnu::always_inline]] inline uint64_t walkon(rules& r, walk& w, uint64_t n, watch& wt)
{
    constexpr int block = 8;
    constexpr bool watching = watches<watch>;
    const uint64_t all = n;
    near nb;
    nb.set(around(w.pix, w.y * scrw + w.x, w.x));
    while (n > 0) {
        if (n >= block && roomy(w)) {
            int taken = block;
            bool hit = false;
            if constexpr (!watching) {
#pragma GCC unroll 8
                for (int i = 0; i < block; i++)
                    walkstep(r, w, nb);
            } else {
#pragma GCC unroll 8
                for (int i = 0; i < block; i++) {
                    uint8_t* at = w.q;
                    uint32_t was = w.c;
                    walkstep(r, w, nb);
                    wt.wrote(w, at, was);
                    if (wt.hit(w, r)) {
                        taken = i + 1;
                        hit = true;
                        break;
                    }
                }
            }
            n -= taken;
            int p = static_cast<int>(w.q - w.pix);
            w.x = p % scrw;
            w.y = p / scrw;
            if (hit)
                break;
            continue;
        }
        uint8_t* at = w.q;
        uint32_t was = w.c;
        onestep(r, w, nb);
        wt.wrote(w, at, was);
        n--;
        if (wt.hit(w, r))
            break;
    }
    return all - n;
}

walk startwalk(const machine& m, screen& s)
{
    walk w{};
    w.pix = s.pix;
    w.x = m.x;
    w.y = m.y;
    w.q = s.pix + m.y * scrw + m.x;
    w.c = *w.q;
    return w;
}

// The fast loop over one rule layout, one way of picking the colour ahead and one
// watch, from an in-range machine; the steps taken.
template <class rules, class near, class watch>
[[gnu::noinline]] uint64_t stepfrom(const inside& e, machine& m, screen& s, uint64_t n, stopconfig* target)
{
    walk w = startwalk(m, s);
    rules r(e, m);
    watch wt{};
    if constexpr (watches<watch>)
        wt = {s.pix + target->m->y * scrw + target->m->x, rules::keyof(*target->m), target->s->pix, target->differ};
    n = walkon<rules, near>(r, w, n, wt);
    echeck(w.q == w.pix + w.y * scrw + w.x && static_cast<unsigned>(w.x) < scrw && static_cast<unsigned>(w.y) < scrh);
    if constexpr (watches<watch>)
        target->differ = wt.differ;
    m.x = static_cast<int16_t>(w.x);
    m.y = static_cast<int16_t>(w.y);
    r.finish(w, m);
    return n;
}

// A walk in lock-step, held in as few registers as will do: its pixel and its next
// rule (and the heading sum, by turn), as each rule says where the next row starts
// from where the rule itself is. apply writes and gives the next row, the move and the
// new heading.
struct headinglane {
    const steprule* at;
    uint8_t* q;
    int64_t fwd;
    int nd;
    headinglane() = default;
    headinglane(const headingrules& r, const walk& w) : at(r.row + w.c), q(w.q), fwd(0), nd(0) {}
    [[gnu::always_inline]] const steprule* apply()
    {
        uint64_t en = *at;
        *q = static_cast<uint8_t>(en >> 8);
        fwd = headingrules::fwdof(en);
        nd = headingrules::heading(en);
        return headingrules::nextrow(at, en);
    }
    void back(headingrules& r, walk& w) const { w.q = q, w.c = *q, r.row = at - w.c; }
    // the rules' key for the state and heading it is at (headingrules::key)
    uint32_t key(const headingrules& r) const { return static_cast<uint32_t>(at - *q - r.rule); }
};

struct turnlane {
    const uint32_t* at;
    uint8_t* q;
    uint64_t sh;
    int64_t fwd;
    int nd;
    turnlane() = default;
    turnlane(const turnrules& r, const walk& w) : at(r.row + w.c), q(w.q), sh(r.sh), fwd(0), nd(0) {}
    [[gnu::always_inline]] const uint32_t* apply()
    {
        uint32_t en = *at;
        *q = static_cast<uint8_t>(en >> 8);
        sh += en;
        fwd = turnrules::moveof(sh);
        nd = turnrules::headingof(sh);
        return turnrules::nextrow(at, en);
    }
    void back(turnrules& r, walk& w) const { w.q = q, w.c = *q, r.row = at - w.c, r.sh = sh; }
    uint32_t key(const turnrules& r) const
    {
        return static_cast<uint32_t>(at - *q - r.rule) << 2 | static_cast<uint32_t>(turnrules::headingof(sh));
    }
};

// One step that cannot leave the screen, and one with the wrap, from w's column and
// row, which it keeps up to date.
template <class lane>
[[gnu::always_inline]] inline void lanestep(lane& l)
{
    auto row = l.apply();
    l.q += l.fwd;
    l.at = row + *l.q;
}

template <class lane>
[[gnu::always_inline]] inline void laneedgestep(lane& l, walk& w)
{
    auto row = l.apply();
    w.x += dxof[l.nd];
    w.y += dyof[l.nd];
    if (static_cast<unsigned>(w.x) < scrw && static_cast<unsigned>(w.y) < scrh) {
        l.q += l.fwd;
    } else {
        w.x = w.x < 0 ? scrw - 1 : w.x >= scrw ? 0 : w.x;
        w.y = w.y < 0 ? scrh - 1 : w.y >= scrh ? 0 : w.y;
        l.q = w.pix + w.y * scrw + w.x;
    }
    l.at = row + *l.q;
}

template <class rules>
struct laneof;
template <>
struct laneof<headingrules> {
    using type = headinglane;
};
template <>
struct laneof<turnrules> {
    using type = turnlane;
};

// K machines of one layout in lock-step, each from in range, n[j] steps each, reading
// the colour under each machine once it has moved rather than its neighbours ahead:
// with several walks in flight the registers are better spent on the walks. They go
// in blocks of eight steps; a machine at least eight steps from every edge takes its
// steps with no test, and one nearer takes them with the wrap, from its column and
// row, so no machine waits for another to leave an edge. The lanes are locals only
// ever indexed by constants, so that the compiler keeps them in registers. Each
// machine's last steps go by walkon.
template <class rules, int K>
[[gnu::noinline]] void lockdirect(world* const g[], const uint64_t n[])
{
    using lane = typename laneof<rules>::type;
    constexpr int block = 8;
    walk w[K];
    rules r[K];
    uint64_t least = ~uint64_t(0);
    for (int j = 0; j < K; j++) {
        w[j] = startwalk(g[j]->m, g[j]->s);
        r[j] = rules(inside::of(g[j]->e), g[j]->m);
        least = std::min(least, n[j]);
    }
    const uint64_t blocks = least > block ? (least - 1) / block : 0;  // walkon takes a step at least
    if (blocks > 0) {
        lane l[K];
#pragma GCC unroll 4
        for (int j = 0; j < K; j++)
            l[j] = lane(r[j], w[j]);
        for (uint64_t b = 0; b < blocks; b++) {
            bool edge[K];
#pragma GCC unroll 4
            for (int j = 0; j < K; j++)
                edge[j] = !(static_cast<unsigned>(w[j].x - block) < scrw - 2 * block &&
                            static_cast<unsigned>(w[j].y - block) < scrh - 2 * block);
            for (int i = 0; i < block; i++) {
#pragma GCC unroll 4
                for (int j = 0; j < K; j++) {
                    if (edge[j]) [[unlikely]]
                        laneedgestep(l[j], w[j]);
                    else
                        lanestep(l[j]);
                }
            }
#pragma GCC unroll 4
            for (int j = 0; j < K; j++)
                if (!edge[j]) {
                    int p = static_cast<int>(l[j].q - w[j].pix);
                    w[j].x = p % scrw;
                    w[j].y = p / scrw;
                }
            // each lane on its own screen, its column and row those of its pixel
#pragma GCC unroll 4
            for (int j = 0; j < K; j++)
                echeck(l[j].q == w[j].pix + w[j].y * scrw + w[j].x && static_cast<unsigned>(w[j].x) < scrw &&
                       static_cast<unsigned>(w[j].y) < scrh);
        }
#pragma GCC unroll 4
        for (int j = 0; j < K; j++)
            l[j].back(r[j], w[j]);
    }
    for (int j = 0; j < K; j++) {
        nowatch none;
        walkon<rules, typename rules::flatnear>(r[j], w[j], n[j] - blocks * block, none);
        g[j]->m.x = static_cast<int16_t>(w[j].x);
        g[j]->m.y = static_cast<int16_t>(w[j].y);
        r[j].finish(w[j], g[j]->m);
    }
}

// K machines of one layout in lock-step, as lockdirect, each watching for its own
// configuration as rununtil's steps do (at[j]: the place alone, or the place with
// the pixels counted), for the least of the n[j] steps: all stop at the step where
// one reaches what it watches for, the lanes after it in the lanes' order a step
// short of the others, and the others but that one take one step more alone.
// took[j]: the steps each took.
template <class rules, int K>
[[gnu::noinline]] void lockuntil(world* const g[], const uint64_t n[], stopconfig* const at[], uint64_t took[])
{
    using lane = typename laneof<rules>::type;
    constexpr int block = 8;
    walk w[K];
    rules r[K];
    watchfor wt[K];
    bool counting[K];
    uint64_t least = ~uint64_t(0), made[K];
    for (int j = 0; j < K; j++) {
        w[j] = startwalk(g[j]->m, g[j]->s);
        r[j] = rules(inside::of(g[j]->e), g[j]->m);
        const machine& t = *at[j]->m;
        wt[j] = {g[j]->s.pix + t.y * scrw + t.x, rules::keyof(t), at[j]->s->pix, at[j]->differ};
        counting[j] = at[j]->counted;
        least = std::min(least, n[j]);
        made[j] = 0;
    }
    const uint64_t blocks = least > block ? (least - 1) / block : 0;
    int hit = -1;  // the lane that reached its configuration
    if (blocks > 0) {
        lane l[K];
#pragma GCC unroll 4
        for (int j = 0; j < K; j++)
            l[j] = lane(r[j], w[j]);
        decltype(l[0].at) last = nullptr;  // the rule the hit lane applied last
        for (uint64_t b = 0; b < blocks && hit < 0; b++) {
            bool edge[K];
#pragma GCC unroll 4
            for (int j = 0; j < K; j++)
                edge[j] = !(static_cast<unsigned>(w[j].x - block) < scrw - 2 * block &&
                            static_cast<unsigned>(w[j].y - block) < scrh - 2 * block);
            int steps = block;
            for (int i = 0; i < block && hit < 0; i++) {
#pragma GCC unroll 4
                for (int j = 0; j < K; j++) {
                    uint8_t* p = l[j].q;
                    const uint32_t was = *p;
                    const auto applied = l[j].at;
                    if (edge[j]) [[unlikely]]
                        laneedgestep(l[j], w[j]);
                    else
                        lanestep(l[j]);
                    if (counting[j])
                        wt[j].wrote(w[j], p, was);
                    if (l[j].q == wt[j].q) [[unlikely]]
                        if ((!counting[j] || wt[j].differ == 0) && l[j].key(r[j]) == wt[j].key) {
                            hit = j, steps = i, last = applied;
                            break;
                        }
                }
            }
#pragma GCC unroll 4
            for (int j = 0; j < K; j++) {
                made[j] += hit < 0 ? block : steps + (j <= hit);
                if (!edge[j]) {
                    int p = static_cast<int>(l[j].q - w[j].pix);
                    w[j].x = p % scrw;
                    w[j].y = p / scrw;
                }
                echeck(l[j].q == w[j].pix + w[j].y * scrw + w[j].x && static_cast<unsigned>(w[j].x) < scrw &&
                       static_cast<unsigned>(w[j].y) < scrh);
            }
        }
#pragma GCC unroll 4
        for (int j = 0; j < K; j++)
            l[j].back(r[j], w[j]);
        if (hit >= 0)
            for (int j = 0; j < K; j++)
                if (j == hit)
                    r[j].at = last;
    }
    for (int j = 0; j < K; j++) {
        // each lane's last steps alone, which leave its rules' last applied rule
        if (j != hit) {
            const uint64_t left = hit < 0 ? least - made[j] : 1;
            if (counting[j]) {
                made[j] += walkon<rules, typename rules::flatnear>(r[j], w[j], left, wt[j]);
            } else {
                watchplace place{wt[j].q, wt[j].key, wt[j].kept, 0};
                made[j] += walkon<rules, typename rules::flatnear>(r[j], w[j], left, place);
            }
        }
        took[j] = made[j];
        at[j]->differ = wt[j].differ;
        g[j]->m.x = static_cast<int16_t>(w[j].x);
        g[j]->m.y = static_cast<int16_t>(w[j].y);
        r[j].finish(w[j], g[j]->m);
    }
}

// One machine alone goes by stepfrom, which picks the colour ahead as near says; two
// to four in lock-step.
template <class rules, class near, int K>
void inlanes(world* const g[], const uint64_t n[])
{
    if constexpr (K == 1)
        stepfrom<rules, near, nowatch>(inside::of(g[0]->e), g[0]->m, g[0]->s, n[0], nullptr);
    else
        lockdirect<rules, K>(g, n);
}
template <class rules, class near, int K>
void untilinlanes(world* const g[], const uint64_t n[], stopconfig* const at[], uint64_t took[])
{
    if constexpr (K == 1)
        took[0] = (at[0]->counted ? &stepfrom<rules, near, watchfor> : &stepfrom<rules, near, watchplace>)(
            inside::of(g[0]->e), g[0]->m, g[0]->s, n[0], at[0]);
    else
        lockuntil<rules, K>(g, n, at, took);
}

// The kernels' loops, a row for each kernel, in the order of enum kernel: one walk
// unwatched (runsteps) and watching (rununtil, and so the cycle search), walks in
// lock-step for each number of lanes (runmany), and the counter of the steps taken.
struct kernelrow {
    uint64_t (*steps)(const inside&, machine&, screen&, uint64_t, stopconfig*);
    uint64_t (*until)(const inside&, machine&, screen&, uint64_t, stopconfig*);
    uint64_t (*place)(const inside&, machine&, screen&, uint64_t, stopconfig*);  // until, the place alone
    void (*many[lanes])(world* const[], const uint64_t[]);
    void (*manyuntil[lanes])(world* const[], const uint64_t[], stopconfig* const[], uint64_t[]);
    uint64_t engine::stats::*counter;
};

template <class rules, class near, int... K>
constexpr kernelrow rowof(uint64_t engine::stats::*counter, std::integer_sequence<int, K...>)
{
    return {&stepfrom<rules, near, nowatch>, &stepfrom<rules, near, watchfor>, &stepfrom<rules, near, watchplace>,
            {&inlanes<rules, near, K + 1>...},
            {&untilinlanes<rules, near, K + 1>...}, counter};
}
template <class rules, class near>
constexpr kernelrow rowof(uint64_t engine::stats::*counter)
{
    return rowof<rules, near>(counter, std::make_integer_sequence<int, lanes>{});
}

constexpr kernelrow kernels[] = {
    rowof<headingrules, guessnear>(&engine::stats::branchpick),  // kernel::branch
    rowof<headingrules, movenear>(&engine::stats::flatpick),     // kernel::flat
    rowof<turnrules, absnear>(&engine::stats::bystate),          // kernel::bystate
};
static_assert(std::size(kernels) == nkernels, "a row for each kernel");

const kernelrow& rowfor(kernel kn)
{
    return kernels[static_cast<int>(kn)];
}

}  // namespace

uint64_t pixelsteps(inside& e, kernel kn, machine& m, screen& s, uint64_t n)
{
    const kernelrow& k = rowfor(kn);
    n = k.steps(e, m, s, n, nullptr);
    e.counted.*k.counter += n;
    return n;
}

uint64_t pixelsuntil(inside& e, kernel kn, machine& m, screen& s, uint64_t n, stopconfig& at)
{
    const kernelrow& k = rowfor(kn);
    n = (at.counted ? k.until : k.place)(e, m, s, n, &at);
    e.counted.*k.counter += n;
    e.counted.watching += n;
    return n;
}

void pixelsmany(kernel kn, world* const g[], const uint64_t n[], int k)
{
    const kernelrow& row = rowfor(kn);
    echeck(k >= 1 && k <= lanes);
    row.many[k - 1](g, n);
    for (int j = 0; j < k; j++) {
        engine::stats& c = inside::of(g[j]->e).counted;
        c.*row.counter += n[j];
        if (k > 1)
            c.inlanes += n[j];
    }
}

void pixelsuntilmany(kernel kn, world* const g[], const uint64_t n[], stopconfig* const at[], uint64_t took[], int k)
{
    const kernelrow& row = rowfor(kn);
    echeck(k >= 1 && k <= lanes);
    row.manyuntil[k - 1](g, n, at, took);
    for (int j = 0; j < k; j++) {
        engine::stats& c = inside::of(g[j]->e).counted;
        c.*row.counter += took[j];
        c.watching += took[j];
        if (k > 1)
            c.inlanes += took[j];
    }
}
