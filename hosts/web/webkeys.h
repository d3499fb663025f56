// webkeys: a browser's key press (a KeyboardEvent's code and key) as the key of a
// US PC keyboard that doskeys names, and so as the codes DOS getch delivered for it.
//
// The key is found by its place on the keyboard (code: "KeyP", "Digit2",
// "ArrowDown", "Numpad8"), except that a letter is taken from the layout's
// character (key: "q" on a French keyboard's A key), as the window host takes it.
// mods are doskeys' keymod bits, Caps Lock and Num Lock as the browser reports them.
// A key DOS never knew (Meta, "IntlBackslash", an unknown code) gives no code.
#pragma once
#include <string_view>

#include "../../src/run/doskeys.h"

pckey webkey(std::string_view code, std::string_view key);

inline keypress webpress(std::string_view code, std::string_view key, unsigned mods)
{
    return {webkey(code, key), static_cast<uint8_t>(mods)};
}

inline doskey webcodes(std::string_view code, std::string_view key, unsigned mods)
{
    return doscodes(webpress(code, key, mods));
}
