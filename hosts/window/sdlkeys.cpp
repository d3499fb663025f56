#include "sdlkeys.h"

namespace {

// One table entry's result: a character code, ex(scan) for 0 then a scan code, or no.
constexpr int16_t no = -1;
constexpr int16_t ex(int scan)
{
    return static_cast<int16_t>(256 + scan);
}

// What a key gives alone, with Shift, with Ctrl and with Alt (Alt wins over Ctrl,
// Ctrl over Shift), as the PC keyboard BIOS reported them.
struct keyrow {
    SDL_Keycode sym;
    int16_t plain, shift, ctrl, alt;
};

constexpr keyrow keyrows[] = {
    // Keys without a character code.
    {SDLK_F1, ex(59), ex(84), ex(94), ex(104)},
    {SDLK_F2, ex(60), ex(85), ex(95), ex(105)},
    {SDLK_F3, ex(61), ex(86), ex(96), ex(106)},
    {SDLK_F4, ex(62), ex(87), ex(97), ex(107)},
    {SDLK_F5, ex(63), ex(88), ex(98), ex(108)},
    {SDLK_F6, ex(64), ex(89), ex(99), ex(109)},
    {SDLK_F7, ex(65), ex(90), ex(100), ex(110)},
    {SDLK_F8, ex(66), ex(91), ex(101), ex(111)},
    {SDLK_F9, ex(67), ex(92), ex(102), ex(112)},
    {SDLK_F10, ex(68), ex(93), ex(103), ex(113)},
    {SDLK_F11, ex(133), ex(135), ex(137), ex(139)},
    {SDLK_F12, ex(134), ex(136), ex(138), ex(140)},
    {SDLK_HOME, ex(71), ex(71), ex(119), ex(151)},
    {SDLK_UP, ex(72), ex(72), ex(141), ex(152)},
    {SDLK_PAGEUP, ex(73), ex(73), ex(132), ex(153)},
    {SDLK_LEFT, ex(75), ex(75), ex(115), ex(155)},
    {SDLK_RIGHT, ex(77), ex(77), ex(116), ex(157)},
    {SDLK_END, ex(79), ex(79), ex(117), ex(159)},
    {SDLK_DOWN, ex(80), ex(80), ex(145), ex(160)},
    {SDLK_PAGEDOWN, ex(81), ex(81), ex(118), ex(161)},
    {SDLK_INSERT, ex(82), ex(82), ex(146), ex(162)},
    {SDLK_DELETE, ex(83), ex(83), ex(147), ex(163)},
    // Control keys.
    {SDLK_RETURN, 13, 13, 10, ex(28)},
    {SDLK_KP_ENTER, 13, 13, 10, ex(166)},
    {SDLK_BACKSPACE, 8, 8, 127, ex(14)},
    {SDLK_TAB, 9, ex(15), ex(148), ex(165)},
    {SDLK_ESCAPE, 27, 27, 27, ex(1)},
    {SDLK_SPACE, 32, 32, 32, 32},
    // The keypad's operators.
    {SDLK_KP_DIVIDE, '/', '/', ex(149), ex(164)},
    {SDLK_KP_MULTIPLY, '*', '*', ex(150), ex(55)},
    {SDLK_KP_MINUS, '-', '-', ex(142), ex(74)},
    {SDLK_KP_PLUS, '+', '+', ex(144), ex(78)},
    // The main block's digits and punctuation, shifted as on a US keyboard.
    {'1', '1', '!', no, ex(120)},
    {'2', '2', '@', ex(3), ex(121)},  // Ctrl+2 is the NUL character: 0, 3
    {'3', '3', '#', no, ex(122)},
    {'4', '4', '$', no, ex(123)},
    {'5', '5', '%', no, ex(124)},
    {'6', '6', '^', 30, ex(125)},
    {'7', '7', '&', no, ex(126)},
    {'8', '8', '*', no, ex(127)},
    {'9', '9', '(', no, ex(128)},
    {'0', '0', ')', no, ex(129)},
    {'-', '-', '_', 31, ex(130)},
    {'=', '=', '+', no, ex(131)},
    {'[', '[', '{', 27, ex(26)},
    {']', ']', '}', 29, ex(27)},
    {'\\', '\\', '|', 28, ex(43)},
    {';', ';', ':', no, ex(39)},
    {'\'', '\'', '"', no, ex(40)},
    {'`', '`', '~', no, ex(41)},
    {',', ',', '<', no, ex(51)},
    {'.', '.', '>', no, ex(52)},
    {'/', '/', '?', no, ex(53)},
};

// The keypad's digit keys: a digit under Num Lock (Shift inverts it), else the
// cursor key printed on them.
struct padrow {
    SDL_Keycode sym;
    char digit;
    SDL_Keycode cursor;
};

constexpr padrow padrows[] = {
    {SDLK_KP_0, '0', SDLK_INSERT}, {SDLK_KP_1, '1', SDLK_END},    {SDLK_KP_2, '2', SDLK_DOWN},
    {SDLK_KP_3, '3', SDLK_PAGEDOWN}, {SDLK_KP_4, '4', SDLK_LEFT},  {SDLK_KP_5, '5', SDLK_UNKNOWN},
    {SDLK_KP_6, '6', SDLK_RIGHT},  {SDLK_KP_7, '7', SDLK_HOME},   {SDLK_KP_8, '8', SDLK_UP},
    {SDLK_KP_9, '9', SDLK_PAGEUP}, {SDLK_KP_PERIOD, '.', SDLK_DELETE},
};

// The scan codes of the letter keys, a to z, which Alt+letter delivers.
constexpr uint8_t letterscan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

doskey codes(int v)
{
    doskey k;
    if (v < 0)
        return k;
    if (v < 256) {
        k.n = 1;
        k.code[0] = static_cast<uint8_t>(v);
    } else {
        k.n = 2;
        k.code[1] = static_cast<uint8_t>(v - 256);
    }
    return k;
}

}  // namespace

doskey doscodes(SDL_Keycode sym, uint16_t mod)
{
    bool shift = mod & KMOD_SHIFT;
    const bool ctrl = mod & KMOD_CTRL, alt = mod & KMOD_ALT;

    for (const padrow& p : padrows) {
        if (p.sym != sym)
            continue;
        if (((mod & KMOD_NUM) != 0) != shift && !ctrl && !alt)
            return codes(p.digit);
        sym = p.cursor;
        shift = false;
        break;
    }

    if (sym >= 'a' && sym <= 'z') {
        if (alt)
            return codes(ex(letterscan[sym - 'a']));
        if (ctrl)
            return codes(sym - 'a' + 1);
        bool upper = shift != ((mod & KMOD_CAPS) != 0);
        return codes(upper ? sym - 'a' + 'A' : sym);
    }

    for (const keyrow& r : keyrows)
        if (r.sym == sym)
            return codes(alt ? r.alt : ctrl ? r.ctrl : shift ? r.shift : r.plain);
    return {};
}
