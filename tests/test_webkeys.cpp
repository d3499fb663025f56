/*
 * Checks how a browser's key event, given as its code, its key and the modifiers held, turns into
 * what a DOS program would have read from getch. The first test compares the codes from webcodes
 * with literal lists. The second sends presses through webpress and hands the result to
 * expectpolicy under the row's label. Both walk a table whose rows do not depend on each other, so
 * rows can be added in any order.
 */
#include <gtest/gtest.h>

#include <vector>

#include "keypolicy.h"
#include "webkeys.h"

TEST(WebKeys, AsGetchDeliveredThem)
{
    // An ordinary key gives one code; an extended key gives 0 and then a second number. The 0
    // matters: Ctrl+c is 3 alone, while Ctrl+2 is 0, 3. An empty list means the press delivers
    // nothing. Neither code nor key is enough alone: KeyQ with key "a" must give 97, Numpad8 gives
    // '8' or 0, 72 depending on key, but Alt+x must come from KeyX because the key holds a
    // composed character.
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
        // Only the first n entries of k.code are compared, so a wrong count fails as well as a
        // wrong code, and n = 0 equals the empty list.
        EXPECT_EQ(std::vector<int>(k.code, k.code + k.n), c.codes);
    }
}

// The page's keys through the one key policy: what the window and the terminal make of them.
TEST(WebKeys, KeysMeanWhatThePolicySays)
{
    // No result is listed here: expectpolicy gets just the label and the press, so the text in
    // what is an argument of the check as well as a description. Change a label only with that in
    // mind.
    const struct {
        const char* what;
        const char* code;
        const char* key;
        unsigned mods;
    } cases[] = {
        {"p", "KeyP", "p", 0},
        {"Shift+p", "KeyP", "P", modshift},
        {"Caps Lock p", "KeyP", "P", modcaps},
        {"Esc", "Escape", "Escape", 0},
        {"Enter", "Enter", "Enter", 0},
        {"Backspace", "Backspace", "Backspace", 0},
        {"Shift+Tab", "Tab", "Tab", modshift},
        {"Up", "ArrowUp", "ArrowUp", 0},
        {"Ctrl+Up", "ArrowUp", "ArrowUp", modctrl},
        {"Alt+Up", "ArrowUp", "ArrowUp", modalt},
        {"Down", "ArrowDown", "ArrowDown", 0},
        {"Shift+Right", "ArrowRight", "ArrowRight", modshift},
        {"Ctrl+Delete", "Delete", "Delete", modctrl},
        {"Shift+F1", "F1", "F1", modshift},
        {"F11", "F11", "F11", 0},
        {"F12", "F12", "F12", 0},
        {"Ctrl+F11", "F11", "F11", modctrl},
        {"Shift+F12", "F12", "F12", modshift},
        {"Alt+F11", "F11", "F11", modalt},
        {"Ctrl+a", "KeyA", "a", modctrl},
        {"Ctrl+c", "KeyC", "c", modctrl},
        {"Ctrl+Shift+c", "KeyC", "C", modctrl | modshift},
        {"Ctrl+2", "Digit2", "2", modctrl},
        {"Alt+x", "KeyX", "\xe2\x89\x88", modalt},
        {"a lone Shift", "ShiftLeft", "Shift", modshift},
    };
    for (const auto& c : cases)
        expectpolicy(c.what, webpress(c.code, c.key, c.mods));
}
