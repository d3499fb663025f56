/*
 * Sets a machine to its start-up values and advances it one step, driven by its state and the
 * colour under it.
 */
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
    const tableentry e = tableentryof(m, m.state, m.input);
    putpix(s, m.x, m.y, e.write);
    // Turned before the move, so the new heading picks the inc row used below.
    m.dir = static_cast<int16_t>(foldrem(static_cast<int16_t>(e.turn + m.dir), 4));
    m.state = e.next;
    m.x = static_cast<int16_t>(static_cast<int16_t>(m.inc[m.dir][0] + m.x) % scrw);
    if (m.x == -1)
        m.x = scrw - 1;
    m.y = static_cast<int16_t>(static_cast<int16_t>(m.inc[m.dir][1] + m.y) % scrh);
    if (m.y == -1)
        m.y = scrh - 1;
}
