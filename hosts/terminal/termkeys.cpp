#include "termkeys.h"

namespace {

constexpr unsigned char esc = 27;

// Scan codes by final byte of a CSI or SS3 sequence; 0 for none.
unsigned char byfinal(unsigned char f)
{
    switch (f) {
    case 'A': return 72;  // Up
    case 'B': return 80;  // Down
    case 'C': return 77;  // Right
    case 'D': return 75;  // Left
    case 'H': return 71;  // Home
    case 'F': return 79;  // End
    case 'P': return 59;  // F1..F4
    case 'Q': return 60;
    case 'R': return 61;
    case 'S': return 62;
    case 'Z': return 15;  // Shift+Tab
    default: return 0;
    }
}

// Scan codes by the number of an ESC [ n ~ sequence; 0 for none.
constexpr unsigned char bytilde[25] = {
    0,
    71, 82, 83, 79, 73, 81,  // 1..6: Home, Insert, Delete, End, PgUp, PgDn
    71, 79,                  // 7, 8: Home, End in the rxvt style
    0, 0,
    59, 60, 61, 62, 63,      // 11..15: F1..F5
    0,
    64, 65, 66, 67, 68,      // 17..21: F6..F10
    0,
    133, 134,                // 23, 24: F11, F12
};

unsigned char plain(unsigned char b)
{
    return b == 127 ? 8 : b;
}

// The scan code of the complete sequence in d ending in final, or 0.
unsigned char decode(const keydecoder& d, unsigned char final)
{
    if (d.overlong)
        return 0;
    // The Linux console's F1..F5: ESC [ [ A .. ESC [ [ E.
    if (d.len == 3 && d.seq[2] == '[')
        return final >= 'A' && final <= 'E' ? 59 + (final - 'A') : 0;
    int n = 0;
    bool first = true;
    for (int i = 2; i < d.len; i++) {
        unsigned char c = d.seq[i];
        if (c == ';')
            first = false;
        else if (c >= '0' && c <= '9') {
            if (first && n < 1000)
                n = n * 10 + (c - '0');
        } else
            return 0;  // private or intermediate bytes: a report, not a key
    }
    if (final == '~')
        return d.seq[1] == '[' && n < 25 ? bytilde[n] : 0;
    return byfinal(final);
}

}  // namespace

int keyflush(keydecoder& d, unsigned char* out)
{
    int k = 0;
    for (int i = 0; i < d.len; i++)
        out[k++] = i == 0 ? d.seq[0] : plain(d.seq[i]);
    d.len = 0;
    d.overlong = false;
    return k;
}

int keyfeed(keydecoder& d, unsigned char b, unsigned char* out)
{
    if (d.len == 0) {
        if (b == esc) {
            d.seq[d.len++] = b;
            return 0;
        }
        out[0] = plain(b);
        return 1;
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
        unsigned char code = decode(d, b);
        d.len = 0;
        d.overlong = false;
        if (!code)
            return 0;  // a sequence no DOS key matches
        out[0] = 0;
        out[1] = code;
        return 2;
    }
    // A control byte broke the sequence off: what came counts as typed.
    int k = keyflush(d, out);
    return k + keyfeed(d, b, out + k);
}
