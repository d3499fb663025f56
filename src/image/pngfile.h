// pngfile: the screen as an indexed PNG through the default palette.
// scale enlarges it nearest-neighbour (1: 320 x 200). The file appears under its
// name only when complete (see outfile.h; "-" is standard output). Returns "" or
// the name and the reason it could not be written.
#pragma once
#include <string>

#include "../core/screen.h"

std::string writepng(const char* path, const screen& s, int scale = 1);
