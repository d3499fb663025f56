#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "check.h"
#include "grid.h"
#include "near.h"
#include "planecells.h"

// The plane's tile loop: the torus's walks through 2 x 2 tiles (grid.h), over the
// plane's chunks.
//
// The table of walks is keyed as the torus's is, by state code, cell, heading and a
// tile's content, none of which depends on where the tile is; only the move to the
// next tile is an offset in the plane's own grid, and each entry also says which
// cells of the tile its steps read, so that the touched box stays exact. The codes
// are those of what can occur from the machine's state on the colours of the chunk
// it starts in (0 always: every chunk not yet made is 0).
//
// While a run goes on, the chunks the machine reaches are held as tiles, up to
// `holdmost` of them: each as a grid of planeside / 2 tiles a side, its rows
// `tstride` bytes apart with a spare row above and below, so that a move off the
// chunk is seen from the tile's offset as on the torus, and the neighbours read
// ahead off its edge fall in bytes of its own. A move off the chunk goes on in the
// neighbour (chunk::nb), held as tiles the first time it is reached: at once when it
// was just made (all 0), converted otherwise. Beside each grid a byte a tile gathers
// the cells its walks read, which become the chunk's seen bits on the way back; only
// the tiles walked through are written back. The least recently entered chunk goes
// back to pixels when a new one needs its place; every one does before a chunk is
// made while the plane may stow its oldest (planecells::get), and at the end of the
// run, so that no chunk is stowed while held and between calls the plane is pixels
// only. Written back at the end of a run, a grid is kept with a copy of the cells it
// shows, and the next run takes it as it is while the chunk's cells are still those.
//
// The run stops, exact, on entering a chunk beyond the cap (the move onto it taken,
// the step that reads there left to fail in the reference step) or one holding a
// colour outside the codes; it gives up at a walk with no entry and after a window of
// walks too short to pay, as the torus's does, and tiles then pause for a while. The
// last steps (at least one) are the pixel loop's.

namespace {

constexpr int side = planeside;
constexpr int tside = side / 2;  // a chunk's side in tiles
// A power of two past tside, so that the column is the offset's low bits and one
// past either edge is not a tile's: east of the last lands at tside, west of the
// first at tstride - 1 of the row above.
constexpr int tstride = static_cast<int>(std::bit_ceil(static_cast<unsigned>(tside + 1)));
constexpr int tgrid = (tside + 2) * tstride;  // a grid's bytes, with its spare rows
static_assert(tside % 8 == 0, "the marks are read eight tiles at a time");
// Chunks held as tiles at once: as many as 16 MiB of slots hold (each a grid, its
// marks and a copy of the cells; made only as they are needed), so that a pattern
// of many chunks stays in tiles through a call. A tenth as many cost the 4-colour
// ant at 3 x 10^8 steps, a blob of some hundreds of 64 x 64 chunks, three fourths
// of its time converting chunks back and forth.
constexpr size_t slotbytes = 2 * tgrid + 2 * tstride + planeside * planeside;
constexpr size_t holdmost = (size_t(16) << 20) / slotbytes;

// The pace is the torus's tile loop's (tileblock, tilewindow, tileworth: grid.h). A
// window with a chunk converted or made for fewer than perchunk steps gives up too:
// a machine running off across the plane (a chunk every hundred steps or so) goes
// faster by pixels.
constexpr uint64_t perchunk = 512;
// Steps of calls left to the pixel loop after tiles gave up, before they are tried
// again; calls shorter than tilemin do not pay for holding a chunk as tiles.
constexpr uint64_t tilepause = uint64_t(1) << 24;
constexpr uint64_t tilemin = uint64_t(1) << 15;

// An entry of the plane's table: the torus's, the move an offset in the chunk's grid,
// and in mark the cells of the tile its steps read (bits 0-3) and the code of the
// colour the last one read (bits 4-5).
struct tilestep {
    uint16_t next;
    uint8_t tile;
    uint8_t steps;  // 0: no entry
    int16_t fwd;
    uint8_t exit;   // eight times the heading it leaves by
    uint8_t mark;
};
static_assert(sizeof(tilestep) == 8, "an entry a word, as the torus's");

using near = movenearof<tstride, 3, uint32_t>;

bool offchunk(int p)
{
    return (p & (tstride - 1)) >= tside || static_cast<unsigned>(p) >= static_cast<unsigned>(tside * tstride);
}

// The offset p, just off the grid by heading d, on the neighbour's grid.
int across(int p, int d)
{
    switch (d) {
    case 0: return p + tside * tstride;  // north
    case 1: return p - tside;            // east
    case 2: return p - tside * tstride;  // south
    default: return p + tside;           // west, from tstride - 1 of the row above
    }
}

}  // namespace

struct planetiles {
    // A chunk held as tiles: its grid, then a byte a tile of the cells read there,
    // then its cells as they were last written back. Live while a run holds it; kept
    // after, its grid still good for the next run if the chunk's cells are still
    // those (whatever stepped, stowed or took its memory again since).
    struct held {
        chunk* ch = nullptr;
        bool live = false;
        held* nb[4] = {};  // the neighbours by heading, while both are live
        std::unique_ptr<uint8_t[]> buf;
        uint8_t* origin() const { return buf.get() + tstride; }
        uint8_t* marks() const { return origin() + tgrid; }
        uint8_t* shown() const { return marks() + tgrid; }
    };

    tileset codes;  // the codes and their flag built (the table is below)
    std::vector<tilestep> rule;
    uint8_t code[256];             // a colour's code; 0xff outside the codes
    uint16_t top[256], bottom[256];  // a tile's rows of two pixels
    int16_t turn[nstates][ncolors], output[nstates][ncolors], nextstate[nstates][ncolors];
    bool known = false;  // the three tables are the machine's

    std::vector<std::unique_ptr<held>> slots;  // up to holdmost
    std::vector<held*> idle;                   // the slots holding no chunk
    std::unordered_map<const chunk*, held*> holding;  // the slot of each chunk held or kept
    std::vector<uint64_t> ages;                      // backold's own
    uint64_t paused = 0;
    uint64_t bytiles = 0;
    uint64_t taken = 0;  // chunks converted or made as tiles
};

void planetilesgone::operator()(planetiles* t) const
{
    delete t;
}

namespace {

using held = planetiles::held;

// The table for the codes, with the colours' codes and the tiles' pixels.
void build(planetiles& pt, const machine& m)
{
    tileset& t = pt.codes;
    pt.rule.assign(static_cast<size_t>(t.nstate) * 16 * t.contents, tilestep{});
    for (int row = 0; row < t.nstate * 16; row++)
        for (int tile = 0; tile < t.contents; tile++) {
            const tilepath w = walkthrough(t, m, row, tile);
            if (w.steps == 0)
                continue;
            pt.rule[static_cast<size_t>(row) * t.contents + tile] = {
                .next = w.next, .tile = w.tile, .steps = w.steps,
                .fwd = static_cast<int16_t>(dyof[w.heading] * tstride + dxof[w.heading]),
                .exit = static_cast<uint8_t>(w.heading * 8), .mark = static_cast<uint8_t>(w.cells | w.read << 4)};
        }
    std::memset(pt.code, 0xff, sizeof pt.code);
    for (int i = 0; i < t.ncolour; i++)
        pt.code[t.colour[i]] = static_cast<uint8_t>(i);
    for (int tile = 0; tile < t.contents; tile++) {
        uint8_t v[4];
        for (int c = 0, rest = tile; c < 4; c++, rest /= t.ncolour)
            v[c] = t.colour[rest % t.ncolour];
        std::memcpy(&pt.top[tile], v, 2);
        std::memcpy(&pt.bottom[tile], v + 2, 2);
    }
    t.built = true;
}

// The codes and the table for a run from state in chunk ch; false when tiles cannot
// hold what may occur.
bool prepare(planetiles& pt, const machine& m, int16_t state, const chunk& ch)
{
    if (!pt.known || std::memcmp(pt.turn, m.turn, sizeof pt.turn) != 0 ||
        std::memcmp(pt.output, m.output, sizeof pt.output) != 0 ||
        std::memcmp(pt.nextstate, m.nextstate, sizeof pt.nextstate) != 0) {
        std::memcpy(pt.turn, m.turn, sizeof pt.turn);
        std::memcpy(pt.output, m.output, sizeof pt.output);
        std::memcpy(pt.nextstate, m.nextstate, sizeof pt.nextstate);
        pt.known = true;
        pt.codes.built = false;
    }
    bool present[256] = {true};
    for (uint8_t v : ch.pix)
        present[v] = true;
    bool changed = false;
    if (!fitcodes(pt.codes, m, state, present, changed))
        return false;
    if (changed) {
        build(pt, m);
        // the grids kept are in the old codes
        pt.holding.clear();
        pt.idle.clear();
        for (const auto& h : pt.slots) {
            h->ch = nullptr;
            pt.idle.push_back(h.get());
        }
    }
    return true;
}

// ch as tiles in h (fresh: all 0, its pixels not read); false, h then no use, when it
// holds a colour outside the codes.
bool hold(const planetiles& pt, held& h, chunk* ch, bool fresh)
{
    if (!h.buf)
        h.buf = std::make_unique<uint8_t[]>(slotbytes);  // zero: the spare rows too
    h.ch = ch;
    std::fill(h.nb, h.nb + 4, nullptr);
    uint8_t* g = h.origin();  // its marks are clear: made so, and cleared by writeback
    const int c = pt.codes.ncolour;
    if (fresh) {
        const uint8_t zero = pt.code[0];
        const auto tile = static_cast<uint8_t>(((zero * c + zero) * c + zero) * c + zero);
        for (int ty = 0; ty < tside; ty++)
            std::memset(g + ty * tstride, tile, tside);
        return true;
    }
    uint8_t bad = 0;
    for (int ty = 0; ty < tside; ty++) {
        const uint8_t* up = ch->pix + 2 * ty * side;
        const uint8_t* down = up + side;
        uint8_t* out = g + ty * tstride;
        for (int tx = 0; tx < tside; tx++) {
            const uint8_t a = pt.code[up[2 * tx]], b = pt.code[up[2 * tx + 1]];
            const uint8_t d = pt.code[down[2 * tx]], e = pt.code[down[2 * tx + 1]];
            bad |= a | b | d | e;
            out[tx] = static_cast<uint8_t>(((e * c + d) * c + b) * c + a);
        }
    }
    return (bad & 0x80) == 0;
}

// h's chunk in pixels again: the tiles walked through written back, and the cells
// their walks read marked seen.
void writeback(const planetiles& pt, held& h)
{
    chunk& ch = *h.ch;
    const uint8_t* g = h.origin();
    uint8_t* mk = h.marks();
    for (int ty = 0; ty < tside; ty++)
        for (int tx0 = 0; tx0 < tside; tx0 += 8) {
            uint64_t any;
            std::memcpy(&any, mk + ty * tstride + tx0, 8);
            if (any == 0)
                continue;
            for (int tx = tx0; tx < tx0 + 8; tx++) {
                const int cells = mk[ty * tstride + tx] & 15;
                if (cells == 0)
                    continue;
                const uint8_t tile = g[ty * tstride + tx];
                const int q = 2 * ty * side + 2 * tx;
                std::memcpy(ch.pix + q, &pt.top[tile], 2);
                std::memcpy(ch.pix + q + side, &pt.bottom[tile], 2);
                ch.seen[q >> 3] |= static_cast<uint8_t>((cells & 3) << (q & 7));
                ch.seen[(q + side) >> 3] |= static_cast<uint8_t>((cells >> 2) << (q & 7));
            }
            std::memset(mk + ty * tstride + tx0, 0, 8);
        }
    for (int d = 0; d < 4; d++)
        if (h.nb[d]) {
            h.nb[d]->nb[(d + 2) & 3] = nullptr;
            h.nb[d] = nullptr;
        }
    h.live = false;
}

// h's slot free for another chunk, its own written back first if live.
void drop(planetiles& pt, held& h)
{
    if (h.live)
        writeback(pt, h);
    pt.holding.erase(h.ch);
    h.ch = nullptr;
}

// Every chunk live in tiles written back; kept for the next run with a copy of its
// cells (at the end of a run, where the next is likely to go on near), or dropped.
void backall(planetiles& pt, bool keep)
{
    for (const auto& s : pt.slots)
        if (s->live) {
            if (!keep) {
                drop(pt, *s);
                pt.idle.push_back(s.get());
                continue;
            }
            writeback(pt, *s);
            std::memcpy(s->shown(), s->ch->pix, sizeof s->ch->pix);
        }
}

// The slot holding ch as tiles, made so in the least recently entered slot if it is
// not; null when ch holds a colour outside the codes.
held* take(planetiles& pt, chunk* ch, bool fresh)
{
    if (auto it = pt.holding.find(ch); it != pt.holding.end()) {
        held* h = it->second;
        if (h->live)
            return h;
        // Kept: its grid holds if the cells are those it was written back as.
        if (std::memcmp(ch->pix, h->shown(), sizeof ch->pix) != 0) {
            pt.taken++;
            if (!hold(pt, *h, ch, fresh)) {
                drop(pt, *h);
                pt.idle.push_back(h);
                return nullptr;
            }
        }
        h->live = true;
        return h;
    }
    held* to = nullptr;
    if (!pt.idle.empty()) {
        to = pt.idle.back();
        pt.idle.pop_back();
    } else if (pt.slots.size() < holdmost) {
        to = pt.slots.emplace_back(std::make_unique<held>()).get();
    } else {
        // a kept chunk's before a live one's, the least recently entered first
        auto age = [](const held* h) { return (h->live ? uint64_t(1) << 63 : 0) | h->ch->used; };
        for (const auto& s : pt.slots)
            if (!to || age(s.get()) < age(to))
                to = s.get();
        drop(pt, *to);
    }
    pt.taken++;
    if (!hold(pt, *to, ch, fresh)) {
        to->ch = nullptr;
        pt.idle.push_back(to);
        return nullptr;
    }
    to->live = true;
    pt.holding.emplace(ch, to);
    return to;
}

// Before a chunk made anew may have the oldest stowed (planecells::sweep stows all
// but the keep / 2 entered last, the one the machine leaves the last of all): the
// live chunks among those written back and dropped, so that none is stowed while
// held as tiles; the rest, those the machine is near, stay held.
void backold(planetiles& pt, const planecells& c, const chunk* from)
{
    const size_t stay = std::max<size_t>(c.keep / 2, 2);
    if (c.map.size() <= stay)
        return;
    pt.ages.clear();
    for (const auto& [k, ch] : c.map)
        pt.ages.push_back(ch == from ? UINT64_MAX : ch->used);
    const auto first = pt.ages.begin() + static_cast<std::ptrdiff_t>(pt.ages.size() - stay);
    std::nth_element(pt.ages.begin(), first, pt.ages.end());
    const uint64_t oldest = *first;  // of those that stay
    for (const auto& s : pt.slots)
        if (s->live && s->ch != from && s->ch->used < oldest) {
            drop(pt, *s);
            pt.idle.push_back(s.get());
        }
}

// The neighbour by heading d of the chunk held in h, held as tiles and linked; null
// when it is beyond the cap or holds a colour outside the codes.
[[gnu::noinline]] held* reach(planetiles& pt, planecells& c, held* h, int d)
{
    chunk* from = h->ch;
    // A chunk made anew may have the oldest chunks stowed first (planecells::get).
    const bool making = !from->nb[d] && !c.find(from->cx + dxof[d], from->cy + dyof[d]);
    if (making && c.map.size() >= c.keep)
        backold(pt, c, from);
    chunk* n = c.neighbour(from, d);
    if (!n)
        return nullptr;
    held* to = take(pt, n, making);
    if (to && h->live && h->ch == from) {  // h not written back on the way, nor taken again
        h->nb[d] = to;
        to->nb[(d + 2) & 3] = h;
    }
    return to;
}

// Whether the window of lookups is done and its walks were too short to pay, or its
// chunks too many; starts the next window.
bool shortwalks(uint64_t& lookups, uint64_t& windowleft, uint64_t left, uint64_t& taken)
{
    if (lookups < tilewindow)
        return false;
    const uint64_t steps = windowleft - left;
    if (static_cast<double>(steps) < tileworth * static_cast<double>(lookups) || steps < perchunk * taken)
        return true;
    lookups = 0, windowleft = left, taken = 0;
    return false;
}

struct planetilerun {
    uint64_t done = 0;
    bool gaveup = false;
};

// Up to n - 1 steps by tiles from chunk start, where the plane's machine is.
planetilerun walk(planetiles& pt, planecells& c, plane& p, chunk* start, uint64_t n)
{
    machine& m = p.m;
    const tileset& t = pt.codes;
    planetilerun out;
    pt.taken = 0;
    held* h = take(pt, start, false);
    if (!h)
        return out;
    start->used = ++c.clock;
    const int local = planecells::localof(p.x, p.y);
    const int lx = local & (side - 1), ly = local >> planeshift;
    const int sc = static_cast<int>(std::find(t.state, t.state + t.nstate, m.state) - t.state);
    const tilestep* rule = pt.rule.data();
    uint8_t* g = h->origin();
    uint8_t* q = g + (ly >> 1) * tstride + (lx >> 1);
    uint32_t key = static_cast<uint32_t>(((sc * 4 + (ly & 1) * 2 + (lx & 1)) * 4 + m.dir) * t.contents);
    uint32_t cc = *q;
    uint64_t left = n, lookups = 0, windowleft = n;
    chunk* off = nullptr;    // the chunk it stopped on entering, not held
    int64_t offcx = 0, offcy = 0;
    int offp = 0;
    bool stopped = false;
    near nb;
    nb.look(q);
    // One lookup; false when the run stops there.
    auto step = [&]() __attribute__((always_inline)) {
        const tilestep& r = rule[key + cc];
        if (r.steps == 0) [[unlikely]] {
            out.gaveup = true;
            return false;
        }
        q[tgrid] |= r.mark;
        *q = r.tile;
        key = r.next;
        cc = nb.ahead(r.exit);
        q += r.fwd;
        left -= r.steps;
        int at = static_cast<int>(q - g);
        if (offchunk(at)) [[unlikely]] {
            const int d = r.exit >> 3;
            at = across(at, d);
            chunk* from = h->ch;
            held* to = h->nb[d] ? h->nb[d] : reach(pt, c, h, d);
            if (!to) {
                // The colour read last, which the pixel loop sets otherwise: the
                // step onto a chunk beyond the cap fails next.
                m.input = t.colour[r.mark >> 4];
                offcx = from->cx + dxof[d], offcy = from->cy + dyof[d], offp = at;
                off = c.find(offcx, offcy);
                stopped = true;
                return false;
            }
            h = to;
            h->ch->used = ++c.clock;
            g = h->origin();
            q = g + at;
            cc = *q;
        }
        nb.look(q);
        return true;
    };
    for (;;) {
        if (left > tileblock * maxwalk) {
#pragma GCC unroll 8
            for (int i = 0; i < tileblock; i++)
                if (!step()) [[unlikely]]
                    goto end;
            lookups += tileblock;
        } else if (left > maxwalk) {
            if (!step())
                break;
            lookups++;
        } else {
            break;
        }
        if (lookups >= tilewindow && shortwalks(lookups, windowleft, left, pt.taken)) {
            out.gaveup = true;
            break;
        }
    }
end:
    out.done = n - left;
    // The machine from the walk.
    if (!stopped) {
        offcx = h->ch->cx, offcy = h->ch->cy, offp = static_cast<int>(q - g);
        off = h->ch;
    }
    const int row = static_cast<int>(key / static_cast<uint32_t>(t.contents)), cell = row >> 2 & 3;
    p.x = offcx * side + 2 * (offp & (tstride - 1)) + (cell & 1);
    p.y = offcy * side + 2 * (offp / tstride) + (cell >> 1);
    m.dir = static_cast<int16_t>(row & 3);
    m.state = t.state[row >> 4];
    p.steps += out.done;
    backall(pt, true);
    if (off)
        c.last = off;
    if constexpr (checking)
        echeck(key % static_cast<uint32_t>(t.contents) == 0 && !offchunk(offp));
    return out;
}

}  // namespace

uint64_t planetilesteps(plane& p, uint64_t n)
{
    planecells& c = *p.cells;
    if (!c.tiles)
        c.tiles.reset(new planetiles);
    planetiles& pt = *c.tiles;
    if (n < tilemin)
        return 0;
    if (pt.paused > 0) {
        pt.paused -= std::min(pt.paused, n);
        return 0;
    }
    chunk* start = c.at(p.x, p.y, true);
    if (!start)
        return 0;
    if (!prepare(pt, p.m, p.m.state, *start)) {
        pt.paused = tilepause;
        return 0;
    }
    const planetilerun r = walk(pt, c, p, start, n);
    pt.bytiles += r.done;
    if (r.gaveup || r.done == 0)
        pt.paused = tilepause;
    return r.done;
}

uint64_t planebytiles(const plane& p)
{
    return p.cells->tiles ? p.cells->tiles->bytiles : 0;
}
