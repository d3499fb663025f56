// sdlkeys: an SDL key press as the codes DOS getch delivered for it.
//
// The SDL key and its modifiers are named as doskeys names them, which gives the
// codes: a character code (Up 0 72 for keys without one), or none for a key that
// gave nothing under DOS (a lone modifier, Print Screen, a key DOS never knew).
#pragma once
#include <SDL_keycode.h>

#include <cstdint>

#include "../../src/run/doskeys.h"

doskey doscodes(SDL_Keycode sym, uint16_t mod);
