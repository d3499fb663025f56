#include "trace.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <type_traits>

namespace {

// The most a row can take: text, 256 colours of up to five digits each and the
// fields before them; binary is shorter.
constexpr size_t rowmost = 8 * 21 + 256 * 6 + 1;
static_assert(rowmost < tracer::bufsize / 2);

template <class T>
char* putle(char* p, T v)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, sizeof v);
    } else {
        using U = std::make_unsigned_t<T>;
        U u = static_cast<U>(v);
        for (size_t i = 0; i < sizeof v; i++)
            p[i] = static_cast<char>(u >> (8 * i));
    }
    return p + sizeof v;
}

char* putnumber(char* p, auto v)
{
    return std::to_chars(p, p + 24, v).ptr;
}

void recount(tracer& t, const screen& s)
{
    std::memset(t.count, 0, sizeof t.count);
    for (uint8_t c : s.pix)
        t.count[c]++;
    t.stale = false;
}

bool room(tracer& t)
{
    return t.used + rowmost <= tracer::bufsize || traceflush(t);
}

void row(tracer& t, const machine& m)
{
    if (!room(t))
        return;
    char* p = t.buf + t.used;
    if (t.format == traceformat::text) {
        p = putnumber(p, t.step);
        for (int v : {int(m.x), int(m.y), int(m.dir), int(m.state), int(m.input)}) {
            *p++ = ',';
            p = putnumber(p, v);
        }
        for (int i = 0; i < t.ncolors; i++) {
            *p++ = ',';
            p = putnumber(p, t.count[t.colors[i]]);
        }
        *p++ = '\n';
    } else {
        p = putle(p, m.x);
        p = putle(p, m.y);
        *p++ = static_cast<char>(m.dir);
        *p++ = static_cast<char>(m.input);
        p = putle(p, m.state);
        for (int i = 0; i < t.ncolors; i++)
            p = putle(p, static_cast<uint16_t>(t.count[t.colors[i]]));
    }
    t.used = size_t(p - t.buf);
}

}  // namespace

void tracestart(tracer& t, const machine& m, const screen& s, traceformat format, uint64_t every, tracesink sink)
{
    t.format = format;
    t.every = every ? every : 1;
    t.step = 0;
    t.tonext = t.every;
    t.failed = false;
    t.sink = sink;
    t.used = 0;
    recount(t, s);
    bool inuse[256] = {};
    for (int c = 0; c < 256; c++)
        inuse[c] = t.count[c] > 0;
    for (int st = 0; st < nstates; st++)
        for (int c = 0; c < ncolors; c++)
            inuse[uint8_t(m.output[st][c])] = true;  // stored as its low 8 bits
    t.ncolors = 0;
    for (int c = 0; c < 256; c++)
        if (inuse[c])
            t.colors[t.ncolors++] = uint8_t(c);
    char* p = t.buf;
    if (format == traceformat::text) {
        const char head[] = "step,x,y,heading,state,read";
        p = std::copy(head, head + sizeof head - 1, p);
        for (int i = 0; i < t.ncolors; i++) {
            *p++ = ',';
            *p++ = 'c';
            p = putnumber(p, int(t.colors[i]));
        }
        *p++ = '\n';
    } else {
        p = std::copy_n("VDTRACE1", 8, p);
        p = putle(p, uint32_t(t.ncolors));
        p = putle(p, uint32_t(8 + 2 * t.ncolors));
        p = putle(p, t.every);
        p = putle(p, t.every);
        p = std::copy(t.colors, t.colors + t.ncolors, p);
    }
    t.used = size_t(p - t.buf);
}

bool tracesteps(tracer& t, machine& m, screen& s, uint64_t n)
{
    if (t.stale)
        recount(t, s);
    // With the usual heading table, a machine on the screen in a state of the tables
    // steps as turingstep would by the few lines below: the remainders come down to
    // one compare each, as a move changes a coordinate by at most one. Anywhere else
    // (off the screen, a state beyond the tables) turingstep itself takes the step.
    const bool usual = std::memcmp(m.inc, headings, sizeof m.inc) == 0;
    for (; n > 0 && !t.failed; n--) {
        // The pixel under the machine is the one the step writes: its old colour
        // loses one, its new one gains one.
        if (usual && unsigned(m.x) < scrw && unsigned(m.y) < scrh && unsigned(m.state) < nstates) {
            const int at = m.y * scrw + m.x;
            const uint8_t was = s.pix[at];
            int16_t out = 0, trn = 0, ns = 0;  // the all-0 rule for colours beyond the tables
            if (was < ncolors) {
                out = m.output[m.state][was];
                trn = m.turn[m.state][was];
                ns = m.nextstate[m.state][was];
            }
            m.input = was;
            s.pix[at] = static_cast<uint8_t>(out);
            m.dir = static_cast<int16_t>((trn + m.dir) & 3);  // the folded remainder, by two's complement
            m.state = ns;
            int x = m.x + headings[m.dir][0], y = m.y + headings[m.dir][1];
            m.x = static_cast<int16_t>(x == scrw ? 0 : x < 0 ? scrw - 1 : x);
            m.y = static_cast<int16_t>(y == scrh ? 0 : y < 0 ? scrh - 1 : y);
            t.count[was]--;
            t.count[s.pix[at]]++;
        } else {
            const int at = pixoffset(m.x, m.y);
            const uint8_t was = s.pix[at];
            turingstep(m, s);
            t.count[was]--;
            t.count[s.pix[at]]++;
        }
        t.step++;
        if (--t.tonext == 0) {
            t.tonext = t.every;
            row(t, m);
        }
    }
    return !t.failed;
}

void traceskip(tracer& t, uint64_t n)
{
    if (n == 0)
        return;
    t.step += n;
    t.tonext -= n;
    t.stale = true;
}

bool traceflush(tracer& t)
{
    if (!t.failed && t.used > 0 && !t.sink.write(t.buf, t.used, t.sink.arg))
        t.failed = true;
    t.used = 0;
    return !t.failed;
}
