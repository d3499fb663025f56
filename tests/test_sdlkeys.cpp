#include <gtest/gtest.h>

#include <vector>

#include "sdlkeys.h"

namespace {

std::vector<int> seq(const doskey& k)
{
    return std::vector<int>(k.code, k.code + k.n);
}

}  // namespace

TEST(DosKeys, AsGetchDeliveredThem)
{
    constexpr uint16_t shift = KMOD_LSHIFT, caps = KMOD_CAPS, ctrl = KMOD_LCTRL, alt = KMOD_LALT, num = KMOD_NUM;
    struct {
        const char* what;
        SDL_Keycode sym;
        uint16_t mod;
        std::vector<int> codes;
    } cases[] = {
        {"p", SDLK_p, 0, {112}},
        {"Shift+p", SDLK_p, shift, {80}},
        {"Caps Lock p", SDLK_p, caps, {80}},
        {"Caps Lock and Shift cancel out on a letter", SDLK_p, caps | shift, {112}},
        {"right Shift counts too", SDLK_a, KMOD_RSHIFT, {65}},
        {"Caps Lock leaves digits alone", SDLK_1, caps, {'1'}},
        {"Shift+1", SDLK_1, shift, {'!'}},
        {"Shift+slash", SDLK_SLASH, shift, {'?'}},
        {"Shift+quote", SDLK_QUOTE, shift, {'"'}},
        {"space", SDLK_SPACE, 0, {32}},
        {"Enter", SDLK_RETURN, 0, {13}},
        {"keypad Enter", SDLK_KP_ENTER, 0, {13}},
        {"Ctrl+Enter", SDLK_RETURN, ctrl, {10}},
        {"Backspace", SDLK_BACKSPACE, 0, {8}},
        {"Tab", SDLK_TAB, 0, {9}},
        {"Shift+Tab", SDLK_TAB, shift, {0, 15}},
        {"Esc", SDLK_ESCAPE, 0, {27}},
        {"Ctrl+a", SDLK_a, ctrl, {1}},
        {"Ctrl+Shift+z", SDLK_z, ctrl | shift, {26}},
        {"right Ctrl+c", SDLK_c, KMOD_RCTRL, {3}},
        {"Ctrl+[ is Esc", SDLK_LEFTBRACKET, ctrl, {27}},
        {"Ctrl+2 is NUL", SDLK_2, ctrl, {0, 3}},
        {"Alt+x", SDLK_x, alt, {0, 45}},
        {"Alt+q", SDLK_q, alt, {0, 16}},
        {"Up", SDLK_UP, 0, {0, 72}},
        {"Down", SDLK_DOWN, 0, {0, 80}},
        {"Left", SDLK_LEFT, 0, {0, 75}},
        {"Right", SDLK_RIGHT, 0, {0, 77}},
        {"Home", SDLK_HOME, 0, {0, 71}},
        {"End", SDLK_END, 0, {0, 79}},
        {"PgUp", SDLK_PAGEUP, 0, {0, 73}},
        {"PgDn", SDLK_PAGEDOWN, 0, {0, 81}},
        {"Insert", SDLK_INSERT, 0, {0, 82}},
        {"Delete", SDLK_DELETE, 0, {0, 83}},
        {"Shift leaves cursor keys alone", SDLK_DOWN, shift, {0, 80}},
        {"Ctrl+Left", SDLK_LEFT, ctrl, {0, 115}},
        {"F1", SDLK_F1, 0, {0, 59}},
        {"F10", SDLK_F10, 0, {0, 68}},
        {"F11", SDLK_F11, 0, {0, 133}},
        {"F12", SDLK_F12, 0, {0, 134}},
        {"Shift+F1", SDLK_F1, shift, {0, 84}},
        {"Ctrl+F1", SDLK_F1, ctrl, {0, 94}},
        {"Alt+F1", SDLK_F1, alt, {0, 104}},
        {"keypad 8 under Num Lock", SDLK_KP_8, num, {'8'}},
        {"keypad 8 without Num Lock is Up", SDLK_KP_8, 0, {0, 72}},
        {"Shift turns Num Lock's digit back into Up", SDLK_KP_8, num | shift, {0, 72}},
        {"keypad point without Num Lock is Delete", SDLK_KP_PERIOD, 0, {0, 83}},
        {"keypad 5 without Num Lock gives nothing", SDLK_KP_5, 0, {}},
        {"keypad minus", SDLK_KP_MINUS, 0, {'-'}},
        {"a lone Shift", SDLK_LSHIFT, shift, {}},
        {"Caps Lock itself", SDLK_CAPSLOCK, 0, {}},
        {"Print Screen never reached a program", SDLK_PRINTSCREEN, 0, {}},
        {"a key DOS never knew", SDLK_MENU, 0, {}},
        {"a letter of another alphabet", 0xe9, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(seq(doscodes(c.sym, c.mod)), c.codes);
    }
}

TEST(DosKeys, EveryLetterAndDigitKey)
{
    for (char ch = 'a'; ch <= 'z'; ch++) {
        SCOPED_TRACE(ch);
        EXPECT_EQ(seq(doscodes(ch, 0)), std::vector<int>{ch});
        EXPECT_EQ(seq(doscodes(ch, KMOD_SHIFT)), std::vector<int>{ch - 'a' + 'A'});
        EXPECT_EQ(seq(doscodes(ch, KMOD_CTRL)), std::vector<int>{ch - 'a' + 1});
    }
    const char* shifted = ")!@#$%^&*(";
    for (char ch = '0'; ch <= '9'; ch++) {
        SCOPED_TRACE(ch);
        EXPECT_EQ(seq(doscodes(ch, 0)), std::vector<int>{ch});
        EXPECT_EQ(seq(doscodes(ch, KMOD_SHIFT)), std::vector<int>{shifted[ch - '0']});
        EXPECT_EQ(seq(doscodes(ch, KMOD_ALT)), (std::vector<int>{0, ch == '0' ? 129 : 119 + ch - '0'}));
    }
}
