#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "termkeys.h"

namespace {

// Feeds bytes one at a time, then flushes as a pause in typing would.
std::vector<int> decodeall(const std::string& bytes, bool pause = true)
{
    keydecoder d;
    std::vector<int> codes;
    unsigned char out[keyout];
    for (char c : bytes) {
        int n = keyfeed(d, static_cast<unsigned char>(c), out);
        codes.insert(codes.end(), out, out + n);
    }
    if (pause) {
        int n = keyflush(d, out);
        codes.insert(codes.end(), out, out + n);
    }
    return codes;
}

struct keycase {
    const char* what;
    std::string bytes;
    std::vector<int> codes;
};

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
    {"Ctrl+Up, Shift+Right: modifiers set aside", "\x1b[1;5A\x1b[1;2C", {0, 72, 0, 77}},
    {"editing keys, VT220", "\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~",
     {0, 71, 0, 82, 0, 83, 0, 79, 0, 73, 0, 81}},
    {"Home and End, rxvt", "\x1b[7~\x1b[8~", {0, 71, 0, 79}},
    {"Ctrl+Delete", "\x1b[3;5~", {0, 83}},
    {"F1..F4, SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {0, 59, 0, 60, 0, 61, 0, 62}},
    {"Shift+F1, CSI with a modifier", "\x1b[1;2P", {0, 59}},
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
    unsigned char out[keyout];
    EXPECT_EQ(keyfeed(d, 27, out), 0);
    EXPECT_TRUE(keypending(d));
    EXPECT_EQ(keyflush(d, out), 1);
    EXPECT_EQ(out[0], 27);
    EXPECT_FALSE(keypending(d));
    EXPECT_EQ(keyflush(d, out), 0);
}

TEST(keydecoder, afinishedsequenceneedsnopause)
{
    EXPECT_EQ(decodeall("\x1b[B", false), (std::vector<int>{0, 80}));
    EXPECT_EQ(decodeall("\x1bOP", false), (std::vector<int>{0, 59}));
}

}  // namespace
