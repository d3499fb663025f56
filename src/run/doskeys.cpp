#include "doskeys.h"

namespace {

using enum pckey;

// One table entry's result: a character code, ex(scan) for 0 then a scan code, or no.
constexpr int16_t no = -1;
constexpr int16_t ex(int scan)
{
    return static_cast<int16_t>(256 + scan);
}

// What a key gives alone, with Shift, with Ctrl and with Alt (Alt wins over Ctrl,
// Ctrl over Shift), as the PC keyboard BIOS reported them.
struct keyrow {
    pckey key;
    int16_t plain, shift, ctrl, alt;
};

constexpr keyrow keyrows[] = {
    // Keys without a character code.
    {f1, ex(59), ex(84), ex(94), ex(104)},
    {f2, ex(60), ex(85), ex(95), ex(105)},
    {f3, ex(61), ex(86), ex(96), ex(106)},
    {f4, ex(62), ex(87), ex(97), ex(107)},
    {f5, ex(63), ex(88), ex(98), ex(108)},
    {f6, ex(64), ex(89), ex(99), ex(109)},
    {f7, ex(65), ex(90), ex(100), ex(110)},
    {f8, ex(66), ex(91), ex(101), ex(111)},
    {f9, ex(67), ex(92), ex(102), ex(112)},
    {f10, ex(68), ex(93), ex(103), ex(113)},
    {f11, ex(133), ex(135), ex(137), ex(139)},
    {f12, ex(134), ex(136), ex(138), ex(140)},
    {home, ex(71), ex(71), ex(119), ex(151)},
    {up, ex(72), ex(72), ex(141), ex(152)},
    {pageup, ex(73), ex(73), ex(132), ex(153)},
    {left, ex(75), ex(75), ex(115), ex(155)},
    {right, ex(77), ex(77), ex(116), ex(157)},
    {end, ex(79), ex(79), ex(117), ex(159)},
    {down, ex(80), ex(80), ex(145), ex(160)},
    {pagedown, ex(81), ex(81), ex(118), ex(161)},
    {insert, ex(82), ex(82), ex(146), ex(162)},
    {del, ex(83), ex(83), ex(147), ex(163)},
    // Control keys.
    {enter, 13, 13, 10, ex(28)},
    {padenter, 13, 13, 10, ex(166)},
    {backspace, 8, 8, 127, ex(14)},
    {tab, 9, ex(15), ex(148), ex(165)},
    {escape, 27, 27, 27, ex(1)},
    {pckey(' '), 32, 32, 32, 32},
    // The keypad's operators.
    {paddivide, '/', '/', ex(149), ex(164)},
    {padmultiply, '*', '*', ex(150), ex(55)},
    {padminus, '-', '-', ex(142), ex(74)},
    {padplus, '+', '+', ex(144), ex(78)},
    // The main block's digits and punctuation, shifted as on a US keyboard.
    {pckey('1'), '1', '!', no, ex(120)},
    {pckey('2'), '2', '@', ex(3), ex(121)},  // Ctrl+2 is the NUL character: 0, 3
    {pckey('3'), '3', '#', no, ex(122)},
    {pckey('4'), '4', '$', no, ex(123)},
    {pckey('5'), '5', '%', no, ex(124)},
    {pckey('6'), '6', '^', 30, ex(125)},
    {pckey('7'), '7', '&', no, ex(126)},
    {pckey('8'), '8', '*', no, ex(127)},
    {pckey('9'), '9', '(', no, ex(128)},
    {pckey('0'), '0', ')', no, ex(129)},
    {pckey('-'), '-', '_', 31, ex(130)},
    {pckey('='), '=', '+', no, ex(131)},
    {pckey('['), '[', '{', 27, ex(26)},
    {pckey(']'), ']', '}', 29, ex(27)},
    {pckey('\\'), '\\', '|', 28, ex(43)},
    {pckey(';'), ';', ':', no, ex(39)},
    {pckey('\''), '\'', '"', no, ex(40)},
    {pckey('`'), '`', '~', no, ex(41)},
    {pckey(','), ',', '<', no, ex(51)},
    {pckey('.'), '.', '>', no, ex(52)},
    {pckey('/'), '/', '?', no, ex(53)},
};

// The keypad's digit keys: a digit under Num Lock (Shift inverts it), else the
// cursor key printed on them.
struct padrow {
    pckey key;
    char digit;
    pckey cursor;
};

constexpr padrow padrows[] = {
    {pad0, '0', insert}, {pad1, '1', end},      {pad2, '2', down},  {pad3, '3', pagedown},
    {pad4, '4', left},   {pad5, '5', none},     {pad6, '6', right}, {pad7, '7', home},
    {pad8, '8', up},     {pad9, '9', pageup},   {padperiod, '.', del},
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

doskey doscodes(pckey k, unsigned mods)
{
    pckey key = k;
    bool shift = mods & modshift;
    const bool ctrl = mods & modctrl, alt = mods & modalt;

    for (const padrow& p : padrows) {
        if (p.key != key)
            continue;
        if (((mods & modnum) != 0) != shift && !ctrl && !alt)
            return codes(p.digit);
        key = p.cursor;
        shift = false;
        break;
    }

    const int c = static_cast<int>(key);
    if (c >= 'a' && c <= 'z') {
        if (alt)
            return codes(ex(letterscan[c - 'a']));
        if (ctrl)
            return codes(c - 'a' + 1);
        bool upper = shift != ((mods & modcaps) != 0);
        return codes(upper ? c - 'a' + 'A' : c);
    }

    if (key == none)
        return {};
    for (const keyrow& r : keyrows)
        if (r.key == key)
            return codes(alt ? r.alt : ctrl ? r.ctrl : shift ? r.shift : r.plain);
    return {};
}

keyevents eventsof(keypress k)
{
    keyevents out;
    if (k.key == f11 || k.key == f12) {
        const bool eleven = k.key == f11;
        const unsigned mods = k.mods & (modshift | modctrl | modalt);
        event::kind kind = eleven ? event::slower : event::faster;
        if (mods == modshift)
            kind = eleven ? event::back : event::restart;
        else if (mods == modalt)
            kind = eleven ? event::go : event::save;
        else if (mods == (modctrl | modshift))
            kind = eleven ? event::whole : event::picture;
        out.ev[out.n++] = {kind, 0};
        return out;
    }
    doskey d = doscodes(k);
    if (d.n == 1 && d.code[0] == 3) {
        out.ev[out.n++] = {event::brk, 3};
        return out;
    }
    for (int i = 0; i < d.n; i++)
        out.ev[out.n++] = {event::key, d.code[i]};
    return out;
}
