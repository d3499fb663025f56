/*
 * Builds one image of colour numbers from a list of screens and hands it to writepng, whose result
 * goes back to the caller unchanged. writesheet sizes the image from the number of cells, then for
 * each one copies in the halved screen, frames it and writes two lines of text below. The image is
 * a flat array of rows, so a pixel is found at y * width + x.
 */
#include "sheet.h"

#include <vector>

#include "image/pngfile.h"

namespace {

// A gap of 2 gives neighbouring frames a column each. labelh has to hold both text lines, which
// end within its first 14 rows.
constexpr int cellw = scrw / 2, cellh = scrh / 2, labelh = 16, gap = 2, across = 8;
constexpr uint8_t ink = 15, frame = 8;

// 3 x 5 glyphs, a row of three bits per line, for what labels hold.
struct glyph {
    char ch;
    uint8_t rows[5];
};
constexpr glyph font[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 3, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 2, 2}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {'L', {4, 4, 4, 4, 7}}, {'R', {6, 5, 6, 5, 5}},
    {'N', {5, 7, 7, 7, 5}}, {'U', {5, 5, 5, 5, 7}},
    // For the rule in turmite notation and the outcome.
    {'A', {2, 5, 7, 5, 5}}, {'B', {6, 5, 6, 5, 6}}, {'C', {3, 4, 4, 4, 3}}, {'D', {6, 5, 5, 5, 6}},
    {'E', {7, 4, 6, 4, 7}}, {'F', {7, 4, 6, 4, 4}}, {'G', {3, 4, 5, 5, 3}}, {'H', {5, 5, 7, 5, 5}},
    {'I', {7, 2, 2, 2, 7}}, {'J', {1, 1, 1, 5, 2}}, {'K', {5, 5, 6, 5, 5}}, {'M', {5, 7, 7, 5, 5}},
    {'O', {2, 5, 5, 5, 2}}, {'P', {6, 5, 6, 4, 4}}, {'Q', {2, 5, 5, 6, 3}}, {'S', {3, 4, 2, 1, 6}},
    {'T', {7, 2, 2, 2, 2}}, {'V', {5, 5, 5, 5, 2}}, {'W', {5, 5, 7, 7, 5}}, {'X', {5, 5, 2, 5, 5}},
    {'Y', {5, 5, 2, 2, 2}}, {'Z', {7, 1, 2, 4, 7}}, {'{', {3, 2, 6, 2, 3}}, {'}', {6, 2, 3, 2, 6}},
    {',', {0, 0, 0, 2, 4}}, {'-', {0, 0, 7, 0, 0}}, {':', {0, 2, 0, 2, 0}},
};

// s from (x, y), up to the right edge of its cell at right.
void text(std::vector<uint8_t>& pix, int width, int x, int y, const std::string& s, int right)
{
    // Characters stand four pixels apart, and text stops at the first that would pass right: a
    // 160-pixel cell, begun one pixel in, fits 40. A character without a glyph, such as a space,
    // still takes its place.
    for (char ch : s) {
        if (x + 3 > right)
            break;
        // Bit 4 is the left column: the 6 in the second row of '1' inks left and middle.
        for (const glyph& g : font)
            if (g.ch == ch)
                for (int r = 0; r < 5; r++)
                    for (int c = 0; c < 3; c++)
                        if (g.rows[r] & (4 >> c) && x + c < width)
                            pix[static_cast<size_t>((y + r) * width + x + c)] = ink;
        x += 4;
    }
}

}  // namespace

std::vector<uint8_t> halved(const screen& s)
{
    std::vector<uint8_t> half(static_cast<size_t>(cellw * cellh));
    for (int y = 0; y < cellh; y++)
        for (int x = 0; x < cellw; x++) {
            uint8_t c = 0;
            // The first pixel that is not 0 wins, in the order top left, top right, bottom left,
            // bottom right: 0, 0, 5, 3 gives 5.
            for (int k = 0; k < 4 && !c; k++)
                c = s.pix[(2 * y + k / 2) * scrw + 2 * x + k % 2];
            half[static_cast<size_t>(y * cellw + x)] = c;
        }
    return half;
}

std::string writesheet(const std::string& path, const std::vector<sheetcell>& cells)
{
    const int cols = std::min<int>(across, static_cast<int>(cells.size()));
    // Rounded up, so 9 cells take 2 rows. With no cells, cols and rows are 0 and the gaps alone
    // leave a 2 x 2 image.
    const int rows = (static_cast<int>(cells.size()) + across - 1) / across;
    const int width = cols * (cellw + gap) + gap, height = rows * (cellh + labelh + gap) + gap;
    std::vector<uint8_t> pix(static_cast<size_t>(width * height), 0);
    for (size_t i = 0; i < cells.size(); i++) {
        const int x0 = gap + static_cast<int>(i % across) * (cellw + gap);
        const int y0 = gap + static_cast<int>(i / across) * (cellh + labelh + gap);
        const std::vector<uint8_t> half = halved(cells[i].s);
        for (int y = 0; y < cellh; y++)
            for (int x = 0; x < cellw; x++)
                pix[static_cast<size_t>((y0 + y) * width + x0 + x)] = half[static_cast<size_t>(y * cellw + x)];
        // The frame runs one pixel outside the screen, so it covers none of the picture.
        for (int x = x0 - 1; x <= x0 + cellw; x++) {
            pix[static_cast<size_t>((y0 - 1) * width + x)] = frame;
            pix[static_cast<size_t>((y0 + cellh) * width + x)] = frame;
        }
        for (int y = y0 - 1; y <= y0 + cellh; y++) {
            pix[static_cast<size_t>(y * width + x0 - 1)] = frame;
            pix[static_cast<size_t>(y * width + x0 + cellw)] = frame;
        }
        text(pix, width, x0 + 1, y0 + cellh + 2, cells[i].label, x0 + cellw);
        text(pix, width, x0 + 1, y0 + cellh + 9, cells[i].outcome, x0 + cellw);
    }
    return writepng(path.c_str(), pix.data(), width, height, 1);
}
