// palettechart: the 256 colours of the default palette as numbered swatches, a
// 16 x 16 grid on the screen itself, written as an indexed PNG (docs/palette.png).
// Build-time helper, not installed; scripts/palette runs it.
//   palettechart OUT.png [SCALE]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/palette.h"
#include "core/screen.h"
#include "image/pngfile.h"

namespace {

constexpr int cellw = scrw / 16, cellh = 12;  // 20 x 12: 16 rows take 192 of 200

// Digits 3 pixels wide and 5 high, one row of bits per byte, the top row first.
constexpr unsigned char font[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 3, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

void digit(screen& s, int x, int y, int d, int colour)
{
    for (int row = 0; row < 5; row++)
        for (int col = 0; col < 3; col++)
            if (font[d][row] >> (2 - col) & 1)
                s.pix[(y + row) * scrw + x + col] = static_cast<uint8_t>(colour);
}

// Black numbers on light colours, white on dark ones.
int ink(int c)
{
    const uint8_t* rgb = vgapalette[c];
    int luma = 299 * rgb[0] + 587 * rgb[1] + 114 * rgb[2];
    return luma > 128000 ? 0 : 15;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: palettechart OUT.png [SCALE]\n", stderr);
        return 2;
    }
    int scale = argc > 2 ? std::atoi(argv[2]) : 3;
    screen s{};
    for (int c = 0; c < 256; c++) {
        int x0 = c % 16 * cellw, y0 = c / 16 * cellh;
        for (int y = y0; y < y0 + cellh; y++)
            for (int x = x0; x < x0 + cellw; x++)
                s.pix[y * scrw + x] = static_cast<uint8_t>(c);
        std::string n = std::to_string(c);
        int w = static_cast<int>(n.size()) * 4 - 1;
        int x = x0 + (cellw - w) / 2, y = y0 + (cellh - 5) / 2;
        for (char ch : n) {
            digit(s, x, y, ch - '0', ink(c));
            x += 4;
        }
    }
    std::string err = writepng(argv[1], s, scale);
    if (!err.empty()) {
        std::fprintf(stderr, "palettechart: %s\n", err.c_str());
        return 1;
    }
    return 0;
}
