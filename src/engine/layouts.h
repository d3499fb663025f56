// layouts: the two ways the pixel loop's rules are packed, each one's packing and
// decoding side by side, so that its bits are said once, here.
//
//   headingrules  [state, heading][colour]: the new heading and the move are in the
//                 rule. For tables of a few states.
//   turnrules     [state][colour]: the rule holds the turn, and the loop sums the
//                 rules to get the heading. For tables of many states and colours,
//                 whose rules by heading would take four times the cache.
//
// Colours 64..255 have entries of their own (the all-0 rule), and a next state outside
// 0..63 leads to extra rows (one per heading for the first, one for the second)
// holding the all-0 rule, so neither leaves the loop.
//
// Each layout has:
//   pack(e, m, st)  packs state st's rules from m's tables
//   clear(e)     every entry the all-0 rule: write 0, state 0, no turn
//   apply(w)     applies the rule for colour w.c: writes and moves on to the next
//                rule row; gives the rule
//   heading(en)  the new heading, after apply gave en
//   fwd(en)      the move, as a framebuffer offset (of the rule apply gave last)
//   pick(nb, en) the colour ahead, from the neighbours read
//   nextrow(at, en)  where the row after rule en, found at at, starts
//   key()        the state and heading the walk is at, as one number; keyof(t) the
//                same for machine t, so that the watching loop compares one number
//   finish(w, m) puts the state, heading and colour read back into m
//   holds(e, m, st, c)  state st's rules for colour c decode to m's table entry
//                (for the checking build)
// and the pick of the colour ahead with no branch that suits it (flatnear).
// Only src/engine's own files include it.
#pragma once
#include <cstdint>
#include <cstring>

#include "inside.h"
#include "near.h"

// The framebuffer offset's change per heading, from the start-up table.
inline constexpr int dpof[4] = {dyof[0] * scrw + dxof[0], dyof[1] * scrw + dxof[1], dyof[2] * scrw + dxof[2],
                         dyof[3] * scrw + dxof[3]};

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

// [state, heading][colour]: the new heading and the move are in the rule.
struct headingrules {
    using flatnear = movenear;

    // The entry at colour c of row from: bits 3-4 eight times the new heading (which
    // byte of the neighbour word holds the colour the machine moves onto), 8-15 the
    // colour written, 16-31 the move as a framebuffer offset, 32-63 how many entries
    // on from this one the next row starts. The loop adds that to where the rule is
    // while it picks the colour ahead, so the next rule is one add of the colour away,
    // and a walk is held in two registers: its pixel and its rule.
    static constexpr steprule entry(int out, int row, int nd, int from, int c)
    {
        return static_cast<uint64_t>(nd * 8) | static_cast<uint64_t>(out & 0xff) << 8 |
               static_cast<uint64_t>(static_cast<uint16_t>(dpof[nd])) << 16 |
               static_cast<uint64_t>(static_cast<uint32_t>((row - from) * 256 - c)) << 32;
    }
    static void clear(inside& e)
    {
        for (int r = 0; r < nrules; r++) {
            int d = r & 3;
            for (int c = 0; c < 256; c++)
                e.rule[r][c] = entry(0, d, d, r, c);
        }
    }
    static void pack(inside& e, const machine& m, int st)
    {
        for (int d = 0; d < 4; d++) {
            steprule* row = e.rule[st * 4 + d];
            for (int c = 0; c < ncolors; c++) {
                int ns = m.nextstate[st][c];
                int nd = (m.turn[st][c] + d) & 3;  // the folded 16-bit sum: 65536 is a multiple of 4
                row[c] = entry(m.output[st][c], ns >= 0 && ns < nstates ? ns * 4 + nd : voidrow + nd, nd, st * 4 + d, c);
            }
        }
    }

    static bool holds(const inside& e, const machine& m, int st, int c)
    {
        int ns = m.nextstate[st][c];
        for (int d = 0; d < 4; d++) {
            const steprule* at = &e.rule[st * 4 + d][c];
            int nd = (m.turn[st][c] + d) & 3;
            const steprule* to = e.rule[ns >= 0 && ns < nstates ? ns * 4 + nd : voidrow + nd];
            if (heading(*at) != nd || fwdof(*at) != dpof[nd] || (*at >> 8 & 0xff) != (m.output[st][c] & 0xff) ||
                nextrow(at, *at) != to)
                return false;
        }
        return true;
    }

    const steprule* rule;
    const steprule* row;  // the current row
    const steprule* at;   // the last rule applied

    headingrules() = default;
    headingrules(const inside& e, const machine& m)
        : rule(&e.rule[0][0]), row(e.rule[m.state * 4 + m.dir]), at(row) {}

    static const steprule* nextrow(const steprule* at, uint64_t en) { return at + static_cast<int32_t>(en >> 32); }
    // The move of the rule applied last. It is loaded on its own, beside the rule:
    // the next pixel's neighbours wait for the move, and the next rule for them, so
    // taking it from the load rather than shifting it out of the rule shortens that
    // path by two operations (measured: 2-5 % on the many-colour ants). The compiler
    // would fold a second plain read into the first, hence the asm.
    int64_t mv = 0;
    uint64_t apply(walk& w)
    {
        at = row + w.c;
        uint64_t en = *at;
#if defined(__x86_64__) && !defined(VELDRIFT_PORTABLE)
        asm("movswq 2(%[at]), %[mv]" : [mv] "=r"(mv) : [at] "r"(at), "m"(*at));
#else
        mv = fwdof(en);
#endif
        *w.q = static_cast<uint8_t>(en >> 8);
        row = nextrow(at, en);
        opaque(row);
        return en;
    }
    static int heading(uint64_t en) { return static_cast<int>(en >> 3 & 3); }
    static int64_t fwdof(uint64_t en) { return static_cast<int16_t>(en >> 16); }  // the move in rule en
    int64_t fwd(uint64_t) const { return mv; }

    template <class near>
    static uint64_t pick(const near& nb, uint64_t en) { return nb.ahead(static_cast<uint32_t>(en)); }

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

    // The entry at colour c of the row of state from: bits 4-5 the turn (0..3), 8-15
    // the colour written, 16-31 how many entries on from this one the next state's row
    // starts (state 64 for one outside the tables). Bits 0-3 stay 0: the loop adds
    // each entry to a running sum whose bits 4-5 are then the heading, with no masking
    // on the way.
    static constexpr uint32_t entry(int out, int ns, int turn, int from, int c)
    {
        return static_cast<uint32_t>((turn & 3) << 4) | static_cast<uint32_t>(out & 0xff) << 8 |
               static_cast<uint32_t>(static_cast<uint16_t>((ns - from) * rowlen - c)) << 16;
    }
    static_assert(nstates * rowlen + 255 < (1 << 15), "a rule's distance to a row fits in 16 bits");
    static void clear(inside& e)
    {
        for (int r = 0; r <= nstates; r++)
            for (int c = 0; c < 256; c++)
                e.turnrule[r][c] = entry(0, 0, 0, r, c);
    }
    static void pack(inside& e, const machine& m, int st)
    {
        uint32_t* row = e.turnrule[st];
        for (int c = 0; c < ncolors; c++) {
            int ns = m.nextstate[st][c];
            row[c] = entry(m.output[st][c], ns >= 0 && ns < nstates ? ns : nstates, m.turn[st][c], st, c);
        }
    }

    static bool holds(const inside& e, const machine& m, int st, int c)
    {
        int ns = m.nextstate[st][c];
        const uint32_t* at = &e.turnrule[st][c];
        return (*at & 0xf) == 0 && (*at >> 4 & 3) == (m.turn[st][c] & 3u) &&
               (*at >> 8 & 0xff) == (m.output[st][c] & 0xffu) &&
               nextrow(at, *at) == e.turnrule[ns >= 0 && ns < nstates ? ns : nstates];
    }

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
    turnrules(const inside& e, const machine& m)
        : rule(&e.turnrule[0][0]), row(e.turnrule[m.state]), at(row), sh(static_cast<uint64_t>(m.dir) << 4) {}

    static const uint32_t* nextrow(const uint32_t* at, uint32_t en) { return at + static_cast<int16_t>(en >> 16); }
    // The heading and the move from a sum of rules.
    static int headingof(uint64_t sum) { return static_cast<int>(sum >> 4 & 3); }
    static int64_t moveof(uint64_t sum) { return static_cast<int16_t>(moves >> (sum & 63)); }
    uint32_t apply(walk& w)
    {
        at = row + w.c;
        uint32_t en = *at;
        *w.q = static_cast<uint8_t>(en >> 8);
        row = nextrow(at, en);
        opaque(row);
        sh += en;
        return en;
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
