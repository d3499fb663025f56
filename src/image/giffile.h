// giffile: the screen as an animated GIF through the default palette, one frame at a
// time, so a run of any length needs only the previous frame in memory.
//
// Each frame after the first holds only the rectangle that changed since the frame
// before and is drawn over it (nothing is disposed), its unchanged pixels in a
// transparent colour, so a decoder that composites frames shows the screen exactly. scale enlarges it nearest-neighbour. The file
// loops forever. It is written to a temporary and takes its name at gifclose, once
// it has its trailer (see outfile.h; "-" is standard output). Every call returns ""
// or the name and the reason it could not be written.
#pragma once
#include <string>

#include "../core/screen.h"
#include "outfile.h"

struct GifFileType;

struct gifout {
    GifFileType* g = nullptr;
    outfile out;
    int scale = 1;
    bool started = false;  // a frame has been written; prev holds it
    uint8_t prev[scrsize];
};

std::string gifopen(gifout& o, const char* path, int scale);
// delay: how long the frame stays, in hundredths of a second.
std::string gifframe(gifout& o, const screen& s, int delay);
// Finishes the file with the frames it has and puts it in place; after an earlier
// error it is discarded instead.
std::string gifclose(gifout& o);
// Frees it and removes what was written: after any call failed, or when the run
// that made it did. Harmless on a gifout that never opened.
void gifdiscard(gifout& o);
