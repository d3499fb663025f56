#include "termkeys.h"

#include <cstring>

namespace {

using enum pckey;

constexpr unsigned char esc = 27;

// The keys by final byte of a CSI or SS3 sequence; none for none.
pckey byfinal(unsigned char f)
{
    switch (f) {
    case 'A': return up;
    case 'B': return down;
    case 'C': return right;
    case 'D': return left;
    case 'H': return home;
    case 'F': return end;
    case 'P': return f1;
    case 'Q': return f2;
    case 'R': return f3;
    case 'S': return f4;
    case 'Z': return tab;  // Shift+Tab
    default: return none;
    }
}

// The keys by the number of an ESC [ n ~ sequence; none for none.
constexpr pckey bytilde[25] = {
    none,
    home, insert, del, end, pageup, pagedown,  // 1..6
    home, end,                                 // 7, 8: in the rxvt style
    none, none,
    f1, f2, f3, f4, f5,                        // 11..15
    none,
    f6, f7, f8, f9, f10,                       // 17..21
    none,
    f11, f12,                                  // 23, 24
};

// xterm's modifier parameter: 1 plus the bits Shift 1, Alt 2, Ctrl 4 (Meta 8 is
// no PC key, and is set aside).
uint8_t modsof(int m)
{
    if (m < 2)
        return 0;
    int b = m - 1;
    return static_cast<uint8_t>((b & 1 ? modshift : 0) | (b & 2 ? modalt : 0) | (b & 4 ? modctrl : 0));
}

// The shifted characters of the main block, and the keys that type them.
constexpr char shifted[] = "!@#$%^&*()_+{}|:\"~<>?";
constexpr char unshifted[] = "1234567890-=[]\\;'`,./";

keypress bytekey(unsigned char b)
{
    switch (b) {
    case 0: return {pckey('2'), modctrl};
    case 8:
    case 127: return {backspace};
    case '\t': return {tab};
    case '\r': return {enter};
    case esc: return {escape};
    case 28: return {pckey('\\'), modctrl};
    case 29: return {pckey(']'), modctrl};
    case 30: return {pckey('6'), modctrl};
    case 31: return {pckey('-'), modctrl};
    default: break;
    }
    if (b >= 1 && b <= 26)
        return {pckey('a' + b - 1), modctrl};
    if (b >= 'A' && b <= 'Z')
        return {pckey(b - 'A' + 'a'), modshift};
    if (b > ' ' && b <= '~') {
        if (const char* p = std::strchr(shifted, b))
            return {pckey(unshifted[p - shifted]), modshift};
        return {pckey(b)};
    }
    if (b == ' ')
        return {pckey(' ')};
    return {};
}

// Writes the key byte b is, if any, to out; returns how many (0 or 1).
int put(unsigned char b, keypress* out)
{
    keypress k = bytekey(b);
    if (k.key == none)
        return 0;
    out[0] = k;
    return 1;
}

// The key of the complete sequence in d ending in final; key none for none.
keypress decode(const keydecoder& d, unsigned char final)
{
    if (d.overlong)
        return {};
    // The Linux console's F1..F5: ESC [ [ A .. ESC [ [ E.
    if (d.len == 3 && d.seq[2] == '[')
        return {final >= 'A' && final <= 'E' ? pckey(int(f1) + (final - 'A')) : none};
    int n = 0, m = 0, at = 0;  // the first two parameters
    for (int i = 2; i < d.len; i++) {
        unsigned char c = d.seq[i];
        if (c == ';')
            at++;
        else if (c >= '0' && c <= '9') {
            int& p = at == 0 ? n : m;
            if (at < 2 && p < 1000)
                p = p * 10 + (c - '0');
        } else
            return {};  // private or intermediate bytes: a report, not a key
    }
    uint8_t mods = modsof(m);
    if (final == '~')
        return {d.seq[1] == '[' && n < 25 ? bytilde[n] : none, mods};
    if (final == 'Z')
        mods |= modshift;
    return {byfinal(final), mods};
}

}  // namespace

int keyflush(keydecoder& d, keypress* out)
{
    int k = 0;
    for (int i = 0; i < d.len; i++)
        k += put(d.seq[i], out + k);
    d.len = 0;
    d.overlong = false;
    return k;
}

int keyfeed(keydecoder& d, unsigned char b, keypress* out)
{
    if (d.len == 0) {
        if (b == esc) {
            d.seq[d.len++] = b;
            return 0;
        }
        return put(b, out);
    }
    if (d.len == 1) {
        if (b == '[' || b == 'O') {
            d.seq[d.len++] = b;
            return 0;
        }
        // Esc, then a key that starts no sequence: both are keys.
        int k = keyflush(d, out);
        return k + keyfeed(d, b, out + k);
    }
    if (d.len == 2 && d.seq[1] == '[' && b == '[') {
        d.seq[d.len++] = b;
        return 0;
    }
    if (b >= 0x20 && b <= 0x3f && !(d.len == 3 && d.seq[2] == '[')) {
        if (d.len < static_cast<int>(sizeof d.seq))
            d.seq[d.len++] = b;
        else
            d.overlong = true;
        return 0;
    }
    if (b >= 0x40 && b <= 0x7e) {
        keypress k = decode(d, b);
        d.len = 0;
        d.overlong = false;
        if (k.key == none)
            return 0;  // a sequence no PC key matches
        out[0] = k;
        return 1;
    }
    // A control byte broke the sequence off: what came counts as typed.
    int k = keyflush(d, out);
    return k + keyfeed(d, b, out + k);
}
