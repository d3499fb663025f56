#include "progfile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "shapes.h"
#include "texts.h"

namespace {

constexpr int cmdcap = 39;    // command and direction words
constexpr int tablecap = 19;  // table state words

// The program text, one byte at a time, as a DOS text file reads.
struct reader {
    FILE* f = nullptr;
    stopcheck stop;
    bool halted = false;  // stop said so: the load ends with nothing more read
    int error = 0;        // the errno of a failed read, which ends the text
    const unsigned char* p = nullptr;
    size_t n = 0, i = 0;
    int ahead = -2;  // the next byte, -1 at the end of the text, -2 not fetched yet
    bool ended = false;
    long line = 1, column = 1;  // position of the next byte
};

int rawbyte(reader& r)
{
    if (!r.f)
        return r.i < r.n ? r.p[r.i++] : EOF;
    for (;;) {
        int c = std::getc(r.f);
        if (c != EOF || !std::ferror(r.f))
            return c;
        // A signal broke the read off: ask whether to stop, else read on.
        if (errno == EINTR && !r.halted) {
            std::clearerr(r.f);
            if (r.stop(static_cast<uint64_t>(r.line)))
                r.halted = true;
            else
                continue;
        }
        if (!r.halted)
            r.error = errno;
        return EOF;
    }
}

// Between commands and table rows: has the caller asked the load to end?
bool stopnow(reader& r)
{
    if (!r.halted && r.stop(static_cast<uint64_t>(r.line)))
        r.halted = true;
    return r.halted;
}

int peekc(reader& r)
{
    if (r.ahead == -2) {
        int c = EOF;
        while (!r.ended) {
            c = rawbyte(r);
            if (c == '\r')
                continue;
            if (c == EOF || c == 0x1a) {
                r.ended = true;
                c = EOF;
            }
            break;
        }
        r.ahead = r.ended ? EOF : c;
    }
    return r.ahead;
}

void takec(reader& r)
{
    if (r.ahead == '\n') {
        r.line++;
        r.column = 1;
    } else if (r.ahead >= 0) {
        r.column++;
    }
    r.ahead = -2;
}

bool isspace(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

void skipspace(reader& r)
{
    while (isspace(peekc(r)))
        takec(r);
}

struct where {
    long line, column;
};

// "%s" into buf (cap bytes at most, no terminator needed: the length is returned).
// An empty word means the text ended. overlong is set when the word has more bytes
// than cap; they are left unread, since reading stops at that error.
struct word {
    char buf[cmdcap];
    int len = 0;
    bool overlong = false;
    where at{};
    std::string_view view() const { return {buf, static_cast<size_t>(len)}; }
};

void readword(reader& r, word& w, int cap)
{
    w.len = 0;
    w.overlong = false;
    skipspace(r);
    w.at = {r.line, r.column};
    for (int c = peekc(r); c != EOF && !isspace(c); c = peekc(r)) {
        if (w.len == cap) {
            w.overlong = true;
            return;
        }
        w.buf[w.len++] = static_cast<char>(c);
        takec(r);
    }
}

// Numbers keep only their low 16 bits, however long: acc is the magnitude so far.
uint16_t withdigit(uint16_t acc, int c)
{
    return static_cast<uint16_t>(acc * 10u + static_cast<unsigned>(c - '0'));
}

int16_t signedlow16(bool neg, uint16_t acc)
{
    return static_cast<int16_t>(neg ? static_cast<uint16_t>(0u - acc) : acc);
}

// "%d": true and v set, or false and v untouched.
bool readnum(reader& r, int16_t& v, where* at = nullptr)
{
    skipspace(r);
    if (at)
        *at = {r.line, r.column};
    int c = peekc(r);
    bool neg = false;
    if (c == '+' || c == '-') {
        neg = c == '-';
        takec(r);
        c = peekc(r);
    }
    if (c < '0' || c > '9')
        return false;
    uint16_t acc = 0;
    while (c >= '0' && c <= '9') {
        acc = withdigit(acc, c);
        takec(r);
        c = peekc(r);
    }
    v = signedlow16(neg, acc);
    return true;
}

// Reads numbers in order until one fails to convert.
template <size_t N>
void readnums(reader& r, int16_t* (&vars)[N])
{
    for (int16_t* v : vars)
        if (!readnum(r, *v))
            return;
}

// atol: optional sign and leading digits, low 16 bits kept.
int16_t atol16(std::string_view w)
{
    size_t i = 0;
    bool neg = false;
    if (i < w.size() && (w[i] == '+' || w[i] == '-'))
        neg = w[i++] == '-';
    uint16_t acc = 0;
    for (; i < w.size() && w[i] >= '0' && w[i] <= '9'; i++)
        acc = withdigit(acc, w[i]);
    return signedlow16(neg, acc);
}

loadresult fail(loadstatus st, const char* l1, std::string l2, where at)
{
    loadresult res;
    res.status = st;
    res.line1 = l1;
    res.line2 = std::move(l2);
    res.line = at.line;
    res.column = at.column;
    return res;
}

loadresult badtable(where at)
{
    return fail(loadstatus::badtable, badtable1, badtable2, at);
}

// The "table" command: rows until "endtable".
loadresult readtable(reader& r, machine& m)
{
    int16_t ts = 0, ti = 0, tns = 0, tout = 0, tturn = 0;
    word tablestr;
    for (;;) {
        if (stopnow(r))
            return {};
        readword(r, tablestr, tablecap);
        if (tablestr.overlong)
            return badtable(tablestr.at);
        std::string_view w = tablestr.view();
        if (w == "endtable")
            return {};
        ts = atol16(w);
        // fc, the first character as a one-character string, compared with "0" and
        // "6": an empty word compares below "0".
        unsigned char fc = w.empty() ? 0 : static_cast<unsigned char>(w[0]);
        if (ts < 0 || ts > 63 || w.empty() || fc < '0' || fc > '6')
            return badtable(tablestr.at);
        where tiat{};
        if (readnum(r, ti, &tiat) && readnum(r, tns) && readnum(r, tout))
            readnum(r, tturn);
        if (ti < 0 || ti >= ncolors)
            return badtable(tiat);
        m.nextstate[ts][ti] = tns;
        m.output[ts][ti] = tout;
        m.turn[ts][ti] = tturn;
    }
}

loadresult load(reader& r, machine& m, screen& s)
{
    int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0, color = 0;  // shared by pixel, block and line
    linecache lines;
    word command, subcmd;
    for (;;) {
        if (stopnow(r))
            return {};
        readword(r, command, cmdcap);
        std::string_view c = command.view();
        if (command.overlong)
            return fail(loadstatus::badcommand, badcommand1, formattext(badcommand2, {c}), command.at);
        if (c == "end")
            return {};
        if (c == "position") {
            if (readnum(r, m.x))
                readnum(r, m.y);
        } else if (c == "state") {
            readnum(r, m.state);
        } else if (c == "direction") {
            readword(r, subcmd, cmdcap);
            std::string_view d = subcmd.view();
            int16_t h = 0;
            while (h < 4 && (subcmd.overlong || d != headingnames[h]))
                h++;
            if (h == 4)
                return fail(loadstatus::baddirection, baddirection1, formattext(baddirection2, {c, d}),
                            subcmd.at);
            m.dir = h;
        } else if (c == "table") {
            loadresult res = readtable(r, m);
            if (!res.ok())
                return res;
        } else if (c == "pixel") {
            int16_t* vars[] = {&x1, &y1, &color};
            readnums(r, vars);
            putpix(s, static_cast<int16_t>(x1 % scrw), static_cast<int16_t>(y1 % scrh), color);
        } else if (c == "block") {
            int16_t* vars[] = {&x1, &y1, &x2, &y2, &color};
            readnums(r, vars);
            drawblock(s, x1, y1, x2, y2, color);
        } else if (c == "line") {
            int16_t* vars[] = {&x1, &y1, &x2, &y2, &color};
            readnums(r, vars);
            drawline(s, lines, x1, y1, x2, y2, color);
        } else {
            return fail(loadstatus::badcommand, badcommand1, formattext(badcommand2, {c}), command.at);
        }
    }
}

// What ended the text early outranks what the loader made of the text it got.
loadresult loadfrom(reader& r, machine& m, screen& s)
{
    loadresult res = load(r, m, s);
    if (r.halted) {
        loadresult stopped;
        stopped.status = loadstatus::stopped;
        return stopped;
    }
    if (r.error) {
        loadresult failed;
        failed.status = loadstatus::readerror;
        failed.error = r.error;
        failed.line1 = formattext(readerror1, {std::strerror(r.error)});
        failed.line = r.line;
        failed.column = r.column;
        return failed;
    }
    return res;
}

}  // namespace

loadresult loadprogram(FILE* fptr, machine& m, screen& s, stopcheck stop)
{
    reader r;
    r.f = fptr;
    r.stop = stop;
    return loadfrom(r, m, s);
}

loadresult loadprogram(const void* data, size_t n, machine& m, screen& s, stopcheck stop)
{
    reader r;
    r.p = static_cast<const unsigned char*>(data);
    r.n = n;
    r.stop = stop;
    return loadfrom(r, m, s);
}

FILE* openprogram(const char* name)
{
    // A directory opens for reading on some systems but holds no text.
    std::error_code ec;
    if (std::filesystem::is_directory(name, ec))
        return nullptr;
    return std::fopen(name, "rb");  // CRs and Ctrl-Z are handled by the reader
}

loadtext loadmessage(const loadresult& r, std::string_view name)
{
    loadtext t;
    switch (r.status) {
    case loadstatus::ok:
    case loadstatus::stopped:
        return t;
    case loadstatus::notfound:
        t.line1 = formattext(missingfile, {name});
        return t;
    case loadstatus::readerror:
        t.line1 = r.line1;
        t.line2 = r.line2;
        return t;
    case loadstatus::badcommand:
    case loadstatus::baddirection:
    case loadstatus::badtable:
        break;
    }
    t.line1 = r.line1;
    t.line2 = r.line2;
    t.here = formattext(heretext, {name, std::to_string(r.line), std::to_string(r.column)});
    return t;
}
