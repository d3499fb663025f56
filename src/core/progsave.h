// progsave: a machine and its screen written out as a program file that loads back
// to exactly them, so that a run can be carried on from the moment it was saved.
//
//   saveprogram(m, s)  the text: position, state, direction, the table's rows that
//                      are not the all-0 rule, then the picture, and "end".
//
// loadprogram of the text, from the start-up values and a clear screen, gives m and
// s again byte for byte, with two exceptions a program file cannot express and that
// decide nothing that follows: the heading table (always the start-up one, as
// nothing but startup sets it) and the colour last read (input, the scratch of the
// step under way, 0 after a load).
//
// The picture is kept small: the most common colour is painted first as one block
// over the whole screen (left out when it is 0, what the screen starts as), and each
// other colour goes as rectangles: runs along a row, each run merged with the same
// run on the rows below it, a lone pixel as "pixel". Words are plain decimal, so the
// text reads the same as DOS text (no CR, no Ctrl-Z) on every platform.
#pragma once
#include <string>

#include "machine.h"
#include "screen.h"

std::string saveprogram(const machine& m, const screen& s);
