// sdlkeys: an SDL key press as the key of a US PC keyboard that doskeys names.
//
// sdlkey gives the key and its modifiers (Caps Lock and Num Lock as SDL reports
// them); a key DOS never knew (Print Screen, a letter of another alphabet, a lone
// modifier) is pckey::none. doscodes gives the codes getch delivered for it.
#pragma once
#include <SDL_keycode.h>

#include <cstdint>

#include "../../src/run/doskeys.h"

keypress sdlkey(SDL_Keycode sym, uint16_t mod);

inline doskey doscodes(SDL_Keycode sym, uint16_t mod)
{
    return doscodes(sdlkey(sym, mod));
}
