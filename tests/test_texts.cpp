/*
 * Checks how words from outside are made fit to print, comparing whole returned strings byte for
 * byte. Escaping is the common ground: it is tried alone first, then after a long word has been
 * cut, then on words filled into a message.
 */
#include <gtest/gtest.h>

#include "core/texts.h"

// What may reach a terminal from a file, a name or an argument: printable ASCII and
// well-formed printable UTF-8 as they are, every byte that could drive a terminal
// or is not UTF-8 as \xNN.
TEST(Texts, EscapeWordLetsOnlyPrintableTextThrough)
{
    // Literals are split after a hex escape, as in "\x7f" "b", because the escape would otherwise
    // take the b as another digit. The NUL case passes a length, since a plain literal would end
    // at the zero byte.
    struct {
        const char* what;
        std::string in, out;
    } cases[] = {
        {"plain", "langton.tm", "langton.tm"},
        {"C0 controls and DEL", "a\x1b[2J\x07\x7f" "b", "a\\x1b[2J\\x07\\x7fb"},
        {"NUL", std::string("a\0b", 3), "a\\x00b"},
        {"8-bit CSI and other C1 bytes", "\x9b" "41m\x85", "\\x9b41m\\x85"},
        {"C1 controls in UTF-8", "\xc2\x9b" "33m\xc2\x80", "\\xc2\\x9b33m\\xc2\\x80"},
        {"printable UTF-8 of each length", "ameise-\xc3\xa4 \xe2\x82\xac \xf0\x9f\x90\x9c",
         "ameise-\xc3\xa4 \xe2\x82\xac \xf0\x9f\x90\x9c"},
        {"U+00A0, the first past the C1 range", "\xc2\xa0", "\xc2\xa0"},
        {"a lone continuation byte", "a\x80" "b", "a\\x80b"},
        {"a truncated sequence at the end", "a\xe2\x82", "a\\xe2\\x82"},
        {"a sequence broken by ASCII", "\xe2" "a", "\\xe2a"},
        {"overlong forms", "\xc0\xaf\xe0\x80\xaf", "\\xc0\\xaf\\xe0\\x80\\xaf"},
        {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"bytes never in UTF-8", "\xfe\xff", "\\xfe\\xff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(escapeword(c.in), c.out);
    }
}

TEST(Texts, EchoWordCutsALongWordAtACharacter)
{
    // The limit counts input bytes, so two ESC bytes fit in 2 though they print as eight
    // characters. With "a" and a three-byte character, a limit of 3 falls inside the character and
    // backs up to 1 byte, while 4 keeps it whole. The length reported is that of the uncut word.
    struct {
        const char* what;
        std::string in;
        size_t most;
        std::string out;
    } cases[] = {
        {"short enough", "abc", 3, "abc"},
        {"cut, with its length", "abcdef", 3, "abc... (6 bytes)"},
        {"escaped after the cut", "\x1b\x1b\x1b\x1b", 2, "\\x1b\\x1b... (4 bytes)"},
        {"not inside a character", "a\xe2\x82\xac", 3, "a... (4 bytes)"},
        {"a character whole", "a\xe2\x82\xac" "b", 4, "a\xe2\x82\xac... (5 bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(echoword(c.in, c.most), c.out);
    }
}

TEST(Texts, FormatTextEscapesEachWordInOrder)
{
    // The newline belongs to the format and stays as it is; only the words are escaped.
    EXPECT_EQ(formattext("bad direction command: %s %s\n", {"direction", "no\x1b" "rth"}),
              "bad direction command: direction no\\x1brth\n");
    EXPECT_EQ(formattext("%s and %s", {"one"}), "one and %s");  // fewer words than %s
}
