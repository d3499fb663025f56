// screen: the 320 x 200, 256-colour graphics screen that is the machine's tape.
//
// One byte per pixel, row after row: pixel (column, row) is pix[row * 320 + column].
// Every 16-bit coordinate names a pixel: the truncating remainder is taken and a
// negative one is folded into range, so 330 names column 10 and -5 names column 315
// (or row 195). Colours are stored as their low 8 bits.
//
// The display itself (a window, a terminal, nothing) is a host's business; this
// module only holds the pixels. clearscreen is what entering the graphics mode did
// to them.
#pragma once
#include <cstdint>

inline constexpr int scrw = 320;
inline constexpr int scrh = 200;
inline constexpr int scrsize = scrw * scrh;

struct screen {
    uint8_t pix[scrsize];
};
static_assert(sizeof(screen) == 64000, "the framebuffer is 64,000 bytes, nothing else");

// The truncating remainder a % n (its sign follows a), folded into 0..n-1; n > 0.
constexpr int foldrem(int a, int n)
{
    int r = a % n;
    return r < 0 ? r + n : r;
}

// The framebuffer offset that (x1, y1) names after wrap-around: 0..63,999.
inline int pixoffset(int16_t x1, int16_t y1)
{
    return foldrem(y1, scrh) * scrw + foldrem(x1, scrw);
}

// Stores the low 8 bits of color at (x1, y1), wrapped.
inline void putpix(screen& s, int16_t x1, int16_t y1, int16_t color)
{
    s.pix[pixoffset(x1, y1)] = static_cast<uint8_t>(color);
}

// The colour at (x1, y1), wrapped.
inline uint8_t getpix(const screen& s, int16_t x1, int16_t y1)
{
    return s.pix[pixoffset(x1, y1)];
}

// Every pixel to colour 0, as switching into the graphics mode leaves them.
void clearscreen(screen& s);
