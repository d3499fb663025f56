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

// The wrapped samples of one moving axis of a line, kept for the next line on the
// same span: a file can draw thousands of lines, most of them sharing their
// columns or rows with the one before (a bare "line" repeats the last one).
// An axis passes its bound after at most 1,001 samples (1,000 steps of a thousandth
// of the extent; the rounding errors are far below one step).
inline constexpr int maxlinesamples = 1024;
struct axisrun {
    int from = 0, to = 0;  // from == to: nothing kept yet (such an axis does not move)
    int n = 0;
    uint16_t off[maxlinesamples];  // pixel offsets: the column, or the row times 320
};
struct linecache {
    axisrun x, y;
};
// drawline, reusing (and refilling) the axes kept in cache.
void drawline(screen& s, linecache& cache, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t color);

// One coordinate of drawline, exposed so tests can compare it with the hardware.
// pos is the exact value of the stored double, in units of 2^-62: every position and
// increment the line can produce is a whole multiple of that.
// Within one binade of pos + step the roundings are the same for every pos in the
// same class modulo twice the rounding grid, so the increment found by one exact
// step is reused for the next ones of that class (see axisfull).
struct lineaxis {
    __int128 pos;
    __int128 step;
    // The shortcut holds while pos + step < hi, in the binade where it was found
    // (positions only grow, so the sum never falls below it). Nothing at first.
    __int128 hi = -(static_cast<__int128>(1) << 126);
    uint64_t grid = 0;         // its rounding grid g in units; 0: sums there are exact
    bool known[2] = {};        // the increment for pos = 0 or g modulo 2g, if found yet
    __int128 inc[2] = {};
};
inline constexpr int linefrac = 62;
lineaxis axisstart(int32_t lower, int32_t upper);
void axisfull(lineaxis& a);

// The position truncated toward zero.
inline int32_t axistrunc(const lineaxis& a)
{
    if (a.pos >= 0)
        return static_cast<int32_t>(a.pos >> linefrac);
    return -static_cast<int32_t>((-a.pos) >> linefrac);
}

// One sample on: the position becomes pos + step, rounded as the coprocessor does.
inline void axisstep(lineaxis& a)
{
    __int128 sum = a.pos + a.step;
    if (sum < a.hi) {
        if (a.grid == 0) {
            a.pos = sum;
            return;
        }
        // pos modulo 2g: 0 or g picks a remembered increment, without a branch
        // on which, since the two classes often take turns.
        uint64_t low = static_cast<uint64_t>(a.pos) & (2 * a.grid - 1);
        int k = low != 0;
        if ((low & ~a.grid) == 0 && a.known[k]) {
            a.pos += k ? a.inc[1] : a.inc[0];
            return;
        }
    }
    axisfull(a);
}
