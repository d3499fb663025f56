// The window host: the screen in an SDL2 window, keys from its keyboard, translated
// into the DOS codes (sdlkeys.h). nullptr when SDL's video or the window cannot start.
#pragma once
#include <memory>

#include "../../src/run/host.h"

std::unique_ptr<host> openwindow();
