// status: the words the window's title, the terminal's status line and the page's
// status line show, the same in all three:
//   langton.tm - VELDRIFT - running - 12,345,678 steps - 290 M steps/s
//   langton.tm - VELDRIFT - paused - 1,234 steps - limit 50 steps/s - x 159 y 98 east state 0 colour 1
//   langton.tm - VELDRIFT - ended - 12,345,678 steps    (the page, under the banner)
// and whether the machine's pixel is marked on the picture.
#pragma once
#include <cstdint>
#include <string>

#include "host.h"

// Below this limit the machine's moves can be followed by eye.
inline constexpr int64_t watchablelimit = 1000;

// Paused, or running slow enough to follow: the machine's pixel is marked and described.
bool showmachine(const runstatus& st);

// 12345678 as "12,345,678".
std::string grouped(uint64_t n);

// Everything after the name: " - VELDRIFT - running - ..." with the note, if any, last.
std::string statustail(const runstatus& st);

// The name, escaped, then the tail.
std::string statustext(const runstatus& st);

// The program's base name (after the last "/"), escaped, then the tail: the
// window's title, whose end a narrow window's ellipsis would otherwise eat.
std::string titletext(const runstatus& st);

// statustext in at most width columns (bytes), for a status line: the parts least
// worth their room go first. The name is shortened to "..." and its end down to its
// base name, then go " - VELDRIFT", the rate or limit, the heading's word, the
// rest of the name; what the machine is (x, y, state, colour), the step count,
// whether it runs and the note stay longest. Cut at width only when that is not
// enough.
std::string statusfit(const runstatus& st, int width);
