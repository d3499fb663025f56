// rawfile: the screen as its 64,000 bytes, one colour value per pixel, row after
// row from the top-left corner. Written whole or not at all (see outfile.h).
// Returns "" or the name and the reason it could not be written.
#pragma once
#include <string>

#include "../core/screen.h"
#include "outfile.h"

inline std::string writeraw(const char* path, const screen& s)
{
    return writewhole(path, s.pix, sizeof s.pix);
}
