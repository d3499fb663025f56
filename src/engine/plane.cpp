#include "plane.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "planecells.h"

// The plane's cells in chunks, and its fast loop.
//
// The fast loop steps from one packed table, by [row][colour], a row for each state
// and heading (the state's index: the state itself for 0..63, then one for each
// value outside the tables that a rule can enter, so the exact state is never
// lost). An entry holds the colour written, the next row and the move as an offset
// in the chunk: one read of the cell, one of the rule, a write, an add, and a bit
// set for the cell read (off the chain from step to step), from which the touched
// box is worked out when asked. While the machine is at least eight cells inside its
// chunk, eight steps run with no test at all; elsewhere each step checks for the
// chunk's edge.

namespace {

constexpr int side = planeside;

int64_t floordiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The fast loop's rule: bits 0-7 the colour written, 8-23 the next row (times 256),
// 24-31 where the colour ahead is in near's word, 32-63 the move in the chunk.
constexpr uint32_t rowbits = 0xffff00;
// The four neighbours' colours in one word, read while the rule is on its way, so
// that the colour the machine moves onto is a shift away rather than a read: bytes
// north, east, south, west. Each is read alone: a wider read over the cell the last
// step wrote would wait for that write to reach the cache.
inline uint32_t near(const uint8_t* pix, int q)
{
    return uint32_t(pix[q - side]) | uint32_t(pix[q + 1]) << 8 | uint32_t(pix[q + side]) << 16 |
           uint32_t(pix[q - 1]) << 24;
}
constexpr uint8_t aheadshift[4] = {0, 8, 16, 24};  // N, E, S, W

bool usualmoves(const machine& m)
{
    return std::memcmp(m.inc, headings, sizeof headings) == 0;
}

}  // namespace

// The slabs: the first small, for the many planes (a sweep's) that never leave the
// screen's chunks; each one twice the last up to lastslab.
constexpr size_t firstslab = size_t(64) << 10, lastslab = size_t(2) << 20;

chunk* chunkslabs::take()
{
    if (left == 0) {
        const size_t bytes = slabs.empty() ? firstslab : std::min(lastslab, slabs.back().bytes * 2);
        void* at = std::malloc(bytes);
        if (!at)
            return nullptr;
        slabs.push_back({at, bytes});
        left = bytes / sizeof(chunk);
    }
    const slab& s = slabs.back();
    chunk* c = static_cast<chunk*>(s.at) + (s.bytes / sizeof(chunk) - left);
    left--;
    return new (c) chunk();
}

chunkslabs::~chunkslabs()
{
    for (const slab& s : slabs)
        std::free(s.at);
}

chunk* planecells::blank() const
{
    if (spare.empty())
        return slabs.take();
    chunk* c = spare.back();
    spare.pop_back();
    return new (c) chunk();
}

chunk* planecells::find(int64_t cx, int64_t cy) const
{
    auto it = map.find(chunkkey{cx, cy});
    if (it != map.end())
        return it->second;
    return stowed.empty() || !marked(chunkkey{cx, cy}) ? nullptr : unstow(cx, cy);
}

namespace {

size_t markof(const chunkkey& k, size_t words)
{
    const uint64_t h = (static_cast<uint64_t>(k.cx) * 0x9e3779b97f4a7c15ull ^ static_cast<uint64_t>(k.cy)) *
                       0xbf58476d1ce4e5b9ull;
    return static_cast<size_t>(h >> 32) & (words * 64 - 1);
}

}  // namespace

bool planecells::marked(const chunkkey& k) const
{
    const size_t i = markof(k, marks.size());
    return marks[i / 64] >> (i % 64) & 1;
}

// The marks grow with stowed, eight bits a chunk or more, so that few looks for a
// new chunk search it in vain.
void planecells::mark(const chunkkey& k)
{
    if (marks.size() * 64 < stowed.size() * 8 || marks.empty()) {
        marks.assign(std::max<size_t>(1024, marks.size() * 2), 0);
        for (const auto& [key, c] : stowed) {
            const size_t i = markof(key, marks.size());
            marks[i / 64] |= uint64_t(1) << (i % 64);
        }
    }
    const size_t i = markof(k, marks.size());
    marks[i / 64] |= uint64_t(1) << (i % 64);
}

chunk* planecells::unstow(int64_t cx, int64_t cy) const
{
    auto it = stowed.find(chunkkey{cx, cy});
    if (it == stowed.end())
        return nullptr;
    const bool fresh = spare.empty();
    chunk* c = blank();
    if (!c)
        throw std::bad_alloc();
    for (uint32_t e : it->second.cells) {
        const uint32_t i = e >> 8;
        if (i < sizeof c->pix)
            c->pix[i] = static_cast<uint8_t>(e);
        else
            c->seen[i - sizeof c->pix] = static_cast<uint8_t>(e);
    }
    c->cx = cx;
    c->cy = cy;
    c->used = ++clock;
    bytes += (fresh ? sizeof(chunk) : 0) - it->second.bytes();
    stowed.erase(it);
    map.emplace(chunkkey{cx, cy}, c);
    restored++;
    return c;
}

void planecells::holdall() const
{
    while (!stowed.empty()) {
        const chunkkey k = stowed.begin()->first;
        unstow(k.cx, k.cy);
    }
}

// Stows c unless its record would take half its size or more, or more than the cap
// leaves.
bool planecells::stow(chunk* c)
{
    static_assert(sizeof c->pix + sizeof c->seen < (1u << 24), "an index fits in 24 bits");
    // The bytes that are not 0, looked for 64 at a time (most of a chunk far behind
    // a highway is blank), into a record of at most the most that saves memory.
    constexpr uint32_t npix = sizeof c->pix, nall = npix + sizeof c->seen;
    static_assert(offsetof(chunk, seen) == npix && nall % 64 == 0, "pix and seen one array of whole blocks");
    constexpr size_t most = (sizeof(chunk) / 2 - sizeof(stowedchunk)) / sizeof(uint32_t);
    uint32_t found[most];
    size_t n = 0;
    const uint8_t* all = c->pix;
    for (uint32_t i = 0; i < nall; i += 64) {
        uint64_t w[8], any = 0;
        std::memcpy(w, all + i, sizeof w);
        for (uint64_t v : w)
            any |= v;
        if (any == 0)
            continue;
        for (uint32_t k = 0; k < 8; k++) {
            // A bit for each byte of the word that is not 0, the lowest first.
            uint64_t m = w[k] | w[k] >> 4;
            m |= m >> 2;
            m |= m >> 1;
            for (m &= 0x0101010101010101ull; m != 0; m &= m - 1) {
                const int b = std::countr_zero(m) / 8;
                if (n == most)
                    return false;
                found[n++] = (i + k * 8 + static_cast<uint32_t>(b)) << 8 | static_cast<uint8_t>(w[k] >> (b * 8));
            }
        }
    }
    const uint64_t need = sizeof(stowedchunk) + n * sizeof(uint32_t);
    if (bytes + need > cap)
        return false;
    stowedchunk s;
    s.cells.assign(found, found + n);
    for (size_t i = n; i-- > 0 && (found[i] >> 8) >= npix;) {
        const uint32_t j = (found[i] >> 8) - npix;
        const auto v = static_cast<uint8_t>(found[i]);
        const int y = static_cast<int>(j) / (planeside / 8), x = static_cast<int>(j) % (planeside / 8) * 8;
        s.x0 = std::min(s.x0, x + std::countr_zero(v));
        s.x1 = std::max(s.x1, x + std::bit_width(v) - 1);
        s.y0 = std::min(s.y0, y);
        s.y1 = std::max(s.y1, y);
    }
    for (int d = 0; d < 4; d++)
        if (c->nb[d])
            c->nb[d]->nb[(d + 2) & 3] = nullptr;
    if (last == c)
        last = nullptr;
    bytes += s.bytes();
    const chunkkey k{c->cx, c->cy};
    stowed.emplace(k, std::move(s));
    mark(k);
    map.erase(k);
    spare.push_back(c);
    return true;
}

// The oldest chunks stowed, all but half of keep; keep doubled when that freed too
// few of them, or when the machine keeps coming back to the stowed ones.
void planecells::sweep()
{
    oldest.clear();
    for (const auto& [k, c] : map)
        oldest.push_back(c);
    const size_t n = oldest.size() - keep / 2;
    std::nth_element(oldest.begin(), oldest.begin() + static_cast<std::ptrdiff_t>(n), oldest.end(),
                     [](const chunk* a, const chunk* b) { return a->used < b->used; });
    size_t done = 0;
    for (size_t i = 0; i < n; i++)
        done += stow(oldest[i]);
    if (done < n / 2 || restored > done)
        keep *= 2;
    restored = 0;
}

chunk* planecells::get(int64_t cx, int64_t cy)
{
    if (chunk* c = find(cx, cy))
        return c;
    if (map.size() >= keep)
        sweep();
    if (spare.empty() && bytes + sizeof(chunk) > cap)
        return nullptr;
    const bool fresh = spare.empty();
    chunk* c = blank();
    if (!c)
        return nullptr;
    c->cx = cx;
    c->cy = cy;
    c->used = ++clock;
    map.emplace(chunkkey{cx, cy}, c);
    bytes += fresh ? sizeof(chunk) : 0;
    return c;
}

chunk* planecells::neighbour(chunk* c, int d)
{
    if (chunk* n = c->nb[d]) {
        n->used = ++clock;
        return n;
    }
    chunk* n = get(c->cx + dxof4[d], c->cy + dyof4[d]);
    if (n) {
        n->used = ++clock;
        c->nb[d] = n;
        n->nb[(d + 2) & 3] = c;
    }
    return n;
}

chunk* planecells::at(int64_t x, int64_t y, bool make)
{
    const int64_t cx = floordiv(x, side), cy = floordiv(y, side);
    if (last && last->cx == cx && last->cy == cy)
        return last;
    chunk* c = make ? get(cx, cy) : find(cx, cy);
    if (c) {
        c->used = ++clock;
        last = c;
    }
    return c;
}

uint8_t planecells::cell(int64_t x, int64_t y)
{
    chunk* c = at(x, y, false);
    return c ? c->pix[localof(x, y)] : 0;
}

uint8_t planecells::cell(int64_t x, int64_t y) const
{
    chunk* c = find(floordiv(x, side), floordiv(y, side));
    return c ? c->pix[localof(x, y)] : 0;
}

int planecells::localof(int64_t x, int64_t y)
{
    return static_cast<int>((y - floordiv(y, side) * side) * side + (x - floordiv(x, side) * side));
}

namespace {

// The box b grown to hold the box x0..x1, y0..y1 of chunk cx, cy.
void addbox(planebox& b, int64_t cx, int64_t cy, int x0, int y0, int x1, int y1)
{
    const int64_t ox = cx * side, oy = cy * side;
    if (b.empty())
        b = {ox + x0, oy + y0, ox + x1, oy + y1};
    b = {std::min(b.x0, ox + x0), std::min(b.y0, oy + y0), std::max(b.x1, ox + x1), std::max(b.y1, oy + y1)};
}

}  // namespace

planebox planecells::touched() const
{
    planebox b;
    for (const auto& [k, c] : map) {
        uint8_t cols[side / 8] = {};
        int y0 = -1, y1 = -1;
        for (int y = 0; y < side; y++) {
            uint8_t any = 0;
            for (int i = 0; i < side / 8; i++) {
                cols[i] |= c->seen[y * side / 8 + i];
                any |= c->seen[y * side / 8 + i];
            }
            if (any) {
                if (y0 < 0)
                    y0 = y;
                y1 = y;
            }
        }
        if (y0 < 0)
            continue;
        int x0 = side, x1 = -1;
        for (int x = 0; x < side; x++)
            if (cols[x / 8] >> (x % 8) & 1) {
                x0 = std::min(x0, x);
                x1 = x;
            }
        addbox(b, c->cx, c->cy, x0, y0, x1, y1);
    }
    for (const auto& [k, c] : stowed)
        if (c.x1 >= 0)
            addbox(b, k.cx, k.cy, c.x0, c.y0, c.x1, c.y1);
    return b;
}

planecells::planecells(const planecells& o)
    : stowed(o.stowed), marks(o.marks), cap(o.cap), keep(o.keep), start(o.start), found(o.found), jump(o.jump)
{
    map.reserve(o.map.size());
    for (const auto& [k, c] : o.map) {
        chunk* n = slabs.take();
        if (!n)
            throw std::bad_alloc();
        std::memcpy(n->pix, c->pix, sizeof n->pix);
        std::memcpy(n->seen, c->seen, sizeof n->seen);
        n->cx = c->cx;
        n->cy = c->cy;
        n->used = c->used;
        map.emplace(k, n);
    }
    clock = o.clock;
    bytes = map.size() * sizeof(chunk);
    for (const auto& [k, c] : stowed)
        bytes += c.bytes();
}

plane::plane() : cells(std::make_unique<planecells>()) { startup(m); }
plane::plane(const plane& o)
    : m(o.m), x(o.x), y(o.y), steps(o.steps), cap(o.cap), jumped(o.jumped),
      cells(std::make_unique<planecells>(*o.cells))
{
}
plane& plane::operator=(const plane& o)
{
    if (this != &o) {
        m = o.m;
        x = o.x;
        y = o.y;
        steps = o.steps;
        cap = o.cap;
        jumped = o.jumped;
        cells = std::make_unique<planecells>(*o.cells);
    }
    return *this;
}
plane::~plane() = default;

void placeplane(plane& p, const machine& m, const screen& s, uint64_t cap)
{
    p.cells = std::make_unique<planecells>();
    planecells& c = *p.cells;
    c.cap = std::max<uint64_t>(cap, screenchunks * sizeof(chunk));  // the screen's own chunks
    p.cap = cap;
    p.m = m;
    p.x = foldrem(m.x, scrw);
    p.y = foldrem(m.y, scrh);
    p.steps = 0;
    p.jumped = 0;
    for (int y = 0; y < scrh; y++)
        for (int x = 0; x < scrw; x++)
            c.at(x, y, true)->pix[planecells::localof(x, y)] = s.pix[y * scrw + x];
    c.start = std::make_shared<planestart>(planestart{m, s});
}

uint8_t planecolor(const plane& p, int64_t x, int64_t y)
{
    const planecells& c = *p.cells;
    if (p.jumped)
        return jumpedcolor(c, x, y);
    return c.cell(x, y);
}

planebox touchedbox(const plane& p)
{
    const planecells& c = *p.cells;
    planebox b = c.touched();
    if (p.jumped && c.jump.periods > 0 && !c.jump.box.empty()) {
        const jumpdata& j = c.jump;
        const int64_t ox = j.dx * static_cast<int64_t>(j.periods), oy = j.dy * static_cast<int64_t>(j.periods);
        b.x0 = std::min(b.x0, j.box.x0 + ox);
        b.x1 = std::max(b.x1, j.box.x1 + ox);
        b.y0 = std::min(b.y0, j.box.y0 + oy);
        b.y1 = std::max(b.y1, j.box.y1 + oy);
    }
    return b;
}

std::array<uint64_t, 256> colorcounts(const plane& p)
{
    std::array<uint64_t, 256> n{};
    for (const auto& [k, c] : p.cells->map)
        for (uint8_t v : c->pix)
            n[v]++;
    for (const auto& [k, c] : p.cells->stowed)
        for (uint32_t e : c.cells)
            if ((e >> 8) < planeside * planeside)
                n[e & 0xff]++;
    n[0] = 0;
    if (p.jumped)
        for (int v = 1; v < 256; v++)
            n[v] += static_cast<uint64_t>(p.cells->jump.delta[v]) * p.cells->jump.periods;
    return n;
}

uint64_t planebytes(const plane& p)
{
    return p.cells->bytes;
}

planefound foundon(const plane& p)
{
    return p.cells->found;
}

std::string outgrew(const plane& p)
{
    const uint64_t cap = p.cells->cap;
    const std::string size = cap % (1 << 20) == 0 ? std::to_string(cap >> 20) + " MiB" : std::to_string(cap >> 10) + " KiB";
    return "the pattern outgrew " + size + " at step " + std::to_string(p.steps + 1);
}

bool planestep(plane& p)
{
    planecells& c = *p.cells;
    machine& m = p.m;
    chunk* ch = c.at(p.x, p.y, true);
    if (!ch)
        return false;
    const int q = planecells::localof(p.x, p.y);
    uint8_t& v = ch->pix[q];
    ch->seen[q >> 3] |= static_cast<uint8_t>(1 << (q & 7));
    m.input = v;
    const tableentry e = tableentryof(m, m.state, m.input);
    v = static_cast<uint8_t>(e.write);
    m.dir = static_cast<int16_t>(foldrem(static_cast<int16_t>(e.turn + m.dir), 4));
    m.state = e.next;
    p.x += m.inc[m.dir][0];
    p.y += m.inc[m.dir][1];
    p.steps++;
    return true;
}

// The fast loop's table, packed again when the machine's tables changed.
void planecells::pack(const machine& m)
{
    if (packed && std::memcmp(turn, m.turn, sizeof turn) == 0 && std::memcmp(output, m.output, sizeof output) == 0 &&
        std::memcmp(nextstate, m.nextstate, sizeof nextstate) == 0)
        return;
    std::memcpy(turn, m.turn, sizeof turn);
    std::memcpy(output, m.output, sizeof output);
    std::memcpy(nextstate, m.nextstate, sizeof nextstate);
    packed = true;
    extra.clear();
    for (int s = 0; s < nstates; s++)
        for (int k = 0; k < ncolors; k++) {
            const int16_t ns = m.nextstate[s][k];
            if ((ns < 0 || ns >= nstates) && std::find(extra.begin(), extra.end(), ns) == extra.end())
                extra.push_back(ns);
        }
    fits = extra.size() < maxextra;
    if (!fits)
        return;
    // One more index for a starting state outside the tables that no rule enters.
    const int nrows = (nstates + static_cast<int>(extra.size()) + 1) * 4;
    table.assign(static_cast<size_t>(nrows) * 256, 0);
    for (int si = 0; si < nrows / 4; si++)
        for (int d = 0; d < 4; d++)
            for (int k = 0; k < 256; k++) {
                int16_t out = 0, trn = 0, ns = 0;
                if (si < nstates && k < ncolors) {
                    out = m.output[si][k];
                    trn = m.turn[si][k];
                    ns = m.nextstate[si][k];
                }
                const int nd = foldrem(static_cast<int16_t>(trn + d), 4);
                const uint32_t nrow = static_cast<uint32_t>(indexof(ns) * 4 + nd);
                const int32_t move = dyof4[nd] * side + dxof4[nd];
                table[static_cast<size_t>((si * 4 + d) * 256 + k)] = (uint64_t(static_cast<uint32_t>(move)) << 32) |
                                                                     (uint64_t(aheadshift[nd]) << 24) | (nrow << 8) |
                                                                     static_cast<uint8_t>(out);
            }
}

int planecells::indexof(int16_t state) const
{
    if (state >= 0 && state < nstates)
        return state;
    auto it = std::find(extra.begin(), extra.end(), state);
    return it == extra.end() ? nstates + static_cast<int>(extra.size()) : nstates + static_cast<int>(it - extra.begin());
}

int16_t planecells::stateof(int index, int16_t was) const
{
    if (index < nstates)
        return static_cast<int16_t>(index);
    if (index - nstates < static_cast<int>(extra.size()))
        return extra[static_cast<size_t>(index - nstates)];
    return was;  // the starting state no rule enters, kept as it was
}

namespace {

// Whether eight steps from local offset q stay in the chunk, and the cell ahead of
// them: at least eight cells from each edge.
inline bool roomy(int q)
{
    return static_cast<unsigned>((q & (side - 1)) - 8) < side - 16 && static_cast<unsigned>((q >> planeshift) - 8) < side - 16;
}

// n steps by the packed table of a machine with the usual moves and a heading in
// 0..3; fewer when a chunk it needs is beyond the cap. Returns the steps taken.
uint64_t walk(plane& p, planecells& c, uint64_t n)
{
    machine& m = p.m;
    chunk* ch = c.at(p.x, p.y, true);
    if (!ch)
        return 0;
    const uint64_t* tab = c.table.data();
    int q = planecells::localof(p.x, p.y);
    uint32_t row = static_cast<uint32_t>(c.indexof(m.state) * 4 + m.dir) << 8;
    uint32_t read = static_cast<uint32_t>(m.input);
    uint64_t left = n;
    while (left > 0) {
        if (left >= 8 && roomy(q)) {
            uint8_t* pix = ch->pix;
            uint8_t* seen = ch->seen;
            read = pix[q];
#pragma GCC unroll 8
            for (int i = 0; i < 8; i++) {
                seen[q >> 3] |= static_cast<uint8_t>(1 << (q & 7));
                const uint32_t around = near(pix, q);
                const uint64_t r = tab[row | read];
                pix[q] = static_cast<uint8_t>(r);
                row = static_cast<uint32_t>(r) & rowbits;
                q += static_cast<int32_t>(r >> 32);
                if (i < 7)
                    read = (around >> ((r >> 24) & 31)) & 0xff;
            }
            left -= 8;
            continue;
        }
        // One step with the test for the chunk's edge.
        const int lx = q & (side - 1), ly = q >> planeshift;
        const uint32_t cell = ch->pix[q];
        const uint64_t r = tab[row | cell];
        const uint32_t nrow = static_cast<uint32_t>(r) & rowbits;
        const int nd = static_cast<int>((nrow >> 8) & 3);
        const int nx = lx + dxof4[nd], ny = ly + dyof4[nd];
        chunk* to = ch;
        if (nx < 0 || nx >= side || ny < 0 || ny >= side) {
            to = c.neighbour(ch, nd);
            if (!to)
                break;
        }
        ch->seen[q >> 3] |= static_cast<uint8_t>(1 << (q & 7));
        read = cell;
        ch->pix[q] = static_cast<uint8_t>(r);
        row = nrow;
        q = (ny & (side - 1)) * side + (nx & (side - 1));
        ch = to;
        left--;
    }
    const uint64_t done = n - left;
    if (done > 0) {
        const int lx = q & (side - 1), ly = q >> planeshift;
        p.x = ch->cx * side + lx;
        p.y = ch->cy * side + ly;
        m.dir = static_cast<int16_t>((row >> 8) & 3);
        m.state = c.stateof(static_cast<int>(row >> 10), m.state);
        m.input = static_cast<int16_t>(read);
        p.steps += done;
    }
    c.last = ch;
    return done;
}

}  // namespace

planerun stepplane(plane& p, uint64_t n)
{
    planerun r;
    if (p.jumped) {
        r.err = "the plane was jumped to step " + std::to_string(p.steps) + " and cannot be stepped on";
        return r;
    }
    planecells& c = *p.cells;
    // By tiles first, where they apply and pay (planetiles.cpp): a long call's steps
    // but its last, which the loop below takes.
    if (usualmoves(p.m) && p.m.dir >= 0 && p.m.dir < 4)
        r.done += planetilesteps(p, n);
    while (r.done < n) {
        const machine& m = p.m;
        if (n - r.done >= 16 && usualmoves(m) && m.dir >= 0 && m.dir < 4) {
            c.pack(m);
            if (c.fits) {
                r.done += walk(p, c, n - r.done);
                if (r.done == n)
                    break;
                // The walk stops short of a move into a chunk beyond the cap; the
                // move itself needs none, so the reference takes it, and fails on
                // the step that reads there.
            }
        }
        if (!planestep(p)) {
            r.err = outgrew(p);
            return r;
        }
        r.done++;
    }
    return r;
}
