#include "machine.h"

#include <cstring>

void startup(machine& m)
{
    m = machine{};
    std::memcpy(m.inc, headings, sizeof m.inc);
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
    m.dir = static_cast<int16_t>(foldrem(static_cast<int16_t>(trn + m.dir), 4));
    m.state = ns;
    m.x = static_cast<int16_t>(static_cast<int16_t>(m.inc[m.dir][0] + m.x) % scrw);
    if (m.x == -1)
        m.x = scrw - 1;
    m.y = static_cast<int16_t>(static_cast<int16_t>(m.inc[m.dir][1] + m.y) % scrh);
    if (m.y == -1)
        m.y = scrh - 1;
}
