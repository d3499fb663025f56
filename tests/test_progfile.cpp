/*
 * Feeds small program texts to the loader and pins down what comes back: a status, two message
 * lines and a place, plus the values left in the machine (m) and on the screen (s). Most tests go
 * through load on a world of their own; the stream and message tests call loadprogram directly,
 * and the last one passes its result on to loadmessage. Commands take effect as they are read, so
 * several tests look into the world after a failed load and expect the earlier commands' values
 * there.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "fixture.h"
#include "core/texts.h"

namespace {
// The two headings differ only in their last mark: "!" goes with a bad command, ":" with a bad
// direction or table row. The comparisons are exact, so they can't be merged.
const std::string cmd1 = "Turing machine initialization program error!\n";
const std::string err1 = "Turing machine initialization program error:\n";
// The same text serves for each refused table row and doesn't quote the word, so only the line and
// column tell where the row went wrong.
const std::string tableerr = "Check 'table' command(s) for proper syntax.\n";
}  // namespace

// Covers refused words, texts that run out before "end", and the form in which a bad word is
// quoted: escaped, and cut to 39 characters, so 39 a's and a "b" lose the "b".
TEST(Loader, ErrorsAndTheirMessages)
{
    struct {
        // A std::string rather than a C string, because one case holds a NUL byte and gives its
        // length of 4 explicitly.
        std::string text;
        loadstatus status;
        std::string line1, line2;
        // Both count from 1 and point at the start of the refused word, or just past the text when
        // it runs out: "position 1 2" has 12 characters and gives column 13. In "pixel 1 2 -x" the
        // failed number has already taken the "-", so the place is the "x" at column 12.
        long line, column;
    } cases[] = {
        {"", loadstatus::badcommand, cmd1, "bad command: \n", 1, 1},
        {"position 1 2", loadstatus::badcommand, cmd1, "bad command: \n", 1, 13},
        {"END", loadstatus::badcommand, cmd1, "bad command: END\n", 1, 1},
        {"Position 1 2 end", loadstatus::badcommand, cmd1, "bad command: Position\n", 1, 1},
        {"direction North end", loadstatus::baddirection, err1, "bad direction command: direction North\n", 1, 11},
        {"direction", loadstatus::baddirection, err1, "bad direction command: direction \n", 1, 10},
        {"table 7 0 0 0 0 endtable end", loadstatus::badtable, err1, tableerr, 1, 7},
        {"table 64 0 0 0 0 endtable end", loadstatus::badtable, err1, tableerr, 1, 7},
        {"table -1 0 0 0 0 endtable end", loadstatus::badtable, err1, tableerr, 1, 7},
        {"table +5 0 0 0 0 endtable end", loadstatus::badtable, err1, tableerr, 1, 7},
        {"table end", loadstatus::badtable, err1, tableerr, 1, 7},
        {"table 0 0 0 0 0", loadstatus::badtable, err1, tableerr, 1, 16},
        {"table 0 64 0 0 0 endtable end", loadstatus::badtable, err1, tableerr, 1, 9},
        {"table 0 -1 0 0 0 endtable end", loadstatus::badtable, err1, tableerr, 1, 9},
        {"pixel 1 2 -x", loadstatus::badcommand, cmd1, "bad command: x\n", 1, 12},
        {"position 10,20 end", loadstatus::badcommand, cmd1, "bad command: ,20\n", 1, 12},
        {"state 1\r\n\x1a end", loadstatus::badcommand, cmd1, "bad command: \n", 2, 1},
        {"end\x1b[2J", loadstatus::badcommand, cmd1, "bad command: end\\x1b[2J\n", 1, 1},
        {"direction we\x7fst", loadstatus::baddirection, err1, "bad direction command: direction we\\x7fst\n", 1, 11},
        {"position 1 2\n  bogus", loadstatus::badcommand, cmd1, "bad command: bogus\n", 2, 3},
        {std::string("en\0d", 4), loadstatus::badcommand, cmd1, "bad command: en\\x00d\n", 1, 1},
        {std::string(39, 'a') + "b end", loadstatus::badcommand, cmd1, "bad command: " + std::string(39, 'a') + "\n", 1, 1},
        {"direction " + std::string(45, 'n'), loadstatus::baddirection, err1,
         "bad direction command: direction " + std::string(39, 'n') + "\n", 1, 11},
        {"table 0" + std::string(19, '0') + " 0 0 0 0 endtable end", loadstatus::badtable, err1, tableerr, 1, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "text: " << escapeword(c.text));
        auto w = newworld();
        loadresult r = load(*w, c.text);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.line1, c.line1);
        EXPECT_EQ(r.line2, c.line2);
        EXPECT_EQ(r.line, c.line);
        EXPECT_EQ(r.column, c.column);
    }
}

// A state word is taken whole and its leading digits count: "6x" is state 6, and the "x" doesn't
// spill into the next field. The range is checked on the low 16 bits, so 65599 - 65536 = 63 passes
// while 64 is refused. A bare "7" is refused too, yet "07" gives state 7.
TEST(Loader, AcceptedStateWords)
{
    struct {
        std::string word;
        int state;
    } cases[] = {{"0", 0}, {"07", 7}, {"09", 9}, {"63", 63}, {"6x", 6}, {"1abc", 1}, {"65536", 0}, {"65599", 63},
                 {"0000000000000000042", 42}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        auto w = newworld();
        ASSERT_TRUE(load(*w, "table " + c.word + " 5 1 2 3 endtable end").ok());
        // The row reads state, colour, next state, output, turn, and the first two are the indexes
        // of the rule it stores.
        EXPECT_EQ(w->m.nextstate[c.state][5], 1);
        EXPECT_EQ(w->m.output[c.state][5], 2);
        EXPECT_EQ(w->m.turn[c.state][5], 3);
    }
}

TEST(Loader, SetsTheMachine)
{
    auto w = newworld();
    // Two table commands show that the second adds to the rules of the first. The words after
    // "end" would move the ant and then fail if they were read.
    ASSERT_TRUE(load(*w, "position 400 -3\nstate 70 direction west\n"
                       "table 0 0 0 1 1\r\n 0 1 0 0 3 0 1 5 -300 70000 endtable\n"
                       "table 3 2 1 0 0 endtable end position 1 1 bogus")
                    .ok());
    EXPECT_EQ(w->m.x, 400);
    EXPECT_EQ(w->m.y, -3);
    // The state command takes 70, though a table row's state word must be below 64.
    EXPECT_EQ(w->m.state, 70);
    EXPECT_EQ(w->m.dir, 3);
    EXPECT_EQ(w->m.turn[0][0], 1);
    EXPECT_EQ(w->m.output[0][0], 1);
    // The later row for the same pair wins; values are kept as their low 16 bits.
    EXPECT_EQ(w->m.nextstate[0][1], 5);
    EXPECT_EQ(w->m.output[0][1], -300);
    // This is 4464, stored as it is and not reduced to a direction.
    EXPECT_EQ(w->m.turn[0][1], 70000 - 65536);
    EXPECT_EQ(w->m.nextstate[3][2], 1);
}

// Too large a number wraps and does not stick at a limit: 65535 becomes -1, and -32769 becomes
// 32767. The 21-digit case is beyond 64 bits and still has to give its true low 16 bits.
TEST(Loader, NumbersKeepTheirLowSixteenBits)
{
    struct {
        std::string num;
        int16_t want;
    } cases[] = {{"65535", -1},      {"32768", -32768},   {"-32769", 32767},
                 {"+12", 12},        {"4294967297", 1},   {"123456789012345678901", 27701},
                 {"-0", 0},          {"007", 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.num);
        auto w = newworld();
        ASSERT_TRUE(load(*w, "state " + c.num + " end").ok());
        EXPECT_EQ(w->m.state, c.want);
    }
}

TEST(Loader, FailedNumbersKeepEarlierValues)
{
    auto w = newworld();
    // The block sets colour 7; the pixel's colour fails on "-x", so it is drawn
    // at (1, 2) with colour 7, and x is then read as a command.
    loadresult r = load(*w, "block 100 100 100 100 7 pixel 1 2 -x");
    EXPECT_EQ(r.line2, "bad command: x\n");
    // Pixels lie row by row, so (1, 2) is at y * scrw + x.
    EXPECT_EQ(w->s.pix[2 * scrw + 1], 7);

    auto v = newworld();
    r = load(*v, "position 10,20 end");
    EXPECT_EQ(v->m.x, 10);
    // The comma fails the second number, so y keeps the 99 it had before the load.
    EXPECT_EQ(v->m.y, 99);

    // A table row whose fields fail stores its rule with the earlier values.
    auto t = newworld();
    // The first row leaves 2, 3 and 4 in the fields. In the second, state 05 and colour 1 are read
    // and "x" fails the rest, so rule (5, 1) is stored with those same three values before the
    // load fails.
    r = load(*t, "table 0 1 2 3 4 05 1 x endtable end");
    EXPECT_EQ(r.status, loadstatus::badtable);  // "x" is read as the next state word
    EXPECT_EQ(t->m.nextstate[5][1], 2);
    EXPECT_EQ(t->m.output[5][1], 3);
    EXPECT_EQ(t->m.turn[5][1], 4);
}

TEST(Loader, PixelsWrapAndTextAfterEndIsNotRead)
{
    auto w = newworld();
    ASSERT_TRUE(load(*w, "pixel 330 -5 4 end this is never read \x01\x02").ok());
    // 330 wraps to column 330 - 320 = 10, and -5 to row 200 - 5 = 195.
    EXPECT_EQ(w->s.pix[195 * scrw + 10], 4);
    EXPECT_EQ(painted(*w), 1);
}

TEST(Loader, CarriageReturnsVanishAndCtrlZEnds)
{
    auto w = newworld();
    // The carriage return is dropped even inside a word, so the two halves join into "position".
    ASSERT_TRUE(load(*w, "po\rsition 5 6\r\nend").ok());
    EXPECT_EQ(w->m.x, 5);
    EXPECT_EQ(w->m.y, 6);
    auto v = newworld();
    // Ctrl-Z ends the text before "end" is reached, which makes this a bad command, but the state
    // set earlier stays.
    EXPECT_EQ(load(*v, "state 3 \x1a end").status, loadstatus::badcommand);
    EXPECT_EQ(v->m.state, 3);
}

TEST(Loader, ReadsFromAStream)
{
    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    fputs("position 7 8 direction south end", f);
    // The stream was just written to, so it must be repositioned before it is read, and reading
    // has to start at its beginning.
    rewind(f);
    auto w = newworld();
    // EXPECT rather than ASSERT, so that a failure still reaches the fclose.
    EXPECT_TRUE(loadprogram(f, w->m, w->s).ok());
    fclose(f);
    EXPECT_EQ(w->m.x, 7);
    EXPECT_EQ(w->m.dir, 2);
}

// What the programs print of each outcome of a load: the place only where reading
// stopped at a word, never after a failed read, and the name escaped everywhere.
TEST(Loader, MessagesAsTheProgramsPrintThem)
{
    // The world is dropped on return, as only the result matters here. The default stop is an
    // empty stopcheck; the stopped case passes one whose function returns true at once.
    auto loaded = [](const std::string& text, stopcheck stop = {}) {
        auto w = newworld();
        return loadprogram(text.data(), text.size(), w->m, w->s, stop);
    };
    auto fromfile = [](const char* path) {
        FILE* f = std::fopen(path, "rb");  // a directory opens, and its read fails
        // ASSERT can't be used in a lambda that returns a value, so a null stream is noted here
        // and guarded against below.
        EXPECT_NE(f, nullptr) << path;
        auto w = newworld();
        loadresult r = f ? loadprogram(f, w->m, w->s) : loadresult{};
        if (f)
            std::fclose(f);
        return r;
    };
    // The name holds a real escape byte, while shown spells it out as the four characters \x1b.
    const std::string name = "odd\x1bname.tm", shown = "odd\\x1bname.tm";
    // The loads run while this array is being built; the loop below only turns their results into
    // text.
    struct {
        const char* what;
        loadresult r;
        loadstatus status;
        std::string line1, line2, here;
    } cases[] = {
        {"a file not found", notfound(), loadstatus::notfound,
         "file not found:  " + shown + "\n", "", ""},
        {"a failed read", fromfile("/"), loadstatus::readerror,
         "cannot read the program file: " + std::string(std::strerror(EISDIR)) + "\n", "", ""},
        {"a bad command", loaded("position 1 2\n  bogus"), loadstatus::badcommand, cmd1, "bad command: bogus\n",
         shown + ":2:3: here\n"},
        {"the end of the text", loaded("position 1 2"), loadstatus::badcommand, cmd1, "bad command: \n",
         shown + ":1:13: here\n"},
        {"a bad table row", loaded("table\n\n   7 0 0 0 0 endtable end"), loadstatus::badtable, err1, tableerr,
         shown + ":3:4: here\n"},
        {"a load that went well", loaded("position 1 2 end"), loadstatus::ok, "", "", ""},
        {"a stopped load", loaded("position 1 2 end", {[](uint64_t, void*) { return true; }}), loadstatus::stopped, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The texts depend on the status, so a wrong one ends the test here.
        ASSERT_EQ(c.r.status, c.status);
        const loadtext t = loadmessage(c.r, name);
        EXPECT_EQ(t.line1, c.line1);
        EXPECT_EQ(t.line2, c.line2);
        EXPECT_EQ(t.here, c.here);
        // The parts join in this order with nothing between them, each bringing its own newline or
        // being empty.
        EXPECT_EQ(t.all(), c.line1 + c.line2 + c.here);
    }
}
