// doskeys: a key press as the codes DOS getch delivered for it, whatever the host.
//
// A host names the key by its place on a US keyboard (a pckey) and says which
// modifiers were down; doscodes gives what the PC keyboard BIOS reported. A key with
// a character code gives that code (Shift and Caps Lock applied as on a US keyboard,
// Ctrl+letter 1..26); a key without one gives 0 and its PC scan code (Up 0 72, F1
// 0 59, Ctrl+Left 0 115, Alt+X 0 45); a key that gave nothing under DOS (a lone
// modifier, Print Screen, pckey::none) gives no code. Hosts translate key presses,
// never composed text, so each press (or each repeat of a held key) yields exactly
// one sequence.
#pragma once
#include <cstdint>

// The keys of a US PC keyboard. The main block's printing keys are their unshifted
// characters, ' ' and '!'..'~' ('a'..'z' for the letters): pckey('a'); the others
// follow 256.
enum class pckey : uint16_t {
    none = 0,
    f1 = 256, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
    home, up, pageup, left, right, end, down, pagedown, insert, del,
    enter, backspace, tab, escape,
    pad0, pad1, pad2, pad3, pad4, pad5, pad6, pad7, pad8, pad9, padperiod,
    padenter, paddivide, padmultiply, padminus, padplus,
};

// The modifiers, or-ed together; caps and num are the lock keys' states.
enum keymod : uint8_t { modshift = 1, modctrl = 2, modalt = 4, modcaps = 8, modnum = 16 };

struct doskey {
    int n = 0;           // how many codes: 0, 1 or 2
    uint8_t code[2]{};
};

doskey doscodes(pckey k, unsigned mods);
