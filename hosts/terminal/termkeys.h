// Keys from a terminal, as the keys of a US PC keyboard (doskeys.h).
//
// A terminal sends a cursor or function key as an escape sequence (xterm and
// VT220 styles: ESC [ A, ESC O A, ESC [ 1 ; 5 A, ESC [ 2 ~, ESC O P ...), and every
// other key as the character it types. The decoder is fed the terminal's bytes one
// at a time and hands back the key presses they make, with the modifiers xterm
// writes in a sequence's second parameter (ESC [ 1 ; 5 A is Ctrl+Up), so that the
// same key policy (eventsof) gives what the window gives: Ctrl+Up is 0 141. An Esc
// byte may start a sequence or be the Esc key itself; only time tells, so the
// caller flushes the decoder when no further byte came soon enough.
//
// A character is the key that types it: "A" is Shift+a, Ctrl-A (1) is Ctrl+a,
// Backspace (127 or 8) is Backspace, NUL is Ctrl+2 (0 3, as DOS gave it). Bytes of
// characters no US key types (128 and up) are no key.
#pragma once
#include "../../src/run/doskeys.h"

struct keydecoder {
    unsigned char seq[16];  // an unfinished escape sequence, Esc first
    int len = 0;
    bool overlong = false;  // more parameter bytes came than seq holds
};

// The most key presses one call can hand back.
constexpr int keyout = 20;

// Feeds one byte; writes the key presses now complete to out and returns their number.
int keyfeed(keydecoder& d, unsigned char b, keypress* out);
// No more bytes came in time: what was begun counts as typed (a lone Esc is Esc).
int keyflush(keydecoder& d, keypress* out);
inline bool keypending(const keydecoder& d)
{
    return d.len > 0;
}
