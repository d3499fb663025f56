// planerender: one program file's run on the unbounded plane (--world plane): the
// steps, jumped along a highway where one is proven, the PNG of the touched box or
// the view, the state line.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "core/machine.h"
#include "core/screen.h"
#include "core/stopcheck.h"
#include "options.h"

struct planerendered {
    std::string err;     // "" or why the run failed, without the program's name
    std::string pngerr;  // "" or why the PNG could not be written, with its name
    std::string line;  // the state line, with --state, without its newline
    uint64_t done = 0; // steps made
};

// m and s as loaded; png "" for none.
planerendered renderplane(const options& o, const machine& m, const screen& s, const std::string& png,
                          stopcheck stop);

// The box of cells the PNG shows: the view, or the touched box (with the screen's own
// box when nothing was touched), cut to at most limit x limit around (mx, my).
struct cellbox {
    int64_t x = 0, y = 0;
    uint64_t w = 0, h = 0;
};
cellbox pngbox(const options& o, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t mx, int64_t my);
