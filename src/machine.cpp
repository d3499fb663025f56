/*
 * Sets a machine to its start and advances it over the screen; runsteps is turingstep repeated n
 * times, each step depending on the one before.
 */
#include "machine.h"

#include <cstring>

void startup(machine& m)
{
    std::memset(&m, 0, sizeof m);
    static const int16_t heading[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    std::memcpy(m.inc, heading, sizeof m.inc);
    m.x = 159;
    m.y = 99;
    m.dir = 0;
    m.state = 0;
}

void turingstep(machine& m, screen& s)
{
    m.input = getpix(s, m.x, m.y);
    int16_t out = 0, trn = 0, ns = 0;  // the all-0 rule for pairs outside the tables
    if (m.state >= 0 && m.state < nstates && m.input < ncolors) {
        out = m.output[m.state][m.input];
        trn = m.turn[m.state][m.input];
        ns = m.nextstate[m.state][m.input];
    }
    putpix(s, m.x, m.y, out);
    int16_t d = static_cast<int16_t>(static_cast<int16_t>(trn + m.dir) % 4);
    // C++ remainders keep the sign: a left turn from north gives -1, which becomes 3, west.
    if (d < 0)
        d += 4;
    m.dir = d;
    m.state = ns;
    // dir is already the new heading here, so the turn takes effect before the move.
    m.x = static_cast<int16_t>(static_cast<int16_t>(m.inc[m.dir][0] + m.x) % scrw);
    if (m.x == -1)
        m.x = scrw - 1;
    m.y = static_cast<int16_t>(static_cast<int16_t>(m.inc[m.dir][1] + m.y) % scrh);
    if (m.y == -1)
        m.y = scrh - 1;
}

void runsteps(machine& m, screen& s, uint64_t n)
{
    for (uint64_t i = 0; i < n; i++)
        turingstep(m, s);
}
