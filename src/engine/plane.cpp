#include "plane.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "check.h"
#include "layouts.h"
#include "near.h"
#include "planecells.h"

// The plane's cells in chunks, and its fast loop.
//
// The fast loop is the torus's pixel loop on a chunk: a step reads one packed rule,
// writes its colour and moves, the colours of the four neighbours read while the
// rule is on its way, so that the colour the machine moves onto is picked by the
// new heading with no read on the step-to-step chain; a bit is set for the cell
// read (off that chain), from which the touched box is worked out when asked.
// The rules are packed as the torus packs them (layouts.h), by [state, heading]
// for a machine of a few states and by [state] with the turn summed for one of
// many, the moves being offsets in a chunk; a state outside the tables leads to a
// row of the all-0 rule, and the exact state is taken back from the tables when the
// loop ends there. While the machine is at least nine cells inside its chunk, eight
// steps run with no test at all; nearer, each step checks that it is still inside,
// and on the chunk's outermost cells, whose neighbours lie in other chunks, each step
// looks for the chunk it moves into.

namespace {

constexpr int side = planeside;

int64_t floordiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The offset in a chunk of a step by heading, N, E, S, W.
constexpr int dqof[4] = {-side, 1, side, -1};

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
    // A spare chunk's cells were put back to 0 as it was stowed: only its place and
    // links are new.
    chunk* c = spare.back();
    spare.pop_back();
    c->cx = c->cy = 0;
    std::fill(c->nb, c->nb + 4, nullptr);
    c->used = 0;
    c->placed = false;
    return c;
}

chunk* planecells::find(int64_t cx, int64_t cy) const
{
    auto it = map.find(chunkkey{cx, cy});
    if (it != map.end())
        return it->second;
    return stowed.empty() ? nullptr : unstow(cx, cy);
}

namespace {

// A place's tag, the top half of its slot, whose low bits are its home slot: the
// chunks of a square of 8 x 8 have homes side by side, in an order of their own
// (the square's hash, then the chunk in it), so that a machine running off across
// the plane looks for and stows its chunks in a few lines of the table rather than
// in one far off each time.
uint64_t tagof(const chunkkey& k)
{
    const uint64_t square = (static_cast<uint64_t>(k.cx >> 3) * 0x9e3779b97f4a7c15ull ^ static_cast<uint64_t>(k.cy >> 3)) *
                            0xbf58476d1ce4e5b9ull;
    return (square >> 38) << 6 | static_cast<uint64_t>(k.cx & 7) | static_cast<uint64_t>(k.cy & 7) << 3;
}

}  // namespace

size_t stowage::slotof(const chunkkey& k) const
{
    if (slots.empty())
        return 0;
    const size_t mask = slots.size() - 1;
    const uint64_t top = tagof(k);
    for (size_t i = static_cast<size_t>(top) & mask;; i = (i + 1) & mask) {
        const uint64_t v = slots[i];
        if (v == 0)
            return slots.size();
        if (v >> 32 == top && recs[static_cast<uint32_t>(v) - 1].k == k)
            return i;
    }
}

const stowedchunk* stowage::find(const chunkkey& k) const
{
    const size_t i = slotof(k);
    return i < slots.size() ? &recs[static_cast<uint32_t>(slots[i]) - 1] : nullptr;
}

// Record index into the first free slot from its place's.
void stowage::place(uint32_t index)
{
    const size_t mask = slots.size() - 1;
    const uint64_t top = tagof(recs[index].k);
    size_t i = static_cast<size_t>(top) & mask;
    while (slots[i] != 0)
        i = (i + 1) & mask;
    slots[i] = top << 32 | (index + 1);
}

// The slots are at most half full: twice as many once they would be more.
size_t stowage::slotsfor(size_t records) const
{
    return records * 2 > slots.size() ? std::max<size_t>(1024, slots.size() * 2) : slots.size();
}

uint64_t stowage::addcost(uint32_t n, bool one) const
{
    return sizeof(stowedchunk) + units(n, one) * sizeof(unit) + (slotsfor(recs.size() + 1) - slots.size()) * sizeof(uint64_t);
}

void stowage::add(const chunkkey& k, const uint32_t* c, uint32_t n, const cellbox& box, bool placed)
{
    if (slotsfor(recs.size() + 1) != slots.size()) {
        slots.assign(slotsfor(recs.size() + 1), 0);
        for (uint32_t i = 0; i < recs.size(); i++)
            place(i);
    }
    const bool one = onecolour(c, n);
    stowedchunk r{k, grow(units(n, one)), static_cast<uint16_t>(n), static_cast<uint8_t>(one && n > 0 ? c[0] : 0), placed, box};
    unit* const at = blocks[r.at >> blockshift].data() + (r.at & (blocksize - 1));
    for (uint32_t i = 0; i < n; i++)
        at[i] = static_cast<unit>(c[i] >> 8);
    if (!one)
        for (uint32_t i = 0; i < n; i++)
            reinterpret_cast<uint8_t*>(at + n)[i] = static_cast<uint8_t>(c[i]);
    recs.push_back(r);
    place(static_cast<uint32_t>(recs.size() - 1));
}

// Takes r out: its slot emptied, the slots after it moved back to where a look
// finds them; the last record moved into its place; the cells packed again once
// half are holes.
void stowage::remove(const stowedchunk* r)
{
    const size_t mask = slots.size() - 1;
    const uint32_t index = static_cast<uint32_t>(r - recs.data());
    size_t s = slotof(r->k);
    for (size_t j = (s + 1) & mask; slots[j] != 0; j = (j + 1) & mask) {
        const size_t home = static_cast<size_t>(slots[j] >> 32) & mask;
        // The entry at j may fill s unless its home lies cyclically in (s, j].
        if (((j - home) & mask) >= ((j - s) & mask)) {
            slots[s] = slots[j];
            s = j;
        }
    }
    slots[s] = 0;
    holes += units(r->n, r->colour != 0);
    const uint32_t lastone = static_cast<uint32_t>(recs.size() - 1);
    if (index != lastone) {
        slots[slotof(recs[lastone].k)] = (slots[slotof(recs[lastone].k)] >> 32) << 32 | (index + 1);
        recs[index] = recs[lastone];
    }
    recs.pop_back();
    if (holes * 2 > count) {
        std::vector<std::vector<unit>> old;
        old.swap(blocks);
        count = 0;
        for (stowedchunk& c : recs) {
            const uint32_t u = units(c.n, c.colour != 0);
            const unit* const from = old[c.at >> blockshift].data() + (c.at & (blocksize - 1));
            c.at = grow(u);
            std::memcpy(blocks[c.at >> blockshift].data() + (c.at & (blocksize - 1)), from, u * sizeof(unit));
        }
        holes = 0;
    }
}

uint32_t stowage::grow(uint32_t u)
{
    static_assert(sizeof(chunk::pix) * 3 / 2 <= blocksize && sizeof(chunk::pix) <= UINT16_MAX, "a record fits in a block");
    if (blocks.empty() || blocks.back().size() + u > blocksize) {
        blocks.emplace_back();
        blocks.back().reserve(blocksize);
    }
    std::vector<unit>& b = blocks.back();
    const auto at = static_cast<uint32_t>((blocks.size() - 1) << blockshift | b.size());
    b.resize(b.size() + u);
    count += u;
    return at;
}

chunk* planecells::unstow(int64_t cx, int64_t cy) const
{
    const stowedchunk* r = stowed.find(chunkkey{cx, cy});
    if (!r)
        return nullptr;
    const bool fresh = spare.empty();
    chunk* c = blank();
    if (!c)
        throw std::bad_alloc();
    // Its colours back, each seen unless the chunk may hold colours where it saw
    // none; the box of what it saw is kept beside.
    const stowage::unit* const places = stowed.placesof(*r);
    const auto mark = static_cast<uint8_t>(r->placed ? 0 : 1);
    for (uint32_t i = 0; i < r->n; i++) {
        const uint32_t j = places[i];
        c->pix[j] = stowed.colourof(*r, i);
        c->seen[j >> 3] |= static_cast<uint8_t>(mark << (j & 7));
    }
    c->placed = r->placed;
    c->before = r->box;
    c->cx = cx;
    c->cy = cy;
    c->used = ++clock;
    chunkbytes += fresh ? sizeof(chunk) : 0;
    stowed.remove(r);
    bytes = chunkbytes + stowed.bytes();
    map.emplace(chunkkey{cx, cy}, c);
    restored++;
    return c;
}

void planecells::holdall() const
{
    while (!stowed.empty()) {
        const chunkkey k = stowed.recs.back().k;
        unstow(k.cx, k.cy);
    }
}

namespace {

constexpr uint32_t npix = sizeof chunk::pix;
constexpr int rowwords = planeside / 64, seenwords = npix / 64;  // of seen bits
static_assert(planeside % 64 == 0 && npix % 64 == 0, "seen bits in whole words a row");
static_assert(npix < (1u << 24), "an index fits in 24 bits");

// The cells of the 64-byte block at i of a chunk's pix that are not 0, into found
// as entries (index times 256 plus the colour), the lowest first; found has room
// for 64 past n. A branch a word but none a byte: which bytes are not 0 is no
// pattern a branch could learn.
void notzero(const uint8_t* pix, uint32_t i, uint32_t* found, size_t& n)
{
    uint64_t w[8], any = 0;
    std::memcpy(w, pix + i, sizeof w);
    for (uint64_t v : w)
        any |= v;
    if (any == 0)
        return;
    for (uint32_t k = 0; k < 8; k++)
        if (w[k] != 0)
            for (uint32_t b = 0; b < 8; b++) {
                const auto v = static_cast<uint8_t>(w[k] >> (b * 8));
                found[n] = (i + k * 8 + b) << 8 | v;
                n += v != 0;
            }
}

// The cells of pix from base that the bits of m mark and that are not 0, into
// found (room for 64 past n). A path marks few cells a word: the first four are
// taken with no branch (m spent reads pix[base], counted as none), the rest one by
// one.
inline void marked(const uint8_t* pix, uint64_t m, uint32_t base, uint32_t* found, size_t& n)
{
    for (int i = 0; i < 4; i++) {
        const uint32_t j = base + (static_cast<uint32_t>(std::countr_zero(m)) & 63);
        const uint8_t v = pix[j];
        found[n] = j << 8 | v;
        n += (m != 0) & (v != 0);
        m &= m - 1;
    }
    for (; m != 0; m &= m - 1) {
        const uint32_t j = base + static_cast<uint32_t>(std::countr_zero(m));
        found[n] = j << 8 | pix[j];
        n += pix[j] != 0;
    }
}

// Word i of a chunk's seen bits.
inline uint64_t seenword(const chunk& c, int i)
{
    uint64_t w;
    std::memcpy(&w, c.seen + i * 8, sizeof w);
    return w;
}

// A chunk's seen bits at a glance: a bit for each word of them that is not 0, and
// the box of the cells they mark; one pass over the words with no branch.
struct seenmap {
    static constexpr int sums = (seenwords + 63) / 64;
    uint64_t sum[sums] = {};
    cellbox box;
};

seenmap mapseen(const chunk& c)
{
    seenmap s;
    uint64_t cols[rowwords] = {};
    for (int i = 0; i < seenmap::sums; i++) {
        uint64_t any = 0;
#pragma GCC unroll 64
        for (int k = 0; k < 64; k++)
            if (i * 64 + k < seenwords) {
                const uint64_t w = seenword(c, i * 64 + k);
                cols[k % rowwords] |= w;
                any |= static_cast<uint64_t>(w != 0) << k;
            }
        s.sum[i] = any;
    }
    int i0 = 0, i1 = seenmap::sums - 1;
    while (i0 < seenmap::sums && s.sum[i0] == 0)
        i0++;
    if (i0 == seenmap::sums)
        return s;
    while (s.sum[i1] == 0)
        i1--;
    int k0 = 0, k1 = rowwords - 1;
    while (cols[k0] == 0)
        k0++;
    while (cols[k1] == 0)
        k1--;
    s.box.x0 = static_cast<int16_t>(k0 * 64 + std::countr_zero(cols[k0]));
    s.box.x1 = static_cast<int16_t>(k1 * 64 + 63 - std::countl_zero(cols[k1]));
    s.box.y0 = static_cast<int16_t>((i0 * 64 + std::countr_zero(s.sum[i0])) / rowwords);
    s.box.y1 = static_cast<int16_t>((i1 * 64 + 63 - std::countl_zero(s.sum[i1])) / rowwords);
    return s;
}

}  // namespace

// Stows c unless its record would take half its size or more, or more than the cap
// leaves; its cells then put back to 0 for the next chunk made.
bool planecells::stow(chunk* c)
{
    // The cells that are not 0 (most of a chunk far behind a highway is blank), into
    // a record of at most the most that saves memory. A cell not seen holds 0 unless
    // the chunk was placed from the screen, so the pix of a chunk made blank are
    // looked at only where its seen bits say: the words of those bits that are not
    // 0 found first, a bit a word, so that the loop over them has no branch to miss
    // on each blank word.
    constexpr size_t most = (sizeof(chunk) / 2 - sizeof(stowedchunk)) / sizeof(uint32_t);
    uint32_t found[most + 64];
    size_t n = 0;
    const seenmap sm = mapseen(*c);
    constexpr int sums = seenmap::sums;
    const uint64_t* const sum = sm.sum;
    cellbox box = sm.box;
    box.add(c->before);
    if constexpr (checking)  // a chunk made blank holds colours only where it has seen
        for (uint32_t j = 0; j < npix && !c->placed; j++)
            echeck(c->pix[j] == 0 || (c->seen[j >> 3] >> (j & 7) & 1));
    bool placed = false;
    if (c->placed) {
        for (uint32_t i = 0; i < npix && n <= most; i += 64)
            notzero(c->pix, i, found, n);
        // Still placed while it holds a colour it never saw.
        for (size_t i = 0; i < std::min(n, most); i++) {
            const uint32_t j = found[i] >> 8;
            placed |= (c->seen[j >> 3] >> (j & 7) & 1) == 0;
        }
    } else {
        for (int s = 0; s < sums && n <= most; s++)
            for (uint64_t m = sum[s]; m != 0 && n <= most; m &= m - 1) {
                const int i = s * 64 + std::countr_zero(m);
                marked(c->pix, seenword(*c, i), static_cast<uint32_t>(i) * 64, found, n);
            }
    }
    if (n > most)
        return false;
    if (bytes + stowed.addcost(static_cast<uint32_t>(n), onecolour(found, static_cast<uint32_t>(n))) > cap)
        return false;
    for (int d = 0; d < 4; d++)
        if (c->nb[d])
            c->nb[d]->nb[(d + 2) & 3] = nullptr;
    if (last == c)
        last = nullptr;
    const chunkkey k{c->cx, c->cy};
    stowed.add(k, found, static_cast<uint32_t>(n), box, placed);
    bytes = chunkbytes + stowed.bytes();
    map.erase(k);
    // Blank again: a chunk made blank holds its colours in the lines of pix its
    // seen words cover, cleared whole.
    if (c->placed)
        for (size_t i = 0; i < n; i++)
            c->pix[found[i] >> 8] = 0;
    for (int s = 0; s < sums; s++)
        for (uint64_t m = sum[s]; m != 0; m &= m - 1) {
            const int i = s * 64 + std::countr_zero(m);
            std::memset(c->seen + i * 8, 0, 8);
            if (!c->placed)
                std::memset(c->pix + i * 64, 0, 64);
        }
    c->before = cellbox{};
    spare.push_back(c);
    return true;
}

// The oldest chunks stowed, all but half of keep; keep doubled when that freed too
// few of them, or when the machine keeps coming back to the stowed ones.
void planecells::sweep()
{
    // At least the two newest stay: the chunk the machine is in and the last before.
    const size_t stay = std::max<size_t>(keep / 2, 2);
    if (map.size() <= stay)
        return;
    oldest.clear();
    for (const auto& [k, c] : map)
        oldest.push_back(c);
    const size_t n = oldest.size() - stay;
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
    chunkbytes += fresh ? sizeof(chunk) : 0;
    bytes = chunkbytes + stowed.bytes();
    return c;
}

chunk* planecells::neighbour(chunk* c, int d)
{
    c->used = ++clock;  // the chunk the machine is in: the newest but one, never stowed by the get below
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
    if (last && last->cx == cx && last->cy == cy) {
        last->used = ++clock;
        return last;
    }
    chunk* c = make ? get(cx, cy) : find(cx, cy);
    if (c) {
        c->used = ++clock;
        last = c;
    }
    return c;
}

// A cell is read where its chunk is, stowed or not: reading holds nothing again.
uint8_t planecells::cell(int64_t x, int64_t y)
{
    const int64_t cx = floordiv(x, side), cy = floordiv(y, side);
    if (!last || last->cx != cx || last->cy != cy) {
        auto it = map.find(chunkkey{cx, cy});
        if (it == map.end())
            return stowedcell(chunkkey{cx, cy}, localof(x, y));
        last = it->second;
    }
    return last->pix[localof(x, y)];
}

uint8_t planecells::cell(int64_t x, int64_t y) const
{
    const chunkkey k{floordiv(x, side), floordiv(y, side)};
    auto it = map.find(k);
    return it != map.end() ? it->second->pix[localof(x, y)] : stowedcell(k, localof(x, y));
}

uint8_t planecells::stowedcell(const chunkkey& k, int i) const
{
    const stowedchunk* r = stowed.find(k);
    if (!r)
        return 0;
    // The cells are in order of their index.
    const stowage::unit *const from = stowed.placesof(*r), *const to = from + r->n;
    const auto at = std::lower_bound(from, to, static_cast<stowage::unit>(i));
    return at != to && *at == i ? stowed.colourof(*r, static_cast<uint32_t>(at - from)) : 0;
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
        cellbox cb = mapseen(*c).box;
        cb.add(c->before);
        if (cb.x1 >= 0)
            addbox(b, c->cx, c->cy, cb.x0, cb.y0, cb.x1, cb.y1);
    }
    for (const stowedchunk& c : stowed.recs)
        if (c.box.x1 >= 0)
            addbox(b, c.k.cx, c.k.cy, c.box.x0, c.box.y0, c.box.x1, c.box.y1);
    return b;
}

planecells::planecells(const planecells& o)
    : stowed(o.stowed), cap(o.cap), keep(o.keep), start(o.start), found(o.found), jump(o.jump)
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
        n->placed = c->placed;
        n->before = c->before;
        map.emplace(k, n);
    }
    clock = o.clock;
    chunkbytes = map.size() * sizeof(chunk);
    bytes = chunkbytes + stowed.bytes();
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
        for (int x = 0; x < scrw; x++) {
            chunk* ch = c.at(x, y, true);
            ch->pix[planecells::localof(x, y)] = s.pix[y * scrw + x];
            ch->placed = true;
        }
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
    for (const stowedchunk& c : p.cells->stowed.recs) {
        if (c.colour != 0)
            n[c.colour] += c.n;
        else
            for (uint32_t i = 0; i < c.n; i++)
                n[p.cells->stowed.colourof(c, i)]++;
    }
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

namespace {

// The two ways the rules are packed, with the same words as the torus's (layouts.h):
//   pack(c, m)      the tables from the machine's
//   rules(c, m)     at the machine's state and heading
//   apply(q, w)     the rule for colour w, written at q; on to the next row
//   heading(en), move(en), pick(nb, en)  the new heading, the move in the chunk and
//                   the colour ahead, after apply gave en
//   ahead(w)        the heading the rule for colour w will take, before it is applied
//   finish(m)       the state, heading and colour read back into m

// [state, heading][colour], 64 bits: bits 3-4 eight times the new heading, 8-15 the
// colour written, 16-31 the move, 32-63 how many entries on from this one the next
// row starts. Rows 4 * nstates on: a state outside the tables, by heading.
struct byheading {
    static constexpr int voidrow = 4 * nstates, rows = voidrow + 4;
    static constexpr uint64_t entry(int out, int row, int nd, int from, int c)
    {
        return static_cast<uint64_t>(nd * 8) | static_cast<uint64_t>(out & 0xff) << 8 |
               static_cast<uint64_t>(static_cast<uint16_t>(dqof[nd])) << 16 |
               static_cast<uint64_t>(static_cast<uint32_t>((row - from) * 256 - c)) << 32;
    }
    static void pack(planecells& pc, const machine& m)
    {
        pc.byheading.resize(static_cast<size_t>(rows) * 256);
        for (int r = 0; r < rows; r++)
            for (int d = r & 3, k = 0; k < 256; k++) {
                const int st = r / 4;
                int16_t out = 0, trn = 0, ns = 0;
                if (st < nstates && k < ncolors) {
                    out = m.output[st][k];
                    trn = m.turn[st][k];
                    ns = m.nextstate[st][k];
                }
                const int nd = (trn + d) & 3;  // the folded 16-bit sum: 65536 is a multiple of 4
                const int to = ns >= 0 && ns < nstates ? ns * 4 + nd : voidrow + nd;
                pc.byheading[static_cast<size_t>(r) * 256 + static_cast<size_t>(k)] = entry(out, to, nd, r, k);
            }
    }

    const uint64_t* rule;
    const uint64_t* row;
    const uint64_t* at;
    byheading(const planecells& pc, const machine& m)
        : rule(pc.byheading.data()),
          row(rule + 256 * (m.state >= 0 && m.state < nstates ? m.state * 4 + m.dir : voidrow + m.dir)), at(nullptr)
    {
    }
    [[gnu::always_inline]] uint64_t apply(uint8_t* q, uint64_t w)
    {
        at = row + w;
        const uint64_t en = *at;
        *q = static_cast<uint8_t>(en >> 8);
        row = at + static_cast<int32_t>(en >> 32);
        opaque(row);
        return en;
    }
    int ahead(uint64_t w) const { return heading(row[w]); }
    static int heading(uint64_t en) { return static_cast<int>(en >> 3 & 3); }
    static int move(uint64_t en) { return static_cast<int16_t>(en >> 16); }
    template <class near>
    static uint64_t pick(const near& nb, uint64_t en) { return nb.ahead(static_cast<uint32_t>(en)); }
    void finish(machine& m) const
    {
        const int last = static_cast<int>(at - rule), r = static_cast<int>(row - rule) / 256;
        m.input = static_cast<int16_t>(last & 0xff);
        m.dir = static_cast<int16_t>(r & 3);
        // A state outside the tables is the one the last rule entered.
        m.state = r < voidrow ? static_cast<int16_t>(r >> 2) : m.nextstate[last >> 10][last & 0xff];
    }
};

// [state][colour], 32 bits: bits 4-5 the turn, 8-15 the colour written, 16-31 how
// many entries on from this one the next state's row starts (row nstates for a
// state outside the tables). The loop sums the entries: bits 4-5 of the sum are the
// heading, which picks the move from a word of four and the colour ahead.
struct byturn {
    static constexpr int rowlen = 256 + 16;  // as the torus's: rows that do not share cache sets
    static constexpr uint32_t entry(int out, int ns, int turn, int from, int c)
    {
        return static_cast<uint32_t>((turn & 3) << 4) | static_cast<uint32_t>(out & 0xff) << 8 |
               static_cast<uint32_t>(static_cast<uint16_t>((ns - from) * rowlen - c)) << 16;
    }
    static_assert(nstates * rowlen + 255 < (1 << 15), "a rule's distance to a row fits in 16 bits");
    static void pack(planecells& pc, const machine& m)
    {
        pc.byturn.assign(static_cast<size_t>(nstates + 1) * rowlen, 0);
        for (int st = 0; st <= nstates; st++)
            for (int k = 0; k < 256; k++) {
                int16_t out = 0, trn = 0, ns = 0;
                if (st < nstates && k < ncolors) {
                    out = m.output[st][k];
                    trn = m.turn[st][k];
                    ns = m.nextstate[st][k];
                }
                pc.byturn[static_cast<size_t>(st * rowlen + k)] = entry(out, ns >= 0 && ns < nstates ? ns : nstates, trn, st, k);
            }
    }
    static constexpr uint64_t moves = static_cast<uint16_t>(dqof[0]) | uint64_t(static_cast<uint16_t>(dqof[1])) << 16 |
                                      uint64_t(static_cast<uint16_t>(dqof[2])) << 32 |
                                      uint64_t(static_cast<uint16_t>(dqof[3])) << 48;

    const uint32_t* rule;
    const uint32_t* row;
    const uint32_t* at;
    uint64_t sh;
    byturn(const planecells& pc, const machine& m)
        : rule(pc.byturn.data()), row(rule + rowlen * (m.state >= 0 && m.state < nstates ? m.state : nstates)),
          at(nullptr), sh(static_cast<uint64_t>(m.dir) << 4)
    {
    }
    [[gnu::always_inline]] uint32_t apply(uint8_t* q, uint64_t w)
    {
        at = row + w;
        const uint32_t en = *at;
        *q = static_cast<uint8_t>(en >> 8);
        row = at + static_cast<int16_t>(en >> 16);
        opaque(row);
        sh += en;
        return en;
    }
    int ahead(uint64_t w) const { return static_cast<int>((sh + row[w]) >> 4 & 3); }
    int heading(uint32_t) const { return static_cast<int>(sh >> 4 & 3); }
    int move(uint32_t) const { return static_cast<int16_t>(moves >> (sh & 63)); }
    template <class near>
    uint64_t pick(const near& nb, uint32_t) const { return nb.ahead(static_cast<uint32_t>(sh)); }
    void finish(machine& m) const
    {
        const int last = static_cast<int>(at - rule), r = static_cast<int>(row - rule) / rowlen;
        m.input = static_cast<int16_t>(last % rowlen);
        m.dir = static_cast<int16_t>(sh >> 4 & 3);
        m.state = r < nstates ? static_cast<int16_t>(r) : m.nextstate[last / rowlen][last % rowlen];
    }
};

using guesspick = guessnearof<planeside>;
using movepick = movenearof<planeside>;
using turnpick = movenearof<planeside, 4>;

}  // namespace

// The fast loop's rules, packed again when the machine's tables changed; by turn as
// the torus chooses it: when the rules by heading would not fit easily in a
// first-level cache.
void planecells::pack(const machine& m)
{
    if (packed && std::memcmp(turn, m.turn, sizeof turn) == 0 && std::memcmp(output, m.output, sizeof output) == 0 &&
        std::memcmp(nextstate, m.nextstate, sizeof nextstate) == 0)
        return;
    std::memcpy(turn, m.turn, sizeof turn);
    std::memcpy(output, m.output, sizeof output);
    std::memcpy(nextstate, m.nextstate, sizeof nextstate);
    packed = true;
    const tableuse u = tableuseof(m);
    turns = u.byturn;
    eventurns = u.eventurns;
    if (turns)
        byturn::pack(*this, m);
    else
        byheading::pack(*this, m);
}

namespace {

// Whether the neighbours of local offset q are in the chunk.
inline bool inner(int q)
{
    return static_cast<unsigned>((q & (side - 1)) - 1) < side - 2 && static_cast<unsigned>((q >> planeshift) - 1) < side - 2;
}

// Whether eight steps from local offset q, and the neighbours read after them, stay
// in the chunk: at least nine cells from each edge.
inline bool roomy(int q)
{
    return static_cast<unsigned>((q & (side - 1)) - 9) < side - 18 && static_cast<unsigned>((q >> planeshift) - 9) < side - 18;
}

// n steps by the packed rules of a machine with the usual moves and a heading in
// 0..3; fewer when a chunk it needs is beyond the cap. Returns the steps taken.
template <class rules, class near>
[[gnu::noinline]] uint64_t walkon(plane& p, planecells& c, uint64_t n)
{
    machine& m = p.m;
    chunk* ch = c.at(p.x, p.y, true);
    if (!ch)
        return 0;
    rules r(c, m);
    int q = planecells::localof(p.x, p.y);
    uint64_t left = n;
    while (left > 0) {
        if (inner(q)) {
            uint8_t* const pix = ch->pix;
            uint8_t* const seen = ch->seen;
            uint8_t* at = pix + q;
            uint64_t w = *at;
            near nb;
            nb.look(at);
            auto step = [&] {
                const int k = static_cast<int>(at - pix);
                seen[k >> 3] |= static_cast<uint8_t>(1 << (k & 7));
                const auto en = r.apply(at, w);
                w = r.pick(nb, en);
                at += r.move(en);
            };
            for (;;) {
                if (left >= 8 && roomy(q)) {
#pragma GCC unroll 8
                    for (int i = 0; i < 8; i++) {
                        step();
                        nb.look(at);
                    }
                    left -= 8;
                    q = static_cast<int>(at - pix);
                    if (left == 0)
                        break;
                    continue;
                }
                step();
                left--;
                q = static_cast<int>(at - pix);
                if (left == 0 || !inner(q))
                    break;
                nb.look(at);
            }
            continue;
        }
        // One step with the test for the chunk's edge, the chunk it moves into
        // looked up before the step is taken.
        const uint8_t w = ch->pix[q];
        const int nd = r.ahead(w);
        const int nx = (q & (side - 1)) + dxof4[nd], ny = (q >> planeshift) + dyof4[nd];
        chunk* to = ch;
        if (nx < 0 || nx >= side || ny < 0 || ny >= side) {
            to = c.neighbour(ch, nd);
            if (!to)
                break;
        }
        r.apply(ch->pix + q, w);
        ch->seen[q >> 3] |= static_cast<uint8_t>(1 << (q & 7));
        q = (ny & (side - 1)) * side + (nx & (side - 1));
        ch = to;
        left--;
    }
    const uint64_t done = n - left;
    if (done > 0) {
        p.x = ch->cx * side + (q & (side - 1));
        p.y = ch->cy * side + (q >> planeshift);
        r.finish(m);
        p.steps += done;
    }
    c.last = ch;
    return done;
}

}  // namespace

planerun stepplane(plane& p, uint64_t n)
{
    planerun r;
    if (p.jumped && !laydown(p)) {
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
            const uint64_t k = n - r.done;
            r.done += c.turns      ? walkon<byturn, turnpick>(p, c, k)
                      : c.eventurns ? walkon<byheading, movepick>(p, c, k)
                                    : walkon<byheading, guesspick>(p, c, k);
            if (r.done == n)
                break;
            // The walk stops short of a move into a chunk beyond the cap; the move
            // itself needs none, so the reference takes it, and fails on the step
            // that reads there.
        }
        if (!planestep(p)) {
            r.err = outgrew(p);
            return r;
        }
        r.done++;
    }
    return r;
}
