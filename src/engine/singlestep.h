// singlestep: single steps for searches that must watch every step (the rule-space
// sweep's), faster than turingstep where the moves allow.
//
//   plainmoves(m)  the machine has the usual moves and stands on the screen; from
//                  then on it only ever steps to a neighbour, wrapped, and stays on it.
//   singlestep(m, s, plain)  one step, exactly as turingstep; plain (plainmoves(m) held
//                  when the run began) lets it skip the folding and the 16-bit
//                  sums, which on the screen with the usual moves change nothing.
#pragma once
#include <cstring>

#include "../core/machine.h"
#include "../core/screen.h"

inline bool plainmoves(const machine& m)
{
    return std::memcmp(m.inc, headings, sizeof headings) == 0 && m.x >= 0 && m.x < scrw && m.y >= 0 && m.y < scrh;
}

inline void singlestep(machine& m, screen& s, bool plain)
{
    if (!plain) {
        turingstep(m, s);
        return;
    }
    uint8_t& p = s.pix[m.y * scrw + m.x];
    m.input = p;
    int16_t out = 0, trn = 0, ns = 0;  // the all-0 rule for pairs outside the tables
    if (m.state >= 0 && m.state < nstates && p < ncolors) {
        out = m.output[m.state][p];
        trn = m.turn[m.state][p];
        ns = m.nextstate[m.state][p];
    }
    p = static_cast<uint8_t>(out);
    m.dir = static_cast<int16_t>((trn + m.dir) & 3);  // the folded remainder of the 16-bit sum
    m.state = ns;
    int x = m.x + headings[m.dir][0], y = m.y + headings[m.dir][1];
    m.x = static_cast<int16_t>(x < 0 ? scrw - 1 : x == scrw ? 0 : x);
    m.y = static_cast<int16_t>(y < 0 ? scrh - 1 : y == scrh ? 0 : y);
}
