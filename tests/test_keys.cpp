/*
 * Feeds terminal byte strings to a keydecoder and checks the keys that come out, as DOS codes or
 * through the key policy. The decoder carries state from call to call: keyfeed takes one byte,
 * writes the keys it completes to the caller's array and returns how many, and keyflush gives out
 * what is still held once the bytes stop. So a case needs a fresh decoder, its bytes in order and
 * the flush last.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keypolicy.h"
#include "termkeys.h"

namespace {

// The DOS codes of key presses.
void append(std::vector<int>& codes, const keypress* k, int n)
{
    // One key can add two codes: Up gives 0 and then 72, so the lists compared count codes, not
    // keys.
    for (int i = 0; i < n; i++) {
        doskey d = doscodes(k[i]);
        codes.insert(codes.end(), d.code, d.code + d.n);
    }
}

// Feeds bytes one at a time, then flushes as a pause in typing would; the codes
// of the keys they made.
std::vector<int> decodeall(const std::string& bytes, bool pause = true)
{
    keydecoder d;
    std::vector<int> codes;
    keypress out[keyout];
    // The cast keeps bytes from 128 up from going negative where char is signed.
    for (char c : bytes)
        append(codes, out, keyfeed(d, static_cast<unsigned char>(c), out));
    // A lone Esc comes out only here; without the flush, a code in the list shows that its
    // sequence ended by itself.
    if (pause)
        append(codes, out, keyflush(d, out));
    return codes;
}

struct keycase {
    const char* what;
    std::string bytes;
    std::vector<int> codes;
};

// A complete sequence that names no key gives nothing, but one cut short or broken comes out as
// the keys of its own bytes: Esc [ 1 and then Enter gives 27, 91, 49, 13.
const keycase keycases[] = {
    {"printable keys pass", "pP a", {112, 80, 32, 97}},
    {"Enter, Tab, Ctrl+A, Ctrl+C", "\r\t\x01\x03", {13, 9, 1, 3}},
    {"Backspace as DOS gave it", "\x7f\x08", {8, 8}},
    {"a lone Esc", "\x1b", {27}},
    {"two lone Escs", "\x1b\x1b", {27, 27}},
    {"Esc then a letter", "\x1bx", {27, 120}},
    {"cursor keys, CSI", "\x1b[A\x1b[B\x1b[C\x1b[D", {0, 72, 0, 80, 0, 77, 0, 75}},
    {"cursor keys, SS3", "\x1bOA\x1bOB\x1bOC\x1bOD", {0, 72, 0, 80, 0, 77, 0, 75}},
    {"Home and End, CSI and SS3", "\x1b[H\x1b[F\x1bOH\x1bOF", {0, 71, 0, 79, 0, 71, 0, 79}},
    {"Ctrl+Up, Shift+Right: modifiers as in the window", "\x1b[1;5A\x1b[1;2C", {0, 141, 0, 77}},
    {"editing keys, VT220", "\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~",
     {0, 71, 0, 82, 0, 83, 0, 79, 0, 73, 0, 81}},
    {"Home and End, rxvt", "\x1b[7~\x1b[8~", {0, 71, 0, 79}},
    {"Ctrl+Delete", "\x1b[3;5~", {0, 147}},
    {"F1..F4, SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {0, 59, 0, 60, 0, 61, 0, 62}},
    {"Shift+F1, CSI with a modifier", "\x1b[1;2P", {0, 84}},
    {"F1..F5, VT220", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", {0, 59, 0, 60, 0, 61, 0, 62, 0, 63}},
    {"F6..F10", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", {0, 64, 0, 65, 0, 66, 0, 67, 0, 68}},
    {"F11, F12", "\x1b[23~\x1b[24~", {0, 133, 0, 134}},
    {"F1 and F5, Linux console", "\x1b[[A\x1b[[E", {0, 59, 0, 63}},
    {"Shift+Tab", "\x1b[Z", {0, 15}},
    {"keys around a sequence", "a\x1b[Bb", {97, 0, 80, 98}},
    {"unknown sequences vanish", "\x1b[99~\x1b[200~\x1b[?1;2c\x1b[E", {}},
    {"an overlong sequence vanishes whole", "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1A", {}},
    {"a sequence cut short by a pause", "\x1b[", {27, 91}},
    {"a sequence broken by a control byte", "\x1b[1\r", {27, 91, 49, 13}},
    {"Esc inside a sequence starts anew", "\x1b[\x1b[A", {27, 91, 0, 72}},
};

TEST(keydecoder, decodesbytesasdosgavethem)
{
    for (const keycase& c : keycases)
        EXPECT_EQ(decodeall(c.bytes), c.codes) << c.what;
}

TEST(keydecoder, holdsanescuntilthepause)
{
    keydecoder d;
    keypress out[keyout];
    // No key yet, since this byte may begin a sequence.
    EXPECT_EQ(keyfeed(d, 27, out), 0);
    EXPECT_TRUE(keypending(d));
    EXPECT_EQ(keyflush(d, out), 1);
    EXPECT_EQ(out[0], keypress{pckey::escape});
    EXPECT_FALSE(keypending(d));
    // The first flush emptied the decoder, so the same Esc must not come out twice.
    EXPECT_EQ(keyflush(d, out), 0);
}

// Each character a terminal types is the key that types it, and so its own code;
// NUL is Ctrl+2, as DOS gave it, and no US key types a byte from 128 up.
TEST(keydecoder, eachcharacterisitsowncode)
{
    // Byte 127 is the one exception, giving 8 as byte 8 does; 27 passes because decodeall flushes.
    for (int b = 1; b < 128; b++)
        EXPECT_EQ(decodeall(std::string(1, static_cast<char>(b))), (std::vector<int>{b == 127 ? 8 : b})) << b;
    // Built by count, since a plain literal would end at the NUL and feed no bytes.
    EXPECT_EQ(decodeall(std::string(1, '\0')), (std::vector<int>{0, 3}));
    for (int b = 128; b < 256; b++)
        EXPECT_EQ(decodeall(std::string(1, static_cast<char>(b))), std::vector<int>{}) << b;
}

// The terminal's keys through the one key policy: what the window makes of them.
TEST(keydecoder, keysmeanwhatthepolicysays)
{
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"p", "p"}, {"Shift+p", "P"}, {"Esc", "\x1b"}, {"Enter", "\r"}, {"Backspace", "\x7f"}, {"Backspace", "\b"},
        {"Shift+Tab", "\x1b[Z"}, {"Up", "\x1b[A"}, {"Up", "\x1bOA"}, {"Ctrl+Up", "\x1b[1;5A"},
        {"Alt+Up", "\x1b[1;3A"}, {"Down", "\x1b[B"}, {"Shift+Right", "\x1b[1;2C"}, {"Ctrl+Delete", "\x1b[3;5~"},
        {"Shift+F1", "\x1b[1;2P"}, {"F11", "\x1b[23~"}, {"F12", "\x1b[24~"}, {"Ctrl+F11", "\x1b[23;5~"},
        {"Shift+F12", "\x1b[24;2~"}, {"Alt+F11", "\x1b[23;3~"}, {"Ctrl+a", "\x01"}, {"Ctrl+c", "\x03"},
        {"Ctrl+2", std::string(1, '\0')}, {"Shift+F11", "\x1b[23;2~"}, {"Alt+F12", "\x1b[24;3~"},
        {"Ctrl+Shift+F12", "\x1b[24;6~"},
    };
    for (const auto& c : cases) {
        keydecoder d;
        // Keys gather here across calls, with room for keyout from the last byte and keyout more
        // from the flush.
        keypress k[2 * keyout];
        int n = 0;
        for (char b : c.bytes)
            n += keyfeed(d, static_cast<unsigned char>(b), k + n);
        n += keyflush(d, k + n);
        // Stops the test on a wrong count, as with n at 0 there would be no decoded key in k[0] to
        // check.
        ASSERT_EQ(n, 1) << c.what;
        expectpolicy(c.what, k[0]);
    }
}

TEST(keydecoder, afinishedsequenceneedsnopause)
{
    // With no flush, the final byte itself must release the key.
    EXPECT_EQ(decodeall("\x1b[B", false), (std::vector<int>{0, 80}));
    EXPECT_EQ(decodeall("\x1bOP", false), (std::vector<int>{0, 59}));
}

}  // namespace
