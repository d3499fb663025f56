// The colours the screen shows: colour value -> 8-bit red, green, blue.
// Backends and image writers turn colour values into RGB only through this.
#pragma once
#include <cstdint>

extern const uint8_t vgapalette[256][3];
