// doskeys: a key press as the codes DOS getch delivered for it, and what it is to
// the run, whatever the host.
//
// A host names the key by its place on a US keyboard (a pckey) and says which
// modifiers were down; doscodes gives what the PC keyboard BIOS reported. A key with
// a character code gives that code (Shift and Caps Lock applied as on a US keyboard,
// Ctrl+letter 1..26); a key without one gives 0 and its PC scan code (Up 0 72, F1
// 0 59, Ctrl+Left 0 115, Alt+X 0 45); a key that gave nothing under DOS (a lone
// modifier, Print Screen, pckey::none) gives no code. Hosts translate key presses,
// never composed text, so each press (or each repeat of a held key) yields exactly
// one sequence.
//
// eventsof is the one key policy: every host hands its key presses to it, so a key
// means the same in the window, the terminal and the page.
#pragma once
#include <cstdint>

#include "host.h"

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

// A key press as every host names it: the key and the modifiers down with it.
struct keypress {
    pckey key = pckey::none;
    uint8_t mods = 0;  // keymod bits
    bool operator==(const keypress&) const = default;
};

inline doskey doscodes(keypress k)
{
    return doscodes(k.key, k.mods);
}

// What a key press is to the run:
//   F11 and F12 (DOS never delivered them, so they reach the machine in no state):
//     with Shift alone, one step back and restart (back, restart); with Alt alone,
//     go to a step and save the moment as a program file (go, save); with Ctrl and
//     Shift, the window's view of the whole screen and the picture saved (whole,
//     picture); otherwise, with any modifiers, the
//     speed limit a rung down or up (slower, faster);
//   Ctrl-C alone (the single code 3): a break, as DOS saw it, whose meaning the run
//     decides; the 3 of a pair (Ctrl+2 is 0, 3) is no break;
//   every other key: its DOS codes, one key event each, and none for a key DOS
//     gave nothing for.
struct keyevents {
    int n = 0;
    event ev[2];
};

keyevents eventsof(keypress k);
