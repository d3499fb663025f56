#include "shapes.h"

#include <algorithm>

namespace {

using i128 = __int128;
using u128 = unsigned __int128;

// The double nearest to 0.001 is milli * 2^-62, with milli a 53-bit integer.
constexpr uint64_t milli = 0x10624DD2F1A9FCull;

int bitlength(u128 v)
{
    uint64_t hi = static_cast<uint64_t>(v >> 64);
    if (hi)
        return 128 - __builtin_clzll(hi);
    uint64_t lo = static_cast<uint64_t>(v);
    return lo ? 64 - __builtin_clzll(lo) : 0;
}

// v rounded to `bits` significant bits, to nearest, ties to even, on the same scale.
i128 roundsig(i128 v, int bits)
{
    bool neg = v < 0;
    u128 mag = neg ? static_cast<u128>(-v) : static_cast<u128>(v);
    int len = bitlength(mag);
    if (len > bits) {
        int sh = len - bits;
        u128 q = mag >> sh;
        u128 rem = mag & ((u128(1) << sh) - 1);
        u128 half = u128(1) << (sh - 1);
        if (rem > half || (rem == half && (q & 1)))
            q++;
        mag = q << sh;
    }
    i128 r = static_cast<i128>(mag);
    return neg ? -r : r;
}

}  // namespace

lineaxis lineaxisstart(int32_t lower, int32_t upper)
{
    lineaxis a;
    a.pos = static_cast<i128>(lower) << linefrac;
    // The extent is exact; extent x 0.001 is rounded once, to 64 bits, and never
    // to a double on its own.
    a.step = roundsig(static_cast<i128>(upper - lower) * milli, 64);
    return a;
}

void lineaxisadvance(lineaxis& a)
{
    a.pos = roundsig(roundsig(a.pos + a.step, 64), 53);
}

int32_t lineaxistrunc(const lineaxis& a)
{
    if (a.pos >= 0)
        return static_cast<int32_t>(a.pos >> linefrac);
    return -static_cast<int32_t>((-a.pos) >> linefrac);
}

void drawblock(screen& s, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t color)
{
    int lx = std::min(x1, x2), ux = std::max(x1, x2);
    int ly = std::min(y1, y2), uy = std::max(y1, y2);
    // A lap of 320 columns (200 rows) already covers them all; more laps would only
    // paint the same pixels again.
    if (ux - lx >= scrw)
        ux = lx + scrw - 1;
    if (uy - ly >= scrh)
        uy = ly + scrh - 1;
    // The counters are ints, so a bound of 32,767 ends the loop.
    for (int yc = ly; yc <= uy; yc++)
        for (int xc = lx; xc <= ux; xc++)
            putpix(s, static_cast<int16_t>(xc % scrw), static_cast<int16_t>(yc % scrh), color);
}

void drawline(screen& s, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t color)
{
    int lx = std::min(x1, x2), ux = std::max(x1, x2);
    int ly = std::min(y1, y2), uy = std::max(y1, y2);
    if (lx == ux && ly == uy) {
        // Both steps are 0, so the samples never move: paint the one pixel.
        putpix(s, static_cast<int16_t>(lx), static_cast<int16_t>(ly), color);
        return;
    }
    lineaxis xa = lineaxisstart(lx, ux), ya = lineaxisstart(ly, uy);
    const i128 xbound = static_cast<i128>(ux) << linefrac;
    const i128 ybound = static_cast<i128>(uy) << linefrac;
    // One axis at least has a positive extent, so it passes its bound after about
    // 1,001 samples and the loop ends.
    while (xa.pos <= xbound && ya.pos <= ybound) {
        putpix(s, static_cast<int16_t>(lineaxistrunc(xa)), static_cast<int16_t>(lineaxistrunc(ya)), color);
        lineaxisadvance(xa);
        lineaxisadvance(ya);
    }
}
