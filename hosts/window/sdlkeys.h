// sdlkeys: an SDL key press as the codes DOS getch delivered for it.
//
// A key with a character code gives that code (Shift and Caps Lock applied as on a
// US keyboard, Ctrl+letter 1..26); a key without one gives 0 and its PC scan code
// (Up 0 72, F1 0 59, Ctrl+Left 0 115, Alt+X 0 45); a key that gave nothing under
// DOS (a lone modifier, Print Screen) gives no code. Only key presses are
// translated, never the text the window system composes, so each press (or each
// repeat of a held key) yields exactly one sequence.
#pragma once
#include <SDL_keycode.h>

#include <cstdint>

struct doskey {
    int n = 0;           // how many codes: 0, 1 or 2
    uint8_t code[2]{};
};

doskey doscodes(SDL_Keycode sym, uint16_t mod);
