#include "engine.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <type_traits>

#include "near.h"
#include "tiles.h"
#include "world.h"

// runsteps: the same steps as turingstep, with a shorter chain of dependent reads.
//
// While the machine is in its usual range (x in 0..319, y in 0..199, heading 0..3,
// state 0..63, the start-up heading table) a step is: read one packed rule, write its
// colour, move. The rule at [state, heading][colour] holds everything the step needs:
// the colour written, the next row (next state and new heading, already folded, as
// its distance from the rule itself) and the move as a framebuffer offset. The
// colours of the four neighbours are read while that rule is on its way, so the
// colour the machine moves onto is already in a register, picked by the new heading;
// no pixel read is on the step-to-step chain.
// None of the four is the pixel being written (a step always moves), so they cannot
// go stale. Away from the edges the steps run in unrolled blocks with no test but a
// count, and column and row are worked out once a block; nearer the edges each step
// tests for the wrap-around.
//
// Colours 64..255 have entries of their own (the all-0 rule), and a next state outside
// 0..63 leads to one of four extra rows (one per heading) holding the all-0 rule, so
// neither leaves the loop. Anything else (a position off the screen, an odd heading or
// state at the start, a changed heading table) is stepped by turingstep itself until
// the machine is back in range.
//
// Tables of many states and colours would spread the heading-indexed rules over four
// times the cache; they use a second table indexed by [state][colour], whose rules
// hold the turn, and the heading is added on the way. One loop, walkon, steps from
// either layout, with either way of picking the colour ahead (for the first, a
// branch on the heading or conditional moves, see trypicks for which; the second
// always uses conditional moves), and either watch: none for runsteps, a place to
// stop at for rununtil. runmany interleaves up to four machines' walks of one layout
// in lock-step (lockdirect).
//
// Machines of at most four colours and sixteen states go faster by 2 x 2 tiles
// (tiles.cpp) in calls long enough to pay for turning the screen into tiles; lead
// hands them over.
//
// Both live in the engine, with the tables they were made from; each call compares
// the machine's tables with that copy (24 KB, about a microsecond) and repacks the
// states whose entries changed, so the engine never steps with older rules.

namespace {

constexpr int voidrow = 4 * nstates;  // rows for a state outside 0..63, by heading
constexpr uint64_t fastmin = 64;      // shorter runs are not worth the comparison
// Machines in lock-step, by measurement (scripts/bench): four hide most of each
// other's latency (1.7-2.0x one at a time by pixels); two give 1.3-1.4x, and eight
// no more than four.
constexpr int lanes = 4;

// Column, row and framebuffer offset change per heading, from the start-up table.
constexpr int dxof[4] = {headings[0][0], headings[1][0], headings[2][0], headings[3][0]};
constexpr int dyof[4] = {headings[0][1], headings[1][1], headings[2][1], headings[3][1]};
constexpr int dpof[4] = {dyof[0] * scrw + dxof[0], dyof[1] * scrw + dxof[1], dyof[2] * scrw + dxof[2],
                         dyof[3] * scrw + dxof[3]};

// A rule entry of the per-heading table (steprule), at colour c of row from: bits
// 3-4 eight times the new heading (which byte of the neighbour word holds the colour
// the machine moves onto), 8-15 the colour written, 16-31 the move as a framebuffer
// offset, 32-63 how many entries on from this one the next row starts. The loop adds
// that to where the rule is while it picks the colour ahead, so the next rule is one
// add of the colour away, and a walk is held in two registers: its pixel and its rule.
constexpr steprule entry(int out, int row, int nd, int from, int c)
{
    return static_cast<uint64_t>(nd * 8) | static_cast<uint64_t>(out & 0xff) << 8 |
           static_cast<uint64_t>(static_cast<uint16_t>(dpof[nd])) << 16 |
           static_cast<uint64_t>(static_cast<uint32_t>((row - from) * 256 - c)) << 32;
}

// A rule entry of the smaller table, one per (state, colour), at colour c of the row
// of state from: bits 4-5 the turn (0..3), 8-15 colour written, 16-31 how many
// entries on from this one the next state's row starts (state 64 for one outside the
// tables). Bits 0-3 stay 0: the loop adds each entry to a running sum whose bits 4-5
// are then the heading, with no masking on the way.
constexpr uint32_t turnentry(int out, int ns, int turn, int from, int c)
{
    return static_cast<uint32_t>((turn & 3) << 4) | static_cast<uint32_t>(out & 0xff) << 8 |
           static_cast<uint32_t>(static_cast<uint16_t>((ns - from) * rowlen - c)) << 16;
}
static_assert(nstates * rowlen + 255 < (1 << 15), "a rule's distance to a row fits in 16 bits");

void packstate(engine& k, const machine& m, int st)
{
    for (int d = 0; d < 4; d++) {
        steprule* row = k.rule[st * 4 + d];
        for (int c = 0; c < ncolors; c++) {
            int ns = m.nextstate[st][c];
            int nd = (m.turn[st][c] + d) & 3;  // the folded 16-bit sum: 65536 is a multiple of 4
            row[c] = entry(m.output[st][c], ns >= 0 && ns < nstates ? ns * 4 + nd : voidrow + nd, nd, st * 4 + d, c);
        }
    }
    uint32_t* row = k.turnrule[st];
    for (int c = 0; c < ncolors; c++) {
        int ns = m.nextstate[st][c];
        row[c] = turnentry(m.output[st][c], ns >= 0 && ns < nstates ? ns : nstates, m.turn[st][c], st, c);
    }
    std::memcpy(k.turn[st], m.turn[st], sizeof k.turn[st]);
    std::memcpy(k.output[st], m.output[st], sizeof k.output[st]);
    std::memcpy(k.nextstate[st], m.nextstate[st], sizeof k.nextstate[st]);
}

// Which loop suits the tables, from the states and colours they use (a state with any
// entry set, state 0 always; the colours those entries read or write, 0 always).
//   byturn: the heading-indexed layout has the turn and the move worked out ahead,
//     but needs four times the rules in cache; keep to it while its rules fit easily
//     in a first-level cache (a machine of a few states).
//   eventurns: some entry turns by 0 or 2, so the heading's parity does not simply
//     alternate, and a branch on it may or may not be predicted: the run decides
//     (see trypicks). Until it has, the colour ahead is picked with no branch.
// Both matter only for speed.
void choosekernel(engine& k, const machine& m)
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
    bool even = false;
    for (int st = 0; st < nstates; st++) {
        states += state[st];
        for (int c = 0; c < ncolors && state[st]; c++)
            even |= colour[c] && (m.turn[st][c] & 1) == 0;
    }
    for (bool b : colour)
        colours += b;
    k.byturn = states * 4 * colours * sizeof(steprule) > 16 * 1024;
    k.eventurns = even && !k.byturn;  // the per-state layout has one pick
    k.flatpick = even;
    k.untiltrial = 0;
}

void packall(engine& k, const machine& m)
{
    for (int r = 0; r < nrules; r++) {
        int d = r & 3;
        for (int c = 0; c < 256; c++)
            k.rule[r][c] = entry(0, d, d, r, c);  // the all-0 rule: write 0, state 0, no turn
    }
    for (int r = 0; r <= nstates; r++)
        for (int c = 0; c < 256; c++)
            k.turnrule[r][c] = turnentry(0, 0, 0, r, c);
    for (int st = 0; st < nstates; st++)
        packstate(k, m, st);
    choosekernel(k, m);
    k.tiles.built = false;
    k.untiltiles = 0;  // new rules: tiles may pay now
    k.packed = true;
}

void refresh(engine& k, const machine& m)
{
    if (!k.packed) {
        packall(k, m);
        return;
    }
    if (std::memcmp(k.turn, m.turn, sizeof k.turn) == 0 &&
        std::memcmp(k.output, m.output, sizeof k.output) == 0 &&
        std::memcmp(k.nextstate, m.nextstate, sizeof k.nextstate) == 0)
        return;
    for (int st = 0; st < nstates; st++)
        if (std::memcmp(k.turn[st], m.turn[st], sizeof k.turn[st]) != 0 ||
            std::memcmp(k.output[st], m.output[st], sizeof k.output[st]) != 0 ||
            std::memcmp(k.nextstate[st], m.nextstate[st], sizeof k.nextstate[st]) != 0)
            packstate(k, m, st);
    choosekernel(k, m);
    k.tiles.built = false;
    k.untiltiles = 0;
}

bool usualinc(const machine& m)
{
    return std::memcmp(m.inc, headings, sizeof headings) == 0;
}

bool inrange(const machine& m)
{
    return m.x >= 0 && m.x < scrw && m.y >= 0 && m.y < scrh && m.dir >= 0 && m.dir < 4 &&
           m.state >= 0 && m.state < nstates;
}

// The colours around offset p (column x), wrapped: north, east, south, west in bytes
// 0 to 3.
inline uint32_t around(const uint8_t* pix, int p, int x)
{
    int up = p >= scrw ? p - scrw : p + scrsize - scrw;
    int down = p < scrsize - scrw ? p + scrw : p - scrsize + scrw;
    int right = x < scrw - 1 ? p + 1 : p - scrw + 1;
    int left = x > 0 ? p - 1 : p + scrw - 1;
    return pix[up] | pix[right] << 8 | pix[down] << 16 | static_cast<uint32_t>(pix[left]) << 24;
}

// Where the machine is while the fast loop runs: its pixel, column and row.
struct walk {
    uint8_t* pix;
    uint8_t* q;
    int x, y;
    uint64_t c;   // the colour under q; 64 bits, as it indexes the rules
};

using guessnear = guessnearof<scrw>;
using movenear = movenearof<scrw>;
using absnear = movenearof<scrw, 4>;  // for the per-state layout: the heading in bits 4-5

// Keeps the compiler from folding the table's start into the next rule's address
// after the colour is known: the row's start is worked out while the colour is
// picked, so that only the load itself follows the pick.
template <class T>
[[gnu::always_inline]] inline void opaque(T*& p)
{
#if defined(__GNUC__)
    asm("" : "+r"(p));
#endif
}

// The two rule layouts the loop steps from. Each has:
//   apply(w)     applies the rule for colour w.c: writes and moves on to the next
//                rule row; gives the rule
//   heading(e)   the new heading, after apply gave e
//   fwd(e)       the move, as a framebuffer offset
//   pick(nb, e)  the colour ahead, from the neighbours read
//   nextrow(at, e)  where the row after rule e, found at at, starts
//   finish(w, m) puts the state, heading and colour read back into m
// and the pick of the colour ahead with no branch that suits it (flatnear).

// [state, heading][colour]: the new heading and the move are in the rule.
struct headingrules {
    using flatnear = movenear;
    const steprule* rule;
    const steprule* row;  // the current row
    const steprule* at;   // the last rule applied

    headingrules() = default;
    headingrules(const engine& k, const machine& m)
        : rule(&k.rule[0][0]), row(k.rule[m.state * 4 + m.dir]), at(row) {}

    static const steprule* nextrow(const steprule* at, uint64_t e) { return at + static_cast<int32_t>(e >> 32); }
    uint64_t apply(walk& w)
    {
        at = row + w.c;
        uint64_t e = *at;
        *w.q = static_cast<uint8_t>(e >> 8);
        row = nextrow(at, e);
        opaque(row);
        return e;
    }
    static int heading(uint64_t e) { return static_cast<int>(e >> 3 & 3); }
    static int64_t fwd(uint64_t e) { return static_cast<int16_t>(e >> 16); }

    template <class near>
    static uint64_t pick(const near& nb, uint64_t e) { return nb.ahead(static_cast<uint32_t>(e)); }

    uint32_t key() const { return static_cast<uint32_t>(row - rule); }
    static uint32_t keyof(const machine& t) { return static_cast<uint32_t>(t.state * 4 + t.dir) * 256; }

    void finish(const walk&, machine& m) const
    {
        int last = static_cast<int>(at - rule);
        m.input = static_cast<int16_t>(last & 0xff);
        int r = static_cast<int>(row - rule) / 256;
        if (r < voidrow) {
            m.state = static_cast<int16_t>(r >> 2);
            m.dir = static_cast<int16_t>(r & 3);
        } else {  // the last step entered a state outside the tables: take it from them
            m.state = m.nextstate[last >> 10][last & 0xff];
            m.dir = static_cast<int16_t>(r - voidrow);
        }
    }
};

// [state][colour]: the rule holds the turn; sh sums the rules, and its bits 4-5 are
// the heading (what carries past them is never read), which picks the colour ahead
// and the move from a word of four offsets.
struct turnrules {
    using flatnear = absnear;
    // framebuffer offset change by heading, 16 bits each
    static constexpr uint64_t moves = static_cast<uint16_t>(dpof[0]) |
                                      uint64_t(static_cast<uint16_t>(dpof[1])) << 16 |
                                      uint64_t(static_cast<uint16_t>(dpof[2])) << 32 |
                                      uint64_t(static_cast<uint16_t>(dpof[3])) << 48;
    const uint32_t* rule;
    const uint32_t* row;  // the current state's row
    const uint32_t* at;   // the last rule applied
    uint64_t sh;

    turnrules() = default;
    turnrules(const engine& k, const machine& m)
        : rule(&k.turnrule[0][0]), row(k.turnrule[m.state]), at(row), sh(static_cast<uint64_t>(m.dir) << 4) {}

    static const uint32_t* nextrow(const uint32_t* at, uint32_t e) { return at + static_cast<int16_t>(e >> 16); }
    // The heading and the move from a sum of rules.
    static int headingof(uint64_t sum) { return static_cast<int>(sum >> 4 & 3); }
    static int64_t moveof(uint64_t sum) { return static_cast<int16_t>(moves >> (sum & 63)); }
    uint32_t apply(walk& w)
    {
        at = row + w.c;
        uint32_t e = *at;
        *w.q = static_cast<uint8_t>(e >> 8);
        row = nextrow(at, e);
        opaque(row);
        sh += e;
        return e;
    }
    int heading(uint32_t) const { return headingof(sh); }
    int64_t fwd(uint32_t) const { return moveof(sh); }

    uint64_t pick(const absnear& nb, uint32_t) const { return nb.ahead(static_cast<uint32_t>(sh)); }

    uint32_t key() const { return static_cast<uint32_t>(row - rule) << 2 | static_cast<uint32_t>(headingof(sh)); }
    static uint32_t keyof(const machine& t)
    {
        return static_cast<uint32_t>(t.state) * rowlen << 2 | static_cast<uint32_t>(t.dir);
    }

    void finish(const walk&, machine& m) const
    {
        int last = static_cast<int>(at - rule);
        m.input = static_cast<int16_t>(last % rowlen);
        m.dir = static_cast<int16_t>(headingof(sh));
        int r = static_cast<int>(row - rule) / rowlen;
        m.state = r < nstates ? static_cast<int16_t>(r) : m.nextstate[last / rowlen][last % rowlen];
    }
};

// What the loop watches for: nothing (runsteps), or a configuration to stop at
// (rununtil): the first step that ends on a given pixel with a given heading and
// state, on a screen equal to a kept one, for the cycle search. Whether the screens
// are equal is a count of the pixels where they differ, brought up to date at each
// write (wrote: the step wrote at p, where the colour was); a hit costs no compare.
struct nowatch {
    void wrote(const walk&, const uint8_t*, uint32_t) {}
    template <class rules>
    bool hit(const walk&, const rules&) const { return false; }
};

struct watchfor {
    const uint8_t* q;
    uint32_t key;          // the rules' key for the heading and state
    const uint8_t* kept;   // the kept screen's pixels
    int32_t differ;        // pixels where the screen and the kept one differ
    void wrote(const walk& w, const uint8_t* p, uint32_t was)
    {
        uint32_t k = kept[p - w.pix];
        differ += static_cast<int32_t>(*p != k) - static_cast<int32_t>(was != k);
    }
    template <class rules>
    bool hit(const walk& w, const rules& r) const { return w.q == q && r.key() == key && differ == 0; }
};

// Onto the next pixel, whose neighbours do not wrap, reading them; and a whole step
// where nothing can wrap.
template <class rules, class near, class rule>
[[gnu::always_inline]] inline void moveon(const rules& r, walk& w, near& nb, rule e)
{
    w.q += r.fwd(e);
    nb.look(w.q);
}

template <class rules, class near>
[[gnu::always_inline]] inline void walkstep(rules& r, walk& w, near& nb)
{
    auto e = r.apply(w);
    w.c = r.pick(nb, e);
    moveon(r, w, nb, e);
}

// One step from anywhere on the screen, with the wrap-around.
template <class rules, class near>
[[gnu::always_inline]] inline void onestep(rules& r, walk& w, near& nb)
{
    auto e = r.apply(w);
    int nd = r.heading(e);
    w.c = r.pick(nb, e);
    w.x += dxof[nd];
    w.y += dyof[nd];
    if (static_cast<unsigned>(w.x - 1) < scrw - 2 && static_cast<unsigned>(w.y - 1) < scrh - 2) {
        moveon(r, w, nb, e);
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
    constexpr bool watching = !std::is_same_v<watch, nowatch>;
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
[[gnu::noinline]] uint64_t stepfrom(const engine& k, machine& m, screen& s, uint64_t n, mark* target)
{
    walk w = startwalk(m, s);
    rules r(k, m);
    watch wt{};
    if constexpr (std::is_same_v<watch, watchfor>)
        wt = {s.pix + target->m->y * scrw + target->m->x, rules::keyof(*target->m), target->s->pix, target->differ};
    n = walkon<rules, near>(r, w, n, wt);
    if constexpr (std::is_same_v<watch, watchfor>)
        target->differ = wt.differ;
    m.x = static_cast<int16_t>(w.x);
    m.y = static_cast<int16_t>(w.y);
    r.finish(w, m);
    return n;
}

// Fast steps from an in-range machine, with the colour ahead picked by a branch or
// not, up to target's place when one is given; the steps taken.
template <class watch>
uint64_t fast(const engine& k, bool flat, machine& m, screen& s, uint64_t n, mark* target = nullptr)
{
    if (k.byturn)
        return stepfrom<turnrules, absnear, watch>(k, m, s, n, target);
    if (flat)
        return stepfrom<headingrules, movenear, watch>(k, m, s, n, target);
    return stepfrom<headingrules, guessnear, watch>(k, m, s, n, target);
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
        uint64_t e = *at;
        *q = static_cast<uint8_t>(e >> 8);
        fwd = headingrules::fwd(e);
        nd = headingrules::heading(e);
        return headingrules::nextrow(at, e);
    }
    void back(headingrules& r, walk& w) const { w.q = q, w.c = *q, r.row = at - w.c; }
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
        uint32_t e = *at;
        *q = static_cast<uint8_t>(e >> 8);
        sh += e;
        fwd = turnrules::moveof(sh);
        nd = turnrules::headingof(sh);
        return turnrules::nextrow(at, e);
    }
    void back(turnrules& r, walk& w) const { w.q = q, w.c = *q, r.row = at - w.c, r.sh = sh; }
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
        r[j] = rules(g[j]->e, g[j]->m);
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

template <class rules, class near>
void inlanes(world* const g[], const uint64_t n[], int k)
{
    static_assert(lanes <= 4, "a lockstep for each group size up to lanes");
    switch (k) {
    case 1: stepfrom<rules, near, nowatch>(g[0]->e, g[0]->m, g[0]->s, n[0], nullptr); break;
    case 2: lockdirect<rules, 2>(g, n); break;
    case 3: lockdirect<rules, 3>(g, n); break;
    default: lockdirect<rules, 4>(g, n); break;
    }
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

bool chosenpick(const engine& k)
{
    return k.pickwith == pick::timed ? k.flatpick : k.pickwith == pick::flat;
}

uint64_t trypicks(engine& k, machine& m, screen& s)
{
    using clock = std::chrono::steady_clock;
    k.untiltrial = trialevery;
    clock::duration best[2] = {clock::duration::max(), clock::duration::max()};
    uint64_t done = 0;
    for (int i = 0; i < 4; i++) {
        bool flat = i & 1;
        auto t0 = clock::now();
        done += fast<nowatch>(k, flat, m, s, triallen / 2);
        best[flat] = std::min(best[flat], clock::now() - t0);
        if (!inrange(m))
            return done;
    }
    k.flatpick = best[1] < best[0];
    return done;
}

// Whether a call of n steps is long enough for tiles: converting a screen costs about
// as much as a hundred thousand steps, but one the last walk left is still on the
// grid, and a quarter of that will do. So shorter calls go by tiles too unless the
// engine's last calls kept finding other screens (several machines stepped in turn):
// a run of calls on one screen, as the run loop's slices, pays for converting once.
bool tilesworth(const engine& k, uint64_t n)
{
    return k.untiltiles == 0 && (n >= k.tilesfrom || (n >= k.tilesfrom / 4 && k.tiles.misses < 2));
}

// n steps of the pixel loop counted off the engine's waits for its next trial of the
// picks and of the tiles.
void passed(engine& k, uint64_t n)
{
    k.untiltiles -= n < k.untiltiles ? n : k.untiltiles;
    k.untiltrial -= n < k.untiltrial ? n : k.untiltrial;
}

// What a call does before the fast pixel loop, from a machine with the start-up
// heading table: the plain steps that bring the machine into range, a timed trial of
// the picks when one is due, and the tiles where they apply. Gives the steps left for
// the pixel loop, from in range. With tiles false the tiles are left to the caller.
uint64_t lead(engine& k, machine& m, screen& s, uint64_t n, bool tiles = true)
{
    refresh(k, m);
    auto intorange = [&] {
        while (n > 0 && !inrange(m)) {  // off the screen, or a state outside the tables
            turingstep(m, s);
            n--;
        }
    };
    intorange();
    if (k.eventurns && k.pickwith == pick::timed && k.untiltrial == 0 && n >= 2 * triallen + fastmin) {
        n -= trypicks(k, m, s);
        intorange();
    }
    if (tiles && tilesworth(k, n)) {
        n -= tilesteps(k, m, s, n);
        intorange();
    }
    if (tiles)
        passed(k, n);
    return n;
}

}  // namespace

void runsteps(engine& k, machine& m, screen& s, uint64_t n)
{
    if (n < fastmin || !usualinc(m)) {
        for (uint64_t i = 0; i < n; i++)
            turingstep(m, s);
        return;
    }
    n = lead(k, m, s, n);
    if (n > 0)
        fast<nowatch>(k, chosenpick(k), m, s, n);
}

bool tilesready(engine& k, const machine& m, uint64_t n)
{
    if (!usualinc(m) || !inrange(m))
        return false;
    refresh(k, m);
    return tilesworth(k, n);
}

tilesearch searchtiles(engine& k, machine& m, screen& s, uint64_t n, bool (*goon)(uint64_t, void*), void* arg,
                       uint64_t pollevery)
{
    return tilesready(k, m, n) ? tilecycle(k, m, s, n, goon, arg, pollevery) : tilesearch{};
}

uint64_t rununtil(engine& k, machine& m, screen& s, uint64_t n, mark& target)
{
    const machine& t = *target.m;
    auto there = [&] {
        return m.x == t.x && m.y == t.y && m.dir == t.dir && m.state == t.state && target.differ == 0;
    };
    bool fastok = n >= fastmin && usualinc(m) && inrange(t);
    if (fastok)
        refresh(k, m);
    uint64_t done = 0;
    while (done < n) {
        if (fastok && inrange(m))
            done += fast<watchfor>(k, chosenpick(k), m, s, n - done, &target);
        else {
            int p = pixoffset(m.x, m.y);
            uint8_t was = s.pix[p], kept = target.s->pix[p];
            turingstep(m, s);
            target.differ += (s.pix[p] != kept) - (was != kept);
            done++;
        }
        if (there())
            break;
    }
    if (fastok)
        passed(k, done);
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
    uint64_t tilesteps[most];
    int tiles = 0;
    for (int i = 0; i < k; i++) {
        engine& e = w[i]->e;
        machine& m = w[i]->m;
        screen& s = w[i]->s;
        left[i] = 0;
        if (n < fastmin || !usualinc(m)) {
            runsteps(e, m, s, n);
            continue;
        }
        left[i] = lead(e, m, s, n, false);
        if (tilesworth(e, left[i])) {
            tiling[tiles] = w[i];
            tilesteps[tiles++] = left[i];
        }
    }
    tilesmany(tiling, tilesteps, tiles);
    for (int i = 0, j = 0; i < k; i++) {
        if (j < tiles && tiling[j] == w[i])
            left[i] = tilesteps[j++];
        while (left[i] > 0 && !inrange(w[i]->m)) {
            turingstep(w[i]->m, w[i]->s);
            left[i]--;
        }
        passed(w[i]->e, left[i]);
    }

    // The rest in the pixel loop: machines waiting for a lane, by kernel: layout by
    // turn (2) or heading, pick with no branch (1) or the branch (0).
    world* wait[3][lanes];
    uint64_t steps[3][lanes];
    int count[3] = {};
    auto go = [&](int kernel) {
        world* const* g = wait[kernel];
        const uint64_t* n = steps[kernel];
        switch (kernel) {
        case 0: inlanes<headingrules, guessnear>(g, n, count[kernel]); break;
        case 1: inlanes<headingrules, movenear>(g, n, count[kernel]); break;
        default: inlanes<turnrules, absnear>(g, n, count[kernel]); break;
        }
        count[kernel] = 0;
    };
    for (int i = 0; i < k; i++) {
        if (left[i] == 0)
            continue;
        const engine& e = w[i]->e;
        int kernel = e.byturn ? 2 : chosenpick(e) ? 1 : 0;
        wait[kernel][count[kernel]] = w[i];
        steps[kernel][count[kernel]] = left[i];
        if (++count[kernel] == lanes)
            go(kernel);
    }
    for (int kernel = 0; kernel < 3; kernel++)
        if (count[kernel] > 0)
            go(kernel);
}
