// pngfile: the screen as an indexed PNG through the default palette.
// scale enlarges it nearest-neighbour (1: 320 x 200). Returns "" or what went wrong.
#pragma once
#include <string>

#include "../core/screen.h"

std::string writepng(const char* path, const screen& s, int scale = 1);
