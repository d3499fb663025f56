/*
 * An SDL key symbol is turned into a pckey by table first and by character range second, and SDL's
 * modifier bits are regrouped into this program's own mask beside it.
 */
#include "sdlkeys.h"

namespace {

// One row pairs an SDL symbol with its key; the two sets of numbers are unrelated, so a special
// key needs a row here to be recognised.
struct named {
    SDL_Keycode sym;
    pckey key;
};

// The SDL keys that are not their own character.
constexpr named namedkeys[] = {
    {SDLK_F1, pckey::f1},
    {SDLK_F2, pckey::f2},
    {SDLK_F3, pckey::f3},
    {SDLK_F4, pckey::f4},
    {SDLK_F5, pckey::f5},
    {SDLK_F6, pckey::f6},
    {SDLK_F7, pckey::f7},
    {SDLK_F8, pckey::f8},
    {SDLK_F9, pckey::f9},
    {SDLK_F10, pckey::f10},
    {SDLK_F11, pckey::f11},
    {SDLK_F12, pckey::f12},
    {SDLK_HOME, pckey::home},
    {SDLK_UP, pckey::up},
    {SDLK_PAGEUP, pckey::pageup},
    {SDLK_LEFT, pckey::left},
    {SDLK_RIGHT, pckey::right},
    {SDLK_END, pckey::end},
    {SDLK_DOWN, pckey::down},
    {SDLK_PAGEDOWN, pckey::pagedown},
    {SDLK_INSERT, pckey::insert},
    {SDLK_DELETE, pckey::del},
    {SDLK_RETURN, pckey::enter},
    {SDLK_BACKSPACE, pckey::backspace},
    {SDLK_TAB, pckey::tab},
    {SDLK_ESCAPE, pckey::escape},
    {SDLK_KP_0, pckey::pad0},
    {SDLK_KP_1, pckey::pad1},
    {SDLK_KP_2, pckey::pad2},
    {SDLK_KP_3, pckey::pad3},
    {SDLK_KP_4, pckey::pad4},
    {SDLK_KP_5, pckey::pad5},
    {SDLK_KP_6, pckey::pad6},
    {SDLK_KP_7, pckey::pad7},
    {SDLK_KP_8, pckey::pad8},
    {SDLK_KP_9, pckey::pad9},
    {SDLK_KP_PERIOD, pckey::padperiod},
    {SDLK_KP_ENTER, pckey::padenter},
    {SDLK_KP_DIVIDE, pckey::paddivide},
    {SDLK_KP_MULTIPLY, pckey::padmultiply},
    {SDLK_KP_MINUS, pckey::padminus},
    {SDLK_KP_PLUS, pckey::padplus},
};

// SDLK_a is 97 and passes through as 97, with Shift held too, since Shift travels in the
// modifiers. Delete is 127, just past '~', so it depends on its row, and 233 (e acute) gives none.
// The cast relies on pckey numbering printing keys by their ASCII codes.
pckey keyof(SDL_Keycode sym)
{
    for (const named& k : namedkeys)
        if (k.sym == sym)
            return k.key;
    // The printing keys' SDL codes are their unshifted characters.
    if (sym >= ' ' && sym <= '~')
        return static_cast<pckey>(sym);
    return pckey::none;
}

}  // namespace

keypress sdlkey(SDL_Keycode sym, uint16_t mod)
{
    // Each KMOD mask tested here, apart from Caps and Num, covers the left and right key together,
    // so either one sets the single bit.
    unsigned mods = 0;
    if (mod & KMOD_SHIFT)
        mods |= modshift;
    if (mod & KMOD_CTRL)
        mods |= modctrl;
    if (mod & KMOD_ALT)
        mods |= modalt;
    if (mod & KMOD_CAPS)
        mods |= modcaps;
    if (mod & KMOD_NUM)
        mods |= modnum;
    return {keyof(sym), static_cast<uint8_t>(mods)};
}
