#include <gtest/gtest.h>

#include <vector>

#include "webkeys.h"

TEST(WebKeys, AsGetchDeliveredThem)
{
    struct {
        const char* what;
        const char* code;
        const char* key;
        unsigned mods;
        std::vector<int> codes;
    } cases[] = {
        {"p", "KeyP", "p", 0, {112}},
        {"Shift+p", "KeyP", "P", modshift, {80}},
        {"Caps Lock p", "KeyP", "P", modcaps, {80}},
        {"a letter follows the layout (a French keyboard's A key)", "KeyQ", "a", 0, {97}},
        {"Alt+x where Alt composes a character", "KeyX", "\xe2\x89\x88", modalt, {0, 45}},
        {"Ctrl+c", "KeyC", "c", modctrl, {3}},
        {"Shift+1", "Digit1", "!", modshift, {'!'}},
        {"Ctrl+2 is NUL", "Digit2", "2", modctrl, {0, 3}},
        {"Shift+slash", "Slash", "?", modshift, {'?'}},
        {"space", "Space", " ", 0, {32}},
        {"Enter", "Enter", "Enter", 0, {13}},
        {"Esc", "Escape", "Escape", 0, {27}},
        {"Down", "ArrowDown", "ArrowDown", 0, {0, 80}},
        {"Ctrl+Left", "ArrowLeft", "ArrowLeft", modctrl, {0, 115}},
        {"F12", "F12", "F12", 0, {0, 134}},
        {"keypad 8 under Num Lock", "Numpad8", "8", modnum, {'8'}},
        {"keypad 8 without Num Lock is Up", "Numpad8", "ArrowUp", 0, {0, 72}},
        {"keypad Enter", "NumpadEnter", "Enter", 0, {13}},
        {"keypad minus", "NumpadSubtract", "-", 0, {'-'}},
        {"a lone Shift", "ShiftLeft", "Shift", modshift, {}},
        {"Meta", "MetaLeft", "Meta", 0, {}},
        {"the ISO key DOS's US keyboard lacked", "IntlBackslash", "<", 0, {}},
        {"a code no keyboard has", "KeyAB", "", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        doskey k = webcodes(c.code, c.key, c.mods);
        EXPECT_EQ(std::vector<int>(k.code, k.code + k.n), c.codes);
    }
}
