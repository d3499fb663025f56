// giffile: the screen as an animated GIF through the default palette, one frame at a
// time, so a run of any length needs only the previous frame in memory.
//
// Each frame after the first holds only the rectangle that changed since the frame
// before and is drawn over it (nothing is disposed), so a decoder that composites
// frames shows the screen exactly. scale enlarges it nearest-neighbour. The file
// loops forever. Every call returns "" or what went wrong.
#pragma once
#include <string>

#include "../core/screen.h"

struct GifFileType;

struct gifout {
    GifFileType* g = nullptr;
    std::string path;
    int scale = 1;
    bool started = false;  // a frame has been written; prev holds it
    uint8_t prev[scrsize];
};

std::string gifopen(gifout& o, const char* path, int scale);
// delay: how long the frame stays, in hundredths of a second.
std::string gifframe(gifout& o, const screen& s, int delay);
// Finishes and closes the file; also frees it after an earlier error.
std::string gifclose(gifout& o);
