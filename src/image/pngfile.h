// pngfile: the screen as an indexed PNG through the default palette.
// scale enlarges it nearest-neighbour (1: 320 x 200). The file appears under its
// name only when complete (see outfile.h; "-" is standard output). Returns "" or
// the name and the reason it could not be written.
#pragma once
#include <cstdint>
#include <string>

#include "../core/screen.h"

std::string writepng(const char* path, const screen& s, int scale = 1);
// Any picture of palette colours, row after row.
std::string writepng(const char* path, const uint8_t* pix, int width, int height, int scale = 1);
// The same PNG into out, for a caller that writes many files together; "" or why not.
std::string pngbytes(const uint8_t* pix, int width, int height, std::string& out);
