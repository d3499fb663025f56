// shapes: the filled rectangles and sampled lines a program file paints.
//
// Both order the corners per axis first (lx <= ux, ly <= uy) and paint through
// putpix, so everything wraps around the screen edges.
//
// drawblock paints every pixel of columns lx..ux and rows ly..uy, both corners
// included. A block 320 or more columns wide (or 200 or more rows tall) covers every
// column (row); it is painted in one lap, so the time is bounded by the screen.
//
// drawline samples the segment from (lx, ly) to (ux, uy) at 1,000 equal steps and
// paints each sample truncated toward zero; the sample after the 1,000th step is
// painted only if both its coordinates are still within bounds. The positions are
// doubles, but each update is done as on an x87 coprocessor: extent x 0.001 rounded
// to a 64-bit significand, plus the position rounded to 64 bits, then rounded to a
// double. Which far pixels get painted depends on those roundings (0..125 paints
// column 125, 0..100 does not paint 100, -45..82 paints 82, -7..133 stops at 132),
// so they are done exactly, in integers, the same on every CPU.
// A line whose corners coincide paints its one pixel. Extents are taken in 32 bits,
// so corners more than 32,767 apart still draw from the near to the far corner.
#pragma once
#include <cstdint>

#include "screen.h"

void drawblock(screen& s, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t color);
void drawline(screen& s, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t color);

// One coordinate of drawline, exposed so tests can compare it with the hardware.
// pos is the exact value of the stored double, in units of 2^-62: every position and
// increment the line can produce is a whole multiple of that.
struct lineaxis {
    __int128 pos;
    __int128 step;
};
inline constexpr int linefrac = 62;
lineaxis lineaxisstart(int32_t lower, int32_t upper);
void lineaxisadvance(lineaxis& a);
int32_t lineaxistrunc(const lineaxis& a);  // the position truncated toward zero
