// painter: frames turned into terminal output with chafa, by the view's own thread.
//
// The best form the terminal can show (kitty or sixel graphics, else coloured
// blocks, or, in colour without graphics, half blocks whose two colours average the
// screen pixels under them), fitted to the terminal's size, with the status line
// (status.h) in its last row. Each paint is one write to the terminal, and none
// while the terminal is not in the view's mode (termmode.h).
#pragma once
#include <chafa.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../../src/core/screen.h"
#include "../../src/run/host.h"

// The status line: the window's title (status.h) in width columns. A name too long
// loses its start, which says least.
std::string statusline(const runstatus& st, int width);

// The machine's pixel marked on the view's copy of the screen (never on the
// screen): a square ring two pixels wide around it, white, thick enough to survive
// the scaling down to character cells.
void markmachine(uint8_t* pix, const runstatus& st);

struct painter {
    explicit painter(hostoptions::drawing drawing);
    ~painter();
    painter(const painter&) = delete;
    painter& operator=(const painter&) = delete;

    bool fitted() const { return canvas != nullptr; }
    // Fits the picture to the terminal as it is now; true if anything changed.
    bool fit();
    // Draws pix and the status line in one write, clearing the terminal first if asked.
    void paint(const uint8_t* pix, const runstatus& st, bool clear);

private:
    static uint32_t average(const uint8_t* pix, int x0, int x1, int y0, int y1);
    void drawhalves(const uint8_t* pix);
    void moveto(int row, int col);

    ChafaTermInfo* info = nullptr;
    ChafaCanvasMode mode = CHAFA_CANVAS_MODE_FGBG;
    ChafaPixelMode pixmode = CHAFA_PIXEL_MODE_SYMBOLS;
    ChafaSymbolMap* symbols = nullptr;
    ChafaCanvas* canvas = nullptr;
    int cols = 0, rows = 0;      // the terminal
    int width = 0, height = 0;   // the picture, in cells
    int left = 1;                // its first column
    // In colour and without graphics, each cell is an upper half block whose two
    // colours average the screen pixels under its halves: sharp, and far cheaper
    // than matching every cell against many symbols.
    bool halves = false;
    std::vector<int> xs, ys;     // bounds of the screen columns and rows per half cell
    uint8_t rgb[scrsize * 3];
    std::string out;
};
