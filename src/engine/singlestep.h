// singlestep: single steps for searches that must watch every step (the rule-space
// sweep's), faster than turingstep where the moves allow.
//
//   plainmoves(m)  the machine has the usual moves and stands on the screen; from
//                  then on it only ever steps to a neighbour, wrapped, and stays on it.
//   singlestep(m, s, plain)  one step, exactly as turingstep; plain (plainmoves(m) held
//                  when the run began) lets it skip the folding and the 16-bit
//                  sums, which on the screen with the usual moves change nothing.
//   plainstep(m, pix, x, y, dir, state)  that plain step with the machine's
//                  variables held apart, for loops that keep them in registers.
#pragma once
#include <cstring>

#include "../core/machine.h"
#include "../core/screen.h"

inline bool plainmoves(const machine& m)
{
    return std::memcmp(m.inc, headings, sizeof headings) == 0 && m.x >= 0 && m.x < scrw && m.y >= 0 && m.y < scrh;
}

// One step of a machine that plainmoves, its place, heading and state held apart
// (in registers, for loops of many steps) and its tables read from m; the colour
// read is returned. The step singlestep's plain one makes.
inline uint8_t plainstep(const machine& m, uint8_t* pix, int& x, int& y, int& dir, int& state)
{
    uint8_t& p = pix[y * scrw + x];
    const uint8_t input = p;
    const tableentry e = tableentryof(m, static_cast<int16_t>(state), input);  // all 0 outside the tables
    p = static_cast<uint8_t>(e.write);
    dir = (e.turn + dir) & 3;  // the folded remainder of the 16-bit sum
    state = e.next;
    x += headings[dir][0];
    y += headings[dir][1];
    x = x < 0 ? scrw - 1 : x == scrw ? 0 : x;
    y = y < 0 ? scrh - 1 : y == scrh ? 0 : y;
    return input;
}

inline void singlestep(machine& m, screen& s, bool plain)
{
    if (!plain) {
        turingstep(m, s);
        return;
    }
    int x = m.x, y = m.y, dir = m.dir, state = m.state;
    m.input = plainstep(m, s.pix, x, y, dir, state);
    m.x = static_cast<int16_t>(x), m.y = static_cast<int16_t>(y);
    m.dir = static_cast<int16_t>(dir), m.state = static_cast<int16_t>(state);
}
