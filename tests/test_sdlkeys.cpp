/*
 * Checks how an SDL key symbol and its modifier bits are translated, at two levels. The first two
 * tests call doscodes and compare the codes it gives with a list written out by hand, using seq to
 * make the two comparable. One of them picks cases where modifiers and lock keys act on each
 * other, and the other takes a long table of keys under one modifier at a time. The last test
 * sends keys through sdlkey instead and leaves the verdict to expectpolicy. Nothing is carried
 * over from one row to the next.
 */
#include <gtest/gtest.h>

#include <vector>

#include "keypolicy.h"
#include "sdlkeys.h"

namespace {

// Copies just the first n codes, so a comparison covers both the number of codes and their values,
// and whatever lies in the array past n is ignored. A key that gives nothing has n = 0 and becomes
// an empty vector, which equals the {} in the tables.
std::vector<int> seq(const doskey& k)
{
    return std::vector<int>(k.code, k.code + k.n);
}

}  // namespace

// Modifiers are tested here where they combine or cancel. Caps Lock or Shift alone turns p (112)
// into P (80), but both together give 112 again, while a digit ignores Caps Lock. Num Lock and
// Shift cancel in the same way on the keypad: 8 gives '8' with Num Lock alone, and the Up code {0,
// 72} with both or neither. Ctrl on a letter overrides Shift, so Ctrl+Shift+z is still 26.
TEST(DosKeys, AsGetchDeliveredThem)
{
    // Each name but caps and num stands for the left-hand key's bit; rows about a right-hand key
    // spell out its own constant. Being constexpr, they let a sum such as caps | shift, which has
    // type int, go into the uint16_t field within braces; a value known only at run time would be
    // a narrowing error there.
    constexpr uint16_t shift = KMOD_LSHIFT, caps = KMOD_CAPS, ctrl = KMOD_LCTRL, alt = KMOD_LALT, num = KMOD_NUM;
    struct {
        const char* what;
        // The symbol names the key, not the character typed: P is still SDLK_p, and the capital
        // has to come from the modifier bits.
        SDL_Keycode sym;
        uint16_t mod;
        // One element for each code in the order delivered, so a leading 0 matters: Ctrl+c is {3},
        // but Ctrl+2 is {0, 3}, an extended code with the same last number.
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
    // The checks are EXPECT, so one wrong row does not hide the rest, and the trace gives its
    // name, since each failure would otherwise point at the same line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(seq(doscodes(c.sym, c.mod)), c.codes);
    }
}

// Every key the PC keyboard BIOS gave a code for, alone and with Shift, Ctrl and
// Alt, written out as the BIOS's tables list them: {c} a character code, {0, s} an
// extended code with scan code s, {} nothing.
TEST(DosKeys, TheBiosCodesKeyByKey)
{
    using codes = std::vector<int>;
    // The Ctrl column often follows from the character's low five bits: a is 97 & 31 = 1, [ is 91
    // & 31 = 27, and 6 goes by its shifted character, 94 & 31 = 30. Other keys break the pattern,
    // such as 1 with no code at all, so a new row needs its four entries looked up, not computed.
    // Keypad digits are absent because their codes also depend on Num Lock, which the test above
    // covers.
    struct {
        const char* what;
        SDL_Keycode sym;
        // All four have the same type, so entries put in the wrong order still compile and show up
        // only as failed checks.
        codes plain, shift, ctrl, alt;
    } rows[] = {
        {"a", SDLK_a, {97}, {65}, {1}, {0, 30}},
        {"b", SDLK_b, {98}, {66}, {2}, {0, 48}},
        {"c", SDLK_c, {99}, {67}, {3}, {0, 46}},
        {"d", SDLK_d, {100}, {68}, {4}, {0, 32}},
        {"e", SDLK_e, {101}, {69}, {5}, {0, 18}},
        {"f", SDLK_f, {102}, {70}, {6}, {0, 33}},
        {"g", SDLK_g, {103}, {71}, {7}, {0, 34}},
        {"h", SDLK_h, {104}, {72}, {8}, {0, 35}},
        {"i", SDLK_i, {105}, {73}, {9}, {0, 23}},
        {"j", SDLK_j, {106}, {74}, {10}, {0, 36}},
        {"k", SDLK_k, {107}, {75}, {11}, {0, 37}},
        {"l", SDLK_l, {108}, {76}, {12}, {0, 38}},
        {"m", SDLK_m, {109}, {77}, {13}, {0, 50}},
        {"n", SDLK_n, {110}, {78}, {14}, {0, 49}},
        {"o", SDLK_o, {111}, {79}, {15}, {0, 24}},
        {"p", SDLK_p, {112}, {80}, {16}, {0, 25}},
        {"q", SDLK_q, {113}, {81}, {17}, {0, 16}},
        {"r", SDLK_r, {114}, {82}, {18}, {0, 19}},
        {"s", SDLK_s, {115}, {83}, {19}, {0, 31}},
        {"t", SDLK_t, {116}, {84}, {20}, {0, 20}},
        {"u", SDLK_u, {117}, {85}, {21}, {0, 22}},
        {"v", SDLK_v, {118}, {86}, {22}, {0, 47}},
        {"w", SDLK_w, {119}, {87}, {23}, {0, 17}},
        {"x", SDLK_x, {120}, {88}, {24}, {0, 45}},
        {"y", SDLK_y, {121}, {89}, {25}, {0, 21}},
        {"z", SDLK_z, {122}, {90}, {26}, {0, 44}},
        {"1", SDLK_1, {49}, {33}, {}, {0, 120}},
        {"2", SDLK_2, {50}, {64}, {0, 3}, {0, 121}},
        {"3", SDLK_3, {51}, {35}, {}, {0, 122}},
        {"4", SDLK_4, {52}, {36}, {}, {0, 123}},
        {"5", SDLK_5, {53}, {37}, {}, {0, 124}},
        {"6", SDLK_6, {54}, {94}, {30}, {0, 125}},
        {"7", SDLK_7, {55}, {38}, {}, {0, 126}},
        {"8", SDLK_8, {56}, {42}, {}, {0, 127}},
        {"9", SDLK_9, {57}, {40}, {}, {0, 128}},
        {"0", SDLK_0, {48}, {41}, {}, {0, 129}},
        {"minus", SDLK_MINUS, {45}, {95}, {31}, {0, 130}},
        {"equals", SDLK_EQUALS, {61}, {43}, {}, {0, 131}},
        {"[", SDLK_LEFTBRACKET, {91}, {123}, {27}, {0, 26}},
        {"]", SDLK_RIGHTBRACKET, {93}, {125}, {29}, {0, 27}},
        {"backslash", SDLK_BACKSLASH, {92}, {124}, {28}, {0, 43}},
        {";", SDLK_SEMICOLON, {59}, {58}, {}, {0, 39}},
        {"quote", SDLK_QUOTE, {39}, {34}, {}, {0, 40}},
        {"backquote", SDLK_BACKQUOTE, {96}, {126}, {}, {0, 41}},
        {",", SDLK_COMMA, {44}, {60}, {}, {0, 51}},
        {".", SDLK_PERIOD, {46}, {62}, {}, {0, 52}},
        {"/", SDLK_SLASH, {47}, {63}, {}, {0, 53}},
        {"space", SDLK_SPACE, {32}, {32}, {32}, {32}},
        {"Enter", SDLK_RETURN, {13}, {13}, {10}, {0, 28}},
        {"keypad Enter", SDLK_KP_ENTER, {13}, {13}, {10}, {0, 166}},
        {"Backspace", SDLK_BACKSPACE, {8}, {8}, {127}, {0, 14}},
        {"Tab", SDLK_TAB, {9}, {0, 15}, {0, 148}, {0, 165}},
        {"Esc", SDLK_ESCAPE, {27}, {27}, {27}, {0, 1}},
        {"keypad /", SDLK_KP_DIVIDE, {47}, {47}, {0, 149}, {0, 164}},
        {"keypad *", SDLK_KP_MULTIPLY, {42}, {42}, {0, 150}, {0, 55}},
        {"keypad -", SDLK_KP_MINUS, {45}, {45}, {0, 142}, {0, 74}},
        {"keypad +", SDLK_KP_PLUS, {43}, {43}, {0, 144}, {0, 78}},
        {"F1", SDLK_F1, {0, 59}, {0, 84}, {0, 94}, {0, 104}},
        {"F2", SDLK_F2, {0, 60}, {0, 85}, {0, 95}, {0, 105}},
        {"F3", SDLK_F3, {0, 61}, {0, 86}, {0, 96}, {0, 106}},
        {"F4", SDLK_F4, {0, 62}, {0, 87}, {0, 97}, {0, 107}},
        {"F5", SDLK_F5, {0, 63}, {0, 88}, {0, 98}, {0, 108}},
        {"F6", SDLK_F6, {0, 64}, {0, 89}, {0, 99}, {0, 109}},
        {"F7", SDLK_F7, {0, 65}, {0, 90}, {0, 100}, {0, 110}},
        {"F8", SDLK_F8, {0, 66}, {0, 91}, {0, 101}, {0, 111}},
        {"F9", SDLK_F9, {0, 67}, {0, 92}, {0, 102}, {0, 112}},
        {"F10", SDLK_F10, {0, 68}, {0, 93}, {0, 103}, {0, 113}},
        {"F11", SDLK_F11, {0, 133}, {0, 135}, {0, 137}, {0, 139}},
        {"F12", SDLK_F12, {0, 134}, {0, 136}, {0, 138}, {0, 140}},
        {"Home", SDLK_HOME, {0, 71}, {0, 71}, {0, 119}, {0, 151}},
        {"Up", SDLK_UP, {0, 72}, {0, 72}, {0, 141}, {0, 152}},
        {"PgUp", SDLK_PAGEUP, {0, 73}, {0, 73}, {0, 132}, {0, 153}},
        {"Left", SDLK_LEFT, {0, 75}, {0, 75}, {0, 115}, {0, 155}},
        {"Right", SDLK_RIGHT, {0, 77}, {0, 77}, {0, 116}, {0, 157}},
        {"End", SDLK_END, {0, 79}, {0, 79}, {0, 117}, {0, 159}},
        {"Down", SDLK_DOWN, {0, 80}, {0, 80}, {0, 145}, {0, 160}},
        {"PgDn", SDLK_PAGEDOWN, {0, 81}, {0, 81}, {0, 118}, {0, 161}},
        {"Insert", SDLK_INSERT, {0, 82}, {0, 82}, {0, 146}, {0, 162}},
        {"Delete", SDLK_DELETE, {0, 83}, {0, 83}, {0, 147}, {0, 163}},
    };
    // Four separate calls for each row, each with a single modifier. A failure prints the row's
    // name, and the expression in the message tells which column was wrong.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(seq(doscodes(r.sym, 0)), r.plain);
        // Only left-hand modifiers are used from here on; the right Shift and right Ctrl have rows
        // in the first test.
        EXPECT_EQ(seq(doscodes(r.sym, KMOD_LSHIFT)), r.shift);
        EXPECT_EQ(seq(doscodes(r.sym, KMOD_LCTRL)), r.ctrl);
        EXPECT_EQ(seq(doscodes(r.sym, KMOD_LALT)), r.alt);
    }
}

// The window's keys through the one key policy: what the terminal and the page make of them.
TEST(DosKeys, KeysMeanWhatThePolicySays)
{
    // No expected result stands in these rows. The name is more than a trace label here: it is
    // passed on with the key's translation, and is all that tells expectpolicy which key was
    // meant, so keep its wording when changing a row.
    const struct {
        const char* what;
        SDL_Keycode sym;
        // Left and right modifiers are mixed on purpose across the rows, and Ctrl+Shift+F12 sets
        // two bits at once.
        uint16_t mod;
    } cases[] = {
        {"p", SDLK_p, 0},
        {"Shift+p", SDLK_p, KMOD_LSHIFT},
        {"Caps Lock p", SDLK_p, KMOD_CAPS},
        {"Esc", SDLK_ESCAPE, 0},
        {"Enter", SDLK_RETURN, 0},
        {"Backspace", SDLK_BACKSPACE, 0},
        {"Shift+Tab", SDLK_TAB, KMOD_LSHIFT},
        {"Up", SDLK_UP, 0},
        {"Ctrl+Up", SDLK_UP, KMOD_LCTRL},
        {"Alt+Up", SDLK_UP, KMOD_LALT},
        {"Down", SDLK_DOWN, 0},
        {"Shift+Right", SDLK_RIGHT, KMOD_RSHIFT},
        {"Ctrl+Delete", SDLK_DELETE, KMOD_RCTRL},
        {"Shift+F1", SDLK_F1, KMOD_LSHIFT},
        {"F11", SDLK_F11, 0},
        {"F12", SDLK_F12, 0},
        {"Ctrl+F11", SDLK_F11, KMOD_LCTRL},
        {"Shift+F12", SDLK_F12, KMOD_LSHIFT},
        {"Alt+F11", SDLK_F11, KMOD_LALT},
        {"Shift+F11", SDLK_F11, KMOD_RSHIFT},
        {"Alt+F12", SDLK_F12, KMOD_RALT},
        {"Ctrl+Shift+F12", SDLK_F12, KMOD_LCTRL | KMOD_LSHIFT},
        {"Ctrl+a", SDLK_a, KMOD_LCTRL},
        {"Ctrl+c", SDLK_c, KMOD_LCTRL},
        {"Ctrl+Shift+c", SDLK_c, KMOD_LCTRL | KMOD_LSHIFT},
        {"Ctrl+2", SDLK_2, KMOD_LCTRL},
        {"Alt+x", SDLK_x, KMOD_LALT},
        {"a lone Shift", SDLK_LSHIFT, KMOD_LSHIFT},
    };
    // This goes through sdlkey, not doscodes, so the rows test the result for a whole key press.
    // The symbol and modifiers themselves are not handed to expectpolicy.
    for (const auto& c : cases)
        expectpolicy(c.what, sdlkey(c.sym, c.mod));
}
