// Keys from a terminal, as DOS delivered them.
//
// A terminal sends a cursor or function key as an escape sequence (xterm and
// VT220 styles: ESC [ A, ESC O A, ESC [ 1 ; 5 A, ESC [ 2 ~, ESC O P ...); DOS
// gave such keys as 0 followed by the PC scan code (Up 0, 72). The decoder is fed
// the terminal's bytes one at a time and hands back the codes they make. An Esc
// byte may start a sequence or be the Esc key itself; only time tells, so the
// caller flushes the decoder when no further byte came soon enough.
//
// Modifier parameters are read and set aside: Ctrl+Up is Up. Backspace (127) is
// 8, as DOS gave it; every other byte is its own code.
#pragma once

struct keydecoder {
    unsigned char seq[16];  // an unfinished escape sequence, Esc first
    int len = 0;
    bool overlong = false;  // more parameter bytes came than seq holds
};

// The most codes one call can hand back.
constexpr int keyout = 20;

// Feeds one byte; writes the codes now complete to out and returns their number.
int keyfeed(keydecoder& d, unsigned char b, unsigned char* out);
// No more bytes came in time: what was begun counts as typed (a lone Esc is 27).
int keyflush(keydecoder& d, unsigned char* out);
inline bool keypending(const keydecoder& d)
{
    return d.len > 0;
}
