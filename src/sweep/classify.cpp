#include "classify.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "settle.h"
#include "../engine/singlestep.h"

namespace {

// The configuration as a cycle compares it: what the steps to come depend on, the
// position, heading and state, and the screen (the colour last read is not among
// them: every step reads afresh).
bool samevars(const machine& a, const machine& b)
{
    return a.x == b.x && a.y == b.y && a.dir == b.dir && a.state == b.state;
}

// A machine and its screen, kept without an engine (which a world carries, 630 KB).
struct snapshot {
    machine m;
    screen s;
};

template <class from_t>
void copyinto(world& to, const from_t& from)
{
    to.m = from.m;
    to.s = from.s;
}

// Twins: a stand-in for each colour on the starting screen, behaving exactly as it
// does but never written, so that at the end a pixel still holding a twin is one
// the machine never read. A colour can be a twin when it is not on the screen and
// no rule writes it (the all-0 rule writes 0).
struct twins {
    int of[256];  // the twin of each colour, or -1
    int back[256];  // the colour each twin stands for, or -1
    bool ok = false;
    // The same as bytes, for the loops over every pixel: of as a byte (-1 as 255), and
    // back with a colour that is no twin as itself.
    uint8_t ofbyte[256], backbyte[256];
    void bytes()
    {
        for (int c = 0; c < 256; c++) {
            ofbyte[c] = static_cast<uint8_t>(of[c]);
            backbyte[c] = static_cast<uint8_t>(back[c] >= 0 ? back[c] : c);
        }
    }
};

// The loops over every pixel go a block at a time, and a block of one colour (most
// of a screen is blank) costs a compare of its bytes, not a lookup and a store each.
// A row is a whole number of blocks.
constexpr int block = 64;
static_assert(scrw % block == 0);

bool oneblock(const uint8_t* b)
{
    const uint64_t all = b[0] * 0x0101010101010101ull;
    uint64_t differ = 0;
    for (int k = 0; k < block; k += 8) {
        uint64_t word;
        std::memcpy(&word, b + k, sizeof word);
        differ |= word ^ all;
    }
    return differ == 0;
}

// Which colours s holds, each marked in on.
void colorsof(const screen& s, bool on[256])
{
    for (int i = 0; i < scrsize; i += block) {
        const uint8_t* b = s.pix + i;
        if (oneblock(b))
            on[b[0]] = true;
        else
            for (int k = 0; k < block; k++)
                on[b[k]] = true;
    }
}

// to[i] = map[from[i]] for every pixel; to may be from.
void mapscreen(const uint8_t* from, uint8_t* to, const uint8_t map[256])
{
    uint8_t m[256];  // a copy of its own, which the screen's bytes cannot alias
    std::memcpy(m, map, sizeof m);
    for (int i = 0; i < scrsize; i += block) {
        const uint8_t* b = from + i;
        if (oneblock(b))
            std::memset(to + i, m[b[0]], block);
        else
            for (int k = 0; k < block; k++)
                to[i + k] = m[b[k]];
    }
}

// With alsowritten, every colour a rule writes has a twin too, so that a pixel can be
// made a twin again at any step and show whether it is read from then on.
template <class world_t>
twins maketwins(const world_t& w, bool alsowritten = false)
{
    twins twin;
    std::fill(std::begin(twin.of), std::end(twin.of), -1);
    std::fill(std::begin(twin.back), std::end(twin.back), -1);
    bool onscreen[256] = {}, written[256] = {};
    colorsof(w.s, onscreen);
    written[0] = true;
    for (int s = 0; s < nstates; s++)
        for (int c = 0; c < ncolors; c++)
            written[w.m.output[s][c] & 0xff] = true;
    auto allzero = [&](int c) {
        if (c >= ncolors)
            return true;
        for (int s = 0; s < nstates; s++)
            if (w.m.output[s][c] || w.m.turn[s][c] || w.m.nextstate[s][c])
                return false;
        return true;
    };
    int next = 1;
    bool need[256];
    for (int c = 0; c < 256; c++)
        need[c] = onscreen[c] || (alsowritten && written[c]);
    for (int c = 0; c < 256; c++) {
        if (!need[c])
            continue;
        // A twin below 64 takes a copy of the colour's column; one above has none,
        // so it can only stand for a colour whose rules are all 0.
        const bool zero = allzero(c);
        while (next < 256 && (onscreen[next] || written[next] || (next >= ncolors && !zero)))
            next++;
        if (next >= 256) {
            std::fill(std::begin(twin.of), std::end(twin.of), -1);
            std::fill(std::begin(twin.back), std::end(twin.back), -1);
            twin.bytes();
            return twin;  // too many colours in use: the touched pixels stay unknown
        }
        twin.of[c] = next;
        twin.back[next] = c;
        next++;
    }
    twin.ok = true;
    twin.bytes();
    return twin;
}

void puttwins(const twins& twin, world& w)
{
    for (int c = 0; c < 256; c++) {
        const int z = twin.of[c];
        if (z < 0 || z >= ncolors)
            continue;
        for (int s = 0; s < nstates; s++) {
            w.m.output[s][z] = c < ncolors ? w.m.output[s][c] : 0;
            w.m.turn[s][z] = c < ncolors ? w.m.turn[s][c] : 0;
            w.m.nextstate[s][z] = c < ncolors ? w.m.nextstate[s][c] : 0;
        }
    }
    if (!twin.ok)
        return;
    mapscreen(w.s.pix, w.s.pix, twin.ofbyte);
    if (w.m.input >= 0 && w.m.input < 256 && twin.of[w.m.input] >= 0)
        w.m.input = static_cast<int16_t>(twin.of[w.m.input]);
}

// The variables of from (all of a machine before its tables) into into, whose
// tables stay: some bytes, where the whole machine is 24 KB.
void varsinto(machine& into, const machine& from)
{
    static_assert(std::is_standard_layout_v<machine>);
    std::memcpy(&into, &from, offsetof(machine, turn));
}

// The machine of a twin world (m) as the real one's (into, which holds the tables
// as they were): its variables, the colour last read its own again.
void machineback(const twins& twin, const machine& m, machine& into)
{
    varsinto(into, m);
    if (into.input >= 0 && into.input < 256 && twin.back[into.input] >= 0)
        into.input = static_cast<int16_t>(twin.back[into.input]);
}

// The twin world back as the real one: colours and the colour last read, and the
// tables as they were; what was touched, and the count of each colour, into out.
void takeback(const twins& twin, const world& tw, world& w, outcome& out)
{
    machineback(twin, tw.m, w.m);
    out.tracked = twin.ok;
    // Copies of their own, which the screen's bytes cannot alias; a pixel read is
    // one that holds no twin, counted only when the twins are in place.
    uint8_t back[256], read[256];
    std::memcpy(back, twin.backbyte, sizeof back);
    for (int c = 0; c < 256; c++)
        read[c] = twin.ok && twin.back[c] < 0;
    uint32_t counts[4][256] = {};  // four, so that like pixels in a row do not wait on each other's sums
    uint64_t touched = 0;
    for (int y = 0; y < scrh; y++) {
        uint8_t inrow = 0;
        for (int x0 = 0; x0 < scrw; x0 += block) {
            const uint8_t* from = tw.s.pix + y * scrw + x0;
            uint8_t* to = w.s.pix + y * scrw + x0;
            if (oneblock(from)) {
                const uint8_t p = from[0], c = back[p], r = read[p];
                std::memset(to, c, block);
                counts[0][c] += block;
                if (r) {
                    touched += block;
                    std::fill_n(out.cols.begin() + x0, block, true);
                    inrow = 1;
                }
                continue;
            }
            for (int x = 0; x < block; x += 4)
                for (int k = 0; k < 4; k++) {
                    const uint8_t p = from[x + k], c = back[p], r = read[p];
                    to[x + k] = c;
                    counts[k][c]++;
                    touched += r;
                    out.cols[static_cast<size_t>(x0 + x + k)] |= r;
                    inrow |= r;
                }
        }
        out.rows[static_cast<size_t>(y)] |= inrow;
    }
    out.touched += touched;
    for (int c = 0; c < 256; c++)
        out.counts[static_cast<size_t>(c)] += uint64_t{counts[0][c]} + counts[1][c] + counts[2][c] + counts[3][c];
}

// A place a run of the rule passed, to take it up from: the machine (its variables;
// the tables are the start's) and the screen at step, on the screen of twins twin
// (null: the colours themselves).
struct takeup {
    uint64_t step;
    const machine* m;
    const screen* s;
    const twins* twin;
};

// w as it was at u, the rule's own tables in it as they are.
void takeupin(world& w, const takeup& u)
{
    if (!u.twin) {
        varsinto(w.m, *u.m);
        std::memcpy(w.s.pix, u.s->pix, sizeof w.s.pix);
        return;
    }
    machineback(*u.twin, *u.m, w.m);
    mapscreen(u.s->pix, w.s.pix, u.twin->backbyte);
}

// Two copies of a run, and where each was before the stretch under way.
struct twocopies {
    world a, b;
    snapshot ka, kb;
};

// The world w from start at step from, taken up at the latest of the places near
// that are at or before it, or from the start.
void runto(world& w, const snapshot& start, uint64_t from, std::span<const takeup> near)
{
    const takeup* best = nullptr;
    for (const takeup& u : near)
        if (u.step <= from && (!best || u.step > best->step))
            best = &u;
    // A place taken up writes every pixel: the start's screen is not copied first.
    w.m = start.m;
    if (best)
        takeupin(w, *best);
    else
        w.s = start.s;
    runsteps(w.e, w.m, w.s, best ? from - best->step : from);
}

// The first step s in [lo, hi] at which the configuration equals the one lambda
// steps on: two copies lambda apart stepped together, the differing pixels counted
// as each step changes one pixel in each; the first taken up where the settling
// run passed (near).
uint64_t firstrepeat(twocopies& two, const snapshot& start, uint64_t lambda, uint64_t lo, uint64_t hi,
                     std::span<const takeup> near)
{
    world* a = &two.a;
    world* b = &two.b;
    runto(*a, start, lo, near);
    copyinto(*b, *a);
    runsteps(b->e, b->m, b->s, lambda);
    // Once the two agree they agree on every later step: whole stretches are run
    // while they end apart, and the one at whose end they agree a step at a time.
    constexpr uint64_t chunk = 1 << 14;
    snapshot* ka = &two.ka;
    snapshot* kb = &two.kb;
    auto agree = [&] { return samevars(a->m, b->m) && std::memcmp(a->s.pix, b->s.pix, sizeof a->s.pix) == 0; };
    uint64_t s = lo;
    while (hi - s > chunk && !agree()) {
        ka->m = a->m;
        kb->m = b->m;
        std::memcpy(ka->s.pix, a->s.pix, sizeof a->s.pix);
        std::memcpy(kb->s.pix, b->s.pix, sizeof b->s.pix);
        runsteps(a->e, a->m, a->s, chunk);
        runsteps(b->e, b->m, b->s, chunk);
        if (agree()) {
            a->m = ka->m;
            b->m = kb->m;
            std::memcpy(a->s.pix, ka->s.pix, sizeof a->s.pix);
            std::memcpy(b->s.pix, kb->s.pix, sizeof b->s.pix);
            break;
        }
        s += chunk;
    }
    long diff = 0;
    for (int i = 0; i < scrsize; i++)
        diff += a->s.pix[i] != b->s.pix[i];
    const bool plain = plainmoves(a->m) && plainmoves(b->m);
    while (s < hi && !(diff == 0 && samevars(a->m, b->m))) {
        const int pa = pixoffset(a->m.x, a->m.y), pb = pixoffset(b->m.x, b->m.y);
        diff -= (a->s.pix[pa] != b->s.pix[pa]) + (pb != pa && a->s.pix[pb] != b->s.pix[pb]);
        singlestep(a->m, a->s, plain);
        singlestep(b->m, b->s, plain);
        diff += (a->s.pix[pa] != b->s.pix[pa]) + (pb != pa && a->s.pix[pb] != b->s.pix[pb]);
        s++;
    }
    return s;
}

// The path over a stretch of steps, first..last, kept for the highway's proof.
struct mark {
    int16_t x, y, state, input;
    int16_t dir;
};
constexpr uint64_t firststretch = uint64_t{1} << 16, longeststretch = uint64_t{1} << 20;

// How many steps apart the settling run is watched for the edges: the first wrap is
// searched for from at most about this far before it; watched more often, the
// search's asks and copies cost more than they save.
constexpr uint64_t watchevery = uint64_t{1} << 18, watchgap = uint64_t{1} << 14;

struct path {
    std::vector<mark> marks;
    uint64_t first = 0, last = 0;
    const mark& at(uint64_t k) const { return marks[k - first]; }
    bool has(uint64_t k) const { return k >= first && k <= last; }
    void add(uint64_t k, const machine& m)
    {
        if (marks.empty())
            first = k;
        marks.push_back({m.x, m.y, m.state, m.input, m.dir});
        last = k;
    }
};

// The steps from..end of w, each step's mark added to h: singlestep's steps, with
// the machine's variables kept in registers (plainstep), as this loop is most of
// what the highway's pass costs.
void walkpath(world& w, path& h, uint64_t from, uint64_t end)
{
    machine& m = w.m;
    if (!plainmoves(m)) {
        for (uint64_t t = from; t < end; t++) {
            turingstep(m, w.s);
            h.add(t + 1, m);
        }
        return;
    }
    h.marks.resize(h.marks.size() + (end - from));
    mark* into = &h.marks[h.marks.size() - (end - from)];
    int x = m.x, y = m.y, dir = m.dir, state = m.state, input = m.input;
    for (uint64_t t = from; t < end; t++) {
        input = plainstep(m, w.s.pix, x, y, dir, state);
        *into++ = {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(state),
                   static_cast<int16_t>(input), static_cast<int16_t>(dir)};
    }
    m.x = static_cast<int16_t>(x), m.y = static_cast<int16_t>(y), m.dir = static_cast<int16_t>(dir);
    m.state = static_cast<int16_t>(state), m.input = static_cast<int16_t>(input);
    if (end > from)
        h.last = end;
}

int64_t cellkey(int x, int y)
{
    return (static_cast<int64_t>(x) << 32) ^ static_cast<uint32_t>(y);
}

// The plane as a highway's proof sees it: the pixels of a rectangle, x0..x1 - 1 by
// y0..y1 - 1 in the screen's coordinates, and blank beyond.
struct ground {
    const uint8_t* pix;
    int stride, x0, y0, x1, y1;
    bool holds(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
    int color(int x, int y) const { return holds(x, y) ? pix[(y - y0) * stride + (x - x0)] : 0; }
};

ground onscreen(const screen& s)
{
    return {s.pix, scrw, 0, 0, scrw, scrh};
}

// Whether the period from step t - p to t repeats forever on the plane. Each cell
// the period reads (at offset a from where it began, with the colour c it had at
// its first visit) must hold c again when a later period reads it: one that an
// earlier period k displacements back wrote last holds what the first period left
// there (the screen at t, at offset a + k D), one that no period reached holds its
// ground (the screen at t, blank beyond it).
bool proves(const path& h, const ground& g, uint64_t t, uint64_t p, int dx, int dy)
{
    const mark& base = h.at(t - p);
    std::unordered_map<int64_t, int> first;
    first.reserve(p * 2);
    std::vector<std::pair<int, int>> cells;
    int span = 0;
    for (uint64_t j = t - p; j < t; j++) {
        const mark& e = h.at(j);
        const int ax = e.x - base.x, ay = e.y - base.y;
        if (first.emplace(cellkey(ax, ay), h.at(j + 1).input & 0xff).second)
            cells.push_back({ax, ay});
        span = std::max({span, std::abs(ax), std::abs(ay)});
    }
    for (auto [ax, ay] : cells) {
        const int c = first[cellkey(ax, ay)];
        // The first later period that wrote this cell, if any: k* displacements back.
        int kstar = 0;
        for (int k = 1; std::abs(k * dx) <= 2 * span + 1 && std::abs(k * dy) <= 2 * span + 1; k++)
            if (first.count(cellkey(ax + k * dx, ay + k * dy))) {
                kstar = k;
                break;
            }
        for (int m = 1; kstar == 0 || m < kstar; m++) {
            const int x = base.x + ax + m * dx, y = base.y + ay + m * dy;
            if (kstar == 0 && !g.holds(x, y)) {
                if (c != 0)
                    return false;
                break;
            }
            if (g.color(x, y) != c)
                return false;
        }
        if (kstar && g.color(base.x + ax + kstar * dx, base.y + ay + kstar * dy) != c)
            return false;
    }
    return true;
}

// For the headings of the path back from step t, z[i] is how many agree with those
// from step t - i back (the Z-function of that sequence; z[0] = all of them).
void headingagreement(const path& h, uint64_t t, std::vector<uint32_t>& z)
{
    const uint64_t n = t - h.first + 1;
    z.assign(n, 0);
    z[0] = static_cast<uint32_t>(n);
    auto at = [&](uint64_t i) { return h.at(t - i).dir; };
    for (uint64_t i = 1, l = 0, r = 0; i < n; i++) {
        uint64_t k = i < r ? std::min<uint64_t>(r - i, z[i - l]) : 0;
        while (i + k < n && at(k) == at(i + k))
            k++;
        z[i] = static_cast<uint32_t>(k);
        if (i + k > r) {
            l = i;
            r = i + k;
        }
    }
}

// Whether the headings of the p steps to t are those of the p steps before: compared
// one by one while that ends soon, as it does on most paths; once one goes on long
// (a path that nearly repeats), for every p at once by the Z-function (z, empty
// until then).
bool repeats(const path& h, uint64_t t, uint64_t p, std::vector<uint32_t>& z)
{
    if (!z.empty())
        return z[p] >= p;
    constexpr uint64_t few = 256;
    uint64_t k = t;
    for (; k > t - p && t - k < few; k--)
        if (h.at(k).dir != h.at(k - p).dir)
            return false;
    if (k == t - p)
        return true;
    headingagreement(h, t, z);
    return z[p] >= p;
}

highway findhighway(const path& h, const ground& g, uint64_t t)
{
    highway hw;
    thread_local std::vector<uint32_t> z;
    z.clear();
    for (uint64_t p = 1; 2 * p <= t && h.has(t - 2 * p); p++) {
        const mark& now = h.at(t);
        const mark& then = h.at(t - p);
        if (now.state != then.state || now.dir != then.dir)
            continue;
        const int dx = now.x - then.x, dy = now.y - then.y;
        // A displacement longer than the period's steps crossed an edge: not a move
        // on the plane.
        if ((dx == 0 && dy == 0) || uint64_t(std::abs(dx)) > p || uint64_t(std::abs(dy)) > p)
            continue;
        if (!repeats(h, t, p, z) || !proves(h, g, t, p, dx, dy))
            continue;
        uint64_t k = t - p;
        while (k >= 1 && h.has(k) && h.at(k).dir == h.at(k + p).dir)
            k--;
        hw.start = k + 1;
        hw.period = p;
        hw.dx = dx;
        hw.dy = dy;
        return hw;
    }
    return hw;
}

// The step of the first wrap-around within limit steps, or 0: the engine runs while
// the machine is too far from every edge to reach one, single steps near them.
uint64_t nearedges(world& w, uint64_t limit)
{
    uint64_t t = 0;
    while (t < limit) {
        const int x = w.m.x, y = w.m.y;
        const int room = std::min({x, scrw - 1 - x, y, scrh - 1 - y});  // steps that cannot cross
        // Each call of the engine compares the tables, so near an edge single steps
        // are the cheaper.
        if (room > 64) {
            const uint64_t k = std::min<uint64_t>(static_cast<uint64_t>(room), limit - t);
            runsteps(w.e, w.m, w.s, k);
            t += k;
            continue;
        }
        turingstep(w.m, w.s);
        t++;
        if (std::abs(w.m.x - x) > 1 || std::abs(w.m.y - y) > 1)
            return t;
    }
    return 0;
}

// The screen's edges: the pixels a wrap-around goes between.
template <class f>
void edges(f each)
{
    for (int y = 0; y < scrh; y++) {
        each(y * scrw);
        each(y * scrw + scrw - 1);
    }
    for (int x = 1; x < scrw - 1; x++) {
        each(x);
        each((scrh - 1) * scrw + x);
    }
}

// Where the search for the first wrap-around passed on its way, kept for the
// highway's pass to start from: the last two starts of its longest stretches, on
// the screen of twins twin, their steps counted from the rule's start.
struct passed {
    twins twin;
    snapshot at[2];
    uint64_t step[2] = {};
    bool kept[2] = {};
    uint64_t base = 0;  // the step the search began at
    // A line of pixels along an edge, a column (stripcolumn) or a row, watched for
    // whether the search read it before the wrap (stripread; true too where it
    // cannot tell); -1: none.
    int strip = -1;
    bool stripcolumn = true;
    bool stripread = false;
};

// Whether a pixel of way's strip holds a colour that is no twin: one read.
bool readstrip(const passed& way, const screen& s, const twins& twin)
{
    const int n = way.stripcolumn ? scrh : scrw;
    for (int u = 0; u < n; u++)
        if (twin.back[s.pix[way.stripcolumn ? u * scrw + way.strip : way.strip * scrw + u]] < 0)
            return true;
    return false;
}

// The step of the first wrap-around within limit steps, or 0, one step at a time;
// whether a step up to it read the strip of way (if any) noted there.
uint64_t wrapbysteps(world& w, uint64_t limit, passed* way = nullptr)
{
    const bool plain = plainmoves(w.m);
    const int strip = way ? way->strip : -1;
    for (uint64_t t = 1; t <= limit; t++) {
        const int x = w.m.x, y = w.m.y;
        if (strip >= 0 && (way->stripcolumn ? x : y) == strip)
            way->stripread = true;
        singlestep(w.m, w.s, plain);
        if (std::abs(w.m.x - x) > 1 || std::abs(w.m.y - y) > 1)
            return t;
    }
    return 0;
}

// The lines a wrap-around crosses: between two columns and between two rows, each
// pair neighbours on the torus. The screen's own are its edges; a mirror image's
// are where the mirror puts its edges.
struct edgelines {
    int col[2] = {scrw - 1, 0};
    int row[2] = {scrh - 1, 0};
};

// Whether the steps since those lines' pixels were last twins may have crossed one:
// a crossing reads the pixel on one side and ends on the other, read by the next
// step unless it is the last.
bool mayhavecrossed(const machine& m, const screen& s, const twins& twin, const edgelines& e)
{
    auto read = [&](int x, int y) { return (m.x == x && m.y == y) || twin.back[s.pix[y * scrw + x]] < 0; };
    for (int y = 0; y < scrh; y++)
        if (read(e.col[0], y) && read(e.col[1], y))
            return true;
    for (int x = 0; x < scrw; x++)
        if (read(x, e.row[0]) && read(x, e.row[1]))
            return true;
    return false;
}

bool mayhavewrapped(const world& w, const twins& twin)
{
    return mayhavecrossed(w.m, w.s, twin, edgelines{});
}

// The first wrap-around within limit steps, or 0, on a world w whose every colour
// has a twin (twin): the engine runs stretches of chunk steps, the edges made twins
// before each, and a stretch whose edges show it may have crossed one is run again
// in shorter ones, at last a step at a time. w is left at the wrap or the limit.
// The outer stretches' starts are kept in way, an inner one's in inner.
uint64_t wrapbystretches(world& w, const twins& twin, uint64_t limit, uint64_t chunk, passed& way, snapshot& inner,
                         int depth = 0)
{
    uint64_t done = 0;
    for (int i = 0; depth == 0 && i < 2; i++)
        way.kept[i] = false;
    while (done < limit) {
        const uint64_t k = std::min(chunk, limit - done);
        const int room = std::min({int(w.m.x), scrw - 1 - w.m.x, int(w.m.y), scrh - 1 - w.m.y});
        snapshot* kept = &inner;
        if (depth == 0) {
            const int slot = (done / chunk) % 2;
            kept = &way.at[slot];
            way.step[slot] = way.base + done;
            way.kept[slot] = true;
        }
        if (uint64_t(room) >= k) {  // too far from every edge to reach one
            if (depth == 0) {
                kept->m = w.m;
                std::memcpy(kept->s.pix, w.s.pix, sizeof w.s.pix);
            }
            runsteps(w.e, w.m, w.s, k);
            done += k;
            continue;
        }
        edges([&](int p) {
            if (twin.of[w.s.pix[p]] >= 0)
                w.s.pix[p] = static_cast<uint8_t>(twin.of[w.s.pix[p]]);
        });
        kept->m = w.m;
        std::memcpy(kept->s.pix, w.s.pix, sizeof w.s.pix);
        runsteps(w.e, w.m, w.s, k);
        if (!mayhavewrapped(w, twin)) {
            // The strip is on an edge, made twins again with them.
            if (way.strip >= 0 && readstrip(way, w.s, twin))
                way.stripread = true;
            done += k;
            continue;
        }
        w.m = kept->m;
        std::memcpy(w.s.pix, kept->s.pix, sizeof w.s.pix);
        const uint64_t at =
            depth == 0 ? wrapbystretches(w, twin, k, chunk / 64, way, inner, 1) : wrapbysteps(w, k, &way);
        if (at)
            return done + at;
        done += k;
    }
    return 0;
}

// The step of the first wrap-around within limit steps, or 0, run on w from the
// start, or from clear, a place before which it surely did not wrap; where it
// passed is kept in way. A machine in range with the usual moves only ever steps to
// a neighbour, so it wraps exactly when it crosses an edge, and the engine can run
// all but the stretch where it does.
uint64_t firstwrap(world& w, passed& way, snapshot& inner, const snapshot& start, uint64_t limit,
                   const takeup* clear)
{
    way.kept[0] = way.kept[1] = false;
    way.base = clear ? clear->step : 0;
    way.stripread = way.strip >= 0 && clear && readstrip(way, *clear->s, *clear->twin);
    if (way.base >= limit)
        return 0;
    copyinto(w, start);
    if (clear)
        takeupin(w, *clear);
    way.twin = maketwins(w, true);
    uint64_t at = 0;
    if (!way.twin.ok || !plainmoves(w.m)) {
        way.stripread = way.strip >= 0;  // not watched
        at = nearedges(w, limit - way.base);
    } else {
        puttwins(way.twin, w);
        at = wrapbystretches(w, way.twin, limit - way.base, uint64_t{1} << 16, way, inner);
    }
    return at ? way.base + at : 0;
}

// Where the settling run passed with no wrap-around behind it yet, across the
// screen's edges and across its mirror image's (watched as the settling run goes,
// on its screen of twins): the search for the first wrap takes up from the latest,
// and the highway's pass from either. Their screens are kept in a pool of four, one
// copy serving both while neither has wrapped.
struct edgewatch {
    const twins* twin = nullptr;
    int lines = 0;  // the sets of lines watched: 0, 1 (the rule's) or 2 (its mirror image's too)
    edgelines e[2];
    bool clear[2] = {};
    int kept[2] = {};                 // places kept of each, up to 2
    int slot[2][2] = {};              // their snapshots in pool, the latest first
    uint64_t step[2][2] = {};
    uint64_t last = ~uint64_t{0};     // the step last looked at
    snapshot* pool = nullptr;         // 4
    // The latest places of set i, as takeups (count of them).
    int near(int i, takeup out[2]) const
    {
        for (int j = 0; j < kept[i]; j++)
            out[j] = {step[i][j], &pool[slot[i][j]].m, &pool[slot[i][j]].s, twin};
        return kept[i];
    }
};

// settlemany's watch: each set of lines not yet crossed, its latest places on.
// Whether any set is still to be watched.
bool watchedges(uint64_t step, const world& w, void* arg)
{
    edgewatch& ew = *static_cast<edgewatch*>(arg);
    // The search asks at the start of each of its windows, which are short at first:
    // looked at that often, the copies would cost more than the steps they save.
    if (ew.last != ~uint64_t{0} && step < ew.last + watchgap)
        return true;
    ew.last = step;
    int going[2], count = 0;
    for (int i = 0; i < ew.lines; i++) {
        if (!ew.clear[i])
            continue;
        if (mayhavecrossed(w.m, w.s, *ew.twin, ew.e[i]))
            ew.clear[i] = false;
        else
            going[count++] = i;
    }
    if (count == 0)
        return false;
    // A snapshot none still holds: each going one lets its earlier go.
    bool held[4] = {};
    for (int i = 0; i < ew.lines; i++) {
        const bool goes = std::find(going, going + count, i) != going + count;
        for (int j = 0; j < ew.kept[i] - (goes && ew.kept[i] == 2); j++)
            held[ew.slot[i][j]] = true;
    }
    const int into = static_cast<int>(std::find(held, held + 4, false) - held);
    snapshot& p = ew.pool[into];
    p.m.x = w.m.x, p.m.y = w.m.y, p.m.dir = w.m.dir, p.m.state = w.m.state, p.m.input = w.m.input;
    std::memcpy(p.s.pix, w.s.pix, sizeof p.s.pix);
    for (int c = 0; c < count; c++) {
        const int i = going[c];
        ew.slot[i][1] = ew.slot[i][0];
        ew.step[i][1] = ew.step[i][0];
        ew.slot[i][0] = into;
        ew.step[i][0] = step;
        ew.kept[i] = std::min(ew.kept[i] + 1, 2);
    }
    return true;
}

}  // namespace

// What one thread classifies in, made once: a world is 700 KB, and making one anew
// for every rule of a sweep costs more than running most rules. An engine repacks
// when the tables it is handed change, so each is reused as it stands.
struct workspace::parts {
    twocopies two;   // firstrepeat's; its world a then runs firstwrap and observe
    passed wrapway;  // where firstwrap passed, for observe to take up from
    // Each rule of a group: where its settling run passed before it wrapped.
    edgewatch watches[lockstep];
    snapshot watchpool[lockstep][4];
    snapshot mirrorkept[2];  // a mirror image's places of those, mirrored
    snapshot inner;  // the start of wrapbystretches' inner stretch
    path h;          // observe's path
    std::vector<uint8_t> plane;  // pastwrap's ground, blank between its calls
    // Each rule of a group: its start, its run on a screen of twins, and where that
    // run passed.
    snapshot starts[lockstep];
    world twinned[lockstep];
    waypoint ways[lockstep];
    // A rule's mirror image: its start and where its settling run would have passed.
    snapshot mirrorstart;
    waypoint mirrorway;
};

workspace::workspace() : p(std::make_unique<parts>()) {}
workspace::~workspace() = default;

namespace {

// A highway that starts too near the first wrap for two of its periods to show
// before it: the machine at step end, the last before the wrap, stepped on on the
// plane that the screen is until it wraps (the screen with a margin of blank ground
// round it) for as many steps again as the path h holds, its path added to h, and
// the highway found at the end of that, kept when it starts by end. w is left as
// it was at end but for the machine.
highway pastwrap(workspace::parts& ws, world& w, path& h, uint64_t end, int lo[2], int hi[2])
{
    constexpr int margin = 1024, gw = scrw + 2 * margin, gh = scrh + 2 * margin;
    machine& m = w.m;
    if (!plainmoves(m))
        return {};
    std::vector<uint8_t>& g = ws.plane;
    if (g.empty())
        g.assign(static_cast<size_t>(gw) * gh, 0);
    for (int y = 0; y < scrh; y++)
        std::memcpy(&g[static_cast<size_t>((y + margin) * gw + margin)], w.s.pix + y * scrw, scrw);
    const uint64_t most = end + (end - h.first);
    int x = m.x, y = m.y, dir = m.dir, state = m.state;
    uint64_t t = end;
    lo[0] = hi[0] = x, lo[1] = hi[1] = y;
    while (t < most && x >= -margin && x < scrw + margin && y >= -margin && y < scrh + margin) {
        uint8_t& p = g[static_cast<size_t>((y + margin) * gw + x + margin)];
        const int input = p;
        const tableentry e = tableentryof(m, state, input);
        p = static_cast<uint8_t>(e.write);
        dir = (e.turn + dir) & 3;
        state = e.next;
        x += headings[dir][0];
        y += headings[dir][1];
        lo[0] = std::min(lo[0], x), hi[0] = std::max(hi[0], x), lo[1] = std::min(lo[1], y), hi[1] = std::max(hi[1], y);
        h.marks.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(state),
                           static_cast<int16_t>(input), static_cast<int16_t>(dir)});
        h.last = ++t;
    }
    const ground plane{g.data(), gw, -margin, -margin, scrw + margin, scrh + margin};
    highway hw = findhighway(h, plane, t);
    // The ground blank again: the screen's rectangle and every cell visited beyond.
    for (int y0 = 0; y0 < scrh; y0++)
        std::memset(&g[static_cast<size_t>((y0 + margin) * gw + margin)], 0, scrw);
    for (uint64_t k = end; k < t; k++) {
        const mark& at = h.at(k);
        g[static_cast<size_t>((at.y + margin) * gw + at.x + margin)] = 0;
    }
    return hw.found() && hw.start <= end ? hw : highway{};
}

// The first wrap-around within limit steps, and a highway before it: the path of
// the last stretch before the wrap (or the limit) is kept step by step, longer
// each time the highway's first step lies at the start of the stretch.
// clear: the latest places the settling run passed with no wrap-around behind it
// (nclear of them, the latest first); more: other places it passed.
//
// With a line strip (a column or a row through 0, or none), it says whether the
// mirror image about a line that puts its edge beside that one, between the strip
// and the next line in, has these figures mirrored. The two tori differ only in
// where the plane is cut: on either side of the strip. So they do when the strip
// starts blank, as the ground beyond the screen is, and no step reads it nor ends
// on it up to the last step on the plane; then the first wrap is one across the
// other edges for both, and their paths, screens and planes are mirror images but
// for the blank strip, as long as the steps on past the wrap keep off the plane's
// last line on either side (which mirrors to a line beyond the other's plane).
bool observe(workspace::parts& ws, const snapshot& start, uint64_t limit, const waypoint& way, const twins& twin,
             const takeup clear[], int nclear, std::span<const takeup> more, outcome& out, int strip = -1,
             bool stripcolumn = true)
{
    // A crossing reads the pixel on the edge it leaves; the one it lands on is read
    // only by a later step, none when it is the last.
    const bool crossed = out.cols[0] || out.cols[scrw - 1] || out.rows[0] || out.rows[scrh - 1] || !out.tracked;
    ws.wrapway.kept[0] = ws.wrapway.kept[1] = false;
    ws.wrapway.strip = strip;
    ws.wrapway.stripcolumn = stripcolumn;
    ws.wrapway.stripread = false;
    world& w = ws.two.a;
    out.wrap = crossed ? firstwrap(w, ws.wrapway, ws.inner, start, limit, nclear > 0 ? &clear[0] : nullptr) : 0;
    bool mirrors = strip >= 0 && !ws.wrapway.stripread;
    // Where the highway's pass may take up from.
    takeup near[8];
    int nnear = 0;
    if (way.kept)
        near[nnear++] = {way.at, &way.m, &way.s, &twin};
    for (int i = 0; i < 2; i++)
        if (ws.wrapway.kept[i])
            near[nnear++] = {ws.wrapway.step[i], &ws.wrapway.at[i].m, &ws.wrapway.at[i].s, &ws.wrapway.twin};
    for (int i = 0; i < nclear; i++)
        near[nnear++] = clear[i];
    for (size_t i = 0; i < more.size() && nnear < 8; i++)
        near[nnear++] = more[i];
    const uint64_t end = out.wrap ? out.wrap - 1 : limit;  // the last step on the plane
    path& h = ws.h;
    h.marks.reserve(longeststretch + 1);
    for (uint64_t stretch = firststretch;; stretch *= 4) {
        stretch = std::min(stretch, longeststretch);
        const uint64_t from = end > stretch ? end - stretch : 0;
        runto(w, start, from, std::span<const takeup>(near, static_cast<size_t>(nnear)));
        h.marks.clear();
        h.add(from, w.m);
        walkpath(w, h, from, end);
        if (mirrors) {
            const int at = stripcolumn ? w.m.x : w.m.y;
            mirrors = at != strip;
            if (mirrors && out.wrap) {  // the wrap's move: not across the strip's edge
                const tableentry e = tableentryof(w.m, w.m.state, w.s.pix[pixoffset(w.m.x, w.m.y)]);
                const int dir = (e.turn + w.m.dir) & 3;
                const int to = at + headings[dir][stripcolumn ? 0 : 1];
                mirrors = to >= 0 && to < (stripcolumn ? scrw : scrh);
            }
        }
        out.hw = findhighway(h, onscreen(w.s), end);
        if (!out.hw.found() && out.wrap) {
            constexpr int margin = 1024;
            int lo[2] = {-margin, -margin}, hi[2] = {};  // as at the plane's edge, unless it walks
            out.hw = pastwrap(ws, w, h, end, lo, hi);
            const int a = stripcolumn ? 0 : 1;
            mirrors = mirrors && lo[a] > -margin && hi[a] < (stripcolumn ? scrw : scrh) + margin;
        }
        if (!out.hw.found() || out.hw.start > from || from == 0 || stretch == longeststretch)
            return mirrors;
    }
}

// Whether the column (or row) at of s is all colour 0.
bool blankline(const screen& s, bool column, int at)
{
    for (int u = 0; u < (column ? scrh : scrw); u++)
        if (s.pix[column ? u * scrw + at : at * scrw + u])
            return false;
    return true;
}

// The heading and the turns of a mirror image: about a column east and west change
// places, about a row north and south; every turn goes the other way.
int16_t mirroredheading(const mirrorline& line, int dir)
{
    return static_cast<int16_t>(((line.column ? -dir : 2 - dir) % 4 + 4) % 4);
}

// The machine's variables mirrored about line (its tables left as they are).
void mirrorvars(const mirrorline& line, const machine& from, machine& to)
{
    to.x = static_cast<int16_t>(line.column ? mirrored(line, from.x) : from.x);
    to.y = static_cast<int16_t>(line.column ? from.y : mirrored(line, from.y));
    to.dir = mirroredheading(line, from.dir);
    to.state = from.state;
    to.input = from.input;
}

void mirrorscreen(const mirrorline& line, const screen& from, screen& to)
{
    if (!line.column) {
        for (int y = 0; y < scrh; y++)
            std::memcpy(to.pix + y * scrw, from.pix + mirrored(line, y) * scrw, scrw);
        return;
    }
    int col[scrw];
    for (int x = 0; x < scrw; x++)
        col[x] = mirrored(line, x);
    for (int y = 0; y < scrh; y++) {
        const uint8_t* row = from.pix + y * scrw;
        uint8_t* into = to.pix + y * scrw;
        for (int x = 0; x < scrw; x++)
            into[x] = row[col[x]];
    }
}

// Whether the mirror image's edge figures are the rule's own mirrored, as they are
// when the machine never came between the columns (or rows) that are an edge in
// either: 0 and the last, and those the mirror puts there, at and one past twice the
// line (mod the screen's size). A move between two of them reads the one it leaves
// and lands on the other, read by the next step unless it is the last. With those
// untouched, the machine's moves and the plane's ground are the same in the two
// but for that line of pixels, which must then start blank in both, as the plane
// beyond the screen is.
bool mirrorsame(const mirrorline& line, const snapshot& start, const machine& last, const outcome& o)
{
    if (!o.tracked)
        return false;
    const int n = line.column ? scrw : scrh;
    const int edge[2] = {0, ((2 * line.at) % n + n) % n};
    const auto& touched = line.column ? std::span<const bool>(o.cols) : std::span<const bool>(o.rows);
    for (int v : edge) {
        if (touched[static_cast<size_t>(v)] || (line.column ? last.x : last.y) == v)
            return false;
        for (int u = 0; u < (line.column ? scrh : scrw); u++)
            if (start.s.pix[line.column ? u * scrw + v : v * scrw + u])
                return false;
    }
    return true;
}

// The mirror image of a start: the turns reversed, the position, heading and screen
// mirrored, exactly what the mirror image of its rule starts from.
void mirrorstart(const mirrorline& line, const snapshot& from, snapshot& to)
{
    to.m = from.m;
    for (int s = 0; s < nstates; s++)
        for (int c = 0; c < ncolors; c++)
            to.m.turn[s][c] = static_cast<int16_t>(((-from.m.turn[s][c]) % 4 + 4) % 4);
    mirrorvars(line, from.m, to.m);
    mirrorscreen(line, from.s, to.s);
}

// The edge figures of the mirror image of the rule that started at start, which
// classifying found o of and left at last: its own first wrap and highway, its run
// taken up from the mirror image of where the settling run passed, unless they
// are plainly the rule's own mirrored (mirrors: observe found them so).
void observemirror(workspace::parts& ws, const mirrorline& line, const snapshot& start, const machine& last,
                   const waypoint& way, const twins& twin, const edgewatch& ew, uint64_t limit, bool mirrors,
                   outcome& o)
{
    o.hasmirror = true;
    if (mirrors || mirrorsame(line, start, last, o)) {
        o.mirror = {o.wrap, o.hw};
        (line.column ? o.mirror.hw.dx : o.mirror.hw.dy) *= -1;
        return;
    }
    mirrorstart(line, start, ws.mirrorstart);
    waypoint& mw = ws.mirrorway;
    mw.step = way.step;
    mw.kept = way.kept;
    mw.at = way.at;
    if (way.kept) {
        mw.m = way.m;
        mirrorvars(line, way.m, mw.m);
        mirrorscreen(line, way.s, mw.s);
    }
    outcome mo;
    mo.tracked = o.tracked;
    for (int x = 0; x < scrw; x++)
        mo.cols[static_cast<size_t>(x)] = o.cols[static_cast<size_t>(line.column ? mirrored(line, x) : x)];
    for (int y = 0; y < scrh; y++)
        mo.rows[static_cast<size_t>(y)] = o.rows[static_cast<size_t>(line.column ? y : mirrored(line, y))];
    // The places before the mirror image's first wrap, mirrored.
    takeup clear[2];
    const int nclear = ew.lines == 2 ? ew.near(1, clear) : 0;
    for (int i = 0; i < nclear; i++) {
        snapshot& into = ws.mirrorkept[i];
        into.m = ws.mirrorstart.m;
        mirrorvars(line, *clear[i].m, into.m);
        mirrorscreen(line, *clear[i].s, into.s);
        clear[i].m = &into.m;
        clear[i].s = &into.s;
    }
    observe(ws, ws.mirrorstart, limit, mw, twin, clear, nclear, {}, mo);
    o.mirror = {mo.wrap, mo.hw};
}

}  // namespace

void mirrorimage(const mirrorline& line, machine& m, screen& s)
{
    auto from = std::make_unique<snapshot>(), to = std::make_unique<snapshot>();
    from->m = m;
    from->s = s;
    mirrorstart(line, *from, *to);
    m = to->m;
    s = to->s;
}

void classifymany(workspace& work, world* const w[], int k, uint64_t n, outcome out[], const mirrorline* mirror)
{
    workspace::parts& ws = *work.p;
    for (int first = 0; first < k; first += lockstep) {
        const int count = std::min(lockstep, k - first);
        twins twin[lockstep];
        world* tw[lockstep];
        waypoint* way[lockstep];
        settlewatch watch[lockstep];
        for (int i = 0; i < count; i++) {
            world& x = *w[first + i];
            out[first + i] = outcome{};
            ws.starts[i].m = x.m;
            ws.starts[i].s = x.s;
            twin[i] = maketwins(x);
            tw[i] = &ws.twinned[i];
            copyinto(*tw[i], x);
            // The engine's pausing and timing start afresh, as for a new one: what
            // the search does must not hang on the rule run here before.
            tw[i]->e.set(tw[i]->e.given());
            puttwins(twin[i], *tw[i]);
            // Where the highway's pass starts on a machine that never wraps around.
            way[i] = &ws.ways[i];
            way[i]->kept = false;
            way[i]->step = n > firststretch ? n - firststretch : 0;
            // The edges watched: the rule's own and its mirror image's, where the
            // twins show what was read and a move can only cross to a neighbour.
            edgewatch& ew = ws.watches[i];
            ew = {};
            ew.twin = &twin[i];
            ew.pool = ws.watchpool[i];
            if (twin[i].ok && plainmoves(x.m)) {
                ew.lines = 1;
                if (mirror) {
                    edgelines& e = ew.e[ew.lines++];
                    int* pair = mirror->column ? e.col : e.row;
                    pair[0] = mirrored(*mirror, (mirror->column ? scrw : scrh) - 1);
                    pair[1] = mirrored(*mirror, 0);
                }
                ew.clear[0] = ew.clear[1] = true;
                for (int j = 0; j < 4; j++)
                    ew.pool[j].m = x.m;
            }
            watch[i] = ew.lines ? settlewatch{watchedges, &ew} : settlewatch{};
        }
        // The searches side by side, in lock-step: each finds what it finds alone,
        // so a verdict does not hang on the rules beside it.
        settled c[lockstep];
        settlemany(tw, count, n, way, c, watch, watchevery);
        for (int i = 0; i < count; i++) {
            outcome& o = out[first + i];
            world& x = *w[first + i];
            takeback(twin[i], *tw[i], x, o);
            if (c[i].lambda > 0) {
                // The twins only delay the repeat, by at most one period, and one
                // step more as the search compares the colour last read, a twin at a
                // first visit.
                o.cycled = true;
                o.lambda = c[i].lambda;
                const uint64_t lo = c[i].muexact && c[i].mu > c[i].lambda + 1 ? c[i].mu - c[i].lambda - 1 : 0;
                // Where the settling run passed: its waypoint and the places its
                // watch kept.
                takeup near[5];
                int nnear = 0;
                if (way[i]->kept)
                    near[nnear++] = {way[i]->at, &way[i]->m, &way[i]->s, &twin[i]};
                for (int set = 0; set < ws.watches[i].lines; set++)
                    nnear += ws.watches[i].near(set, near + nnear);
                o.mu = firstrepeat(ws.two, ws.starts[i], c[i].lambda, lo, c[i].mu,
                                   std::span<const takeup>(near, static_cast<size_t>(nnear)));
                o.steps = o.mu + o.lambda;
            } else {
                o.steps = n;
            }
            const uint64_t limit = o.cycled ? std::min(n, o.steps) : n;
            takeup clear[2];
            const int nclear = ws.watches[i].near(0, clear);
            // The line beside the edge, where the mirror's edge lies next to it.
            const int strip = mirror && mirrored(*mirror, 0) == 0 && blankline(ws.starts[i].s, mirror->column, 0) ? 0 : -1;
            takeup more[2];
            const int nmore = ws.watches[i].lines == 2 ? ws.watches[i].near(1, more) : 0;
            const bool mirrors = observe(ws, ws.starts[i], limit, *way[i], twin[i], clear, nclear,
                                         std::span<const takeup>(more, static_cast<size_t>(nmore)), o, strip,
                                         !mirror || mirror->column);
            if (mirror)
                observemirror(ws, *mirror, ws.starts[i], x.m, *way[i], twin[i], ws.watches[i], limit, mirrors, o);
        }
    }
}

outcome classify(workspace& work, world& w, uint64_t n)
{
    world* one = &w;
    outcome out;
    classifymany(work, &one, 1, n, &out);
    return out;
}
