/*
 * Zeroes the whole pixel array of a screen in one call.
 */
#include "screen.h"

#include <cstring>

void clearscreen(screen& s)
{
    std::memset(s.pix, 0, sizeof s.pix);
}
