#include "tiles.h"

#include <algorithm>
#include <cstring>

#include "near.h"
#include "world.h"

// Stepping by tiles: one lookup per visit to a 2 x 2 tile instead of one per step.
//
// The screen becomes a grid of 160 x 100 bytes, a tile each, about 16 KB that stay in
// the first-level cache. Its four pixels are codes for at most C = 4 colours, the tile
// the number sum code(cell c) * C^c for cell c = 2 * (y & 1) + (x & 1), so that the
// table's rows are C^4 entries long and a machine of two colours needs 16 entries a
// row, not 256, of the cache. A lookup keyed by the state's code, the machine's cell,
// its heading and the tile's content gives the whole walk inside the tile until the
// machine leaves it: the tile's new content, where it enters the next tile (cell,
// heading, state) and how many steps that took. The loop is the pixel loop's: the
// contents of the four neighbouring tiles are read as soon as the tile is known, and
// the one the machine moves onto is picked by the exit heading, so the chain from one
// lookup to the next is a load and a select. A walk usually leaves the tile within
// one to three steps, so a lookup does the work of about two.
//
// A move off an edge is seen from the new tile's offset, and wrapped. A walk that
// stays in its tile for more than `maxwalk` steps (a machine circling in one tile) has
// no entry: there, as where walks are too short to pay, the pixel loop takes over.
// The machine stays on the grid only while more than a walk's worth of steps is left,
// so the last steps (at least one) are the pixel loop's, which also leaves the colour
// read where the machine needs it. The grid is kept after a call with the screen it
// left, so a next call on that same screen starts without converting it.
//
// The same walks serve runmany (several grids in lock-step) and the cycle search:
// Brent's, on the configurations as the machine enters a tile (see tiles.h).

namespace {

constexpr int tw = scrw / 2, th = scrh / 2;
// The grid's rows are `stride` bytes apart, with a spare row above and below, so that
// a tile's column and row are bits of its offset and a move off any edge is seen at
// once from the offset: a column past 159 (east off the edge, or west, which lands
// at 255 of the row above) or a row outside 0..99.
constexpr int stride = 256;
static_assert(stride >= tw + 1, "a column past the edge must not name a tile");
constexpr int maxwalk = 63;   // steps an entry may take; the steps field holds 1..63
constexpr int block = 8;      // lookups between tests of the steps left
// A lookup costs about what a step of the pixel loop does, so tiles pay only while the
// walks average well over one step: a machine shuttling across a tile's edge, or in a
// short cycle there, walks one step a lookup. Every `window` lookups the steps are
// counted, and below `worth` a lookup the pixel loop takes over for `tilepause` steps.
constexpr uint64_t window = 1 << 16;
constexpr double worth = 1.3;
constexpr uint64_t tilepause = 1 << 24;

constexpr int dxof[4] = {headings[0][0], headings[1][0], headings[2][0], headings[3][0]};
constexpr int dyof[4] = {headings[0][1], headings[1][1], headings[2][1], headings[3][1]};

using near = movenearof<stride, 3, uint32_t>;

// What turingstep does with state st on colour c.
struct law {
    int out, turn, next;
};
law lawof(const machine& m, int st, int c)
{
    if (st >= 0 && st < nstates && c < ncolors)
        return {m.output[st][c] & 0xff, m.turn[st][c], m.nextstate[st][c]};
    return {0, 0, 0};
}

// The states and colours that can occur from here: the machine's state, the colours
// on the screen, and whatever the rules for those lead to. False when there are more
// than the codes can hold.
bool reach(const machine& m, const screen& s, int16_t st[16], int& nst, uint8_t col[4], int& ncol)
{
    bool seen[256] = {};
    for (int p = 0; p < scrsize; p++)
        seen[s.pix[p]] = true;
    ncol = 0;
    for (int c = 0; c < 256; c++)
        if (seen[c]) {
            if (ncol == 4)
                return false;
            col[ncol++] = static_cast<uint8_t>(c);
        }
    nst = 1;
    st[0] = m.state;
    for (int done = 0, donecol = 0; done < nst || donecol < ncol;) {
        // each new state against every colour, each new colour against every state
        int upto = nst, uptocol = ncol;
        for (int i = 0; i < upto; i++)
            for (int j = i < done ? donecol : 0; j < uptocol; j++) {
                law l = lawof(m, st[i], col[j]);
                if (std::find(col, col + ncol, l.out) == col + ncol) {
                    if (ncol == 4)
                        return false;
                    col[ncol++] = static_cast<uint8_t>(l.out);
                }
                if (std::find(st, st + nst, l.next) == st + nst) {
                    if (nst == 16)
                        return false;
                    st[nst++] = static_cast<int16_t>(l.next);
                }
            }
        done = upto, donecol = uptocol;
    }
    return true;
}

int codeof(const int16_t* v, int n, int x)
{
    return static_cast<int>(std::find(v, v + n, x) - v);
}

// The codes of a tile's four cells, and the tile of four codes.
void cellsof(const tileset& t, int tile, int px[4])
{
    for (int c = 0; c < 4; c++, tile /= t.ncolour)
        px[c] = tile % t.ncolour;
}
int tileof(const tileset& t, const int px[4])
{
    return ((px[3] * t.ncolour + px[2]) * t.ncolour + px[1]) * t.ncolour + px[0];
}

// The walk from every (state, cell, heading, content) the codes can make.
void build(tileset& t, const machine& m)
{
    t.contents = t.ncolour * t.ncolour * t.ncolour * t.ncolour;
    t.rule.assign(static_cast<size_t>(t.nstate) * 16 * t.contents, tilerule{});
    for (int row = 0; row < t.nstate * 16; row++)
        for (int tile = 0; tile < t.contents; tile++) {
            int h = row & 3, cell = row >> 2 & 3, sc = row >> 4;
            int px[4];
            cellsof(t, tile, px);
            for (int steps = 1; steps <= maxwalk; steps++) {
                int read = px[cell];
                law l = lawof(m, t.state[sc], t.colour[read]);
                px[cell] = static_cast<int>(std::find(t.colour, t.colour + t.ncolour, l.out) - t.colour);
                h = (l.turn + h) & 3;
                sc = codeof(t.state, t.nstate, l.next);
                int cx = (cell & 1) + dxof[h], cy = (cell >> 1) + dyof[h];
                cell = (cy & 1) * 2 + (cx & 1);
                if (cx == (cx & 1) && cy == (cy & 1))
                    continue;  // still inside
                tilerule& r = t.rule[static_cast<size_t>(row) * t.contents + tile];
                r.next = static_cast<uint16_t>(((sc * 4 + cell) * 4 + h) * t.contents);
                r.tile = static_cast<uint8_t>(tileof(t, px));
                r.steps = static_cast<uint8_t>(steps);
                r.fwd = static_cast<int16_t>(dyof[h] * stride + dxof[h]);
                r.exit = static_cast<uint8_t>(h * 8);
                r.read = static_cast<uint8_t>(read);
                break;
            }
        }
    t.built = true;
}

// The codes for the states and colours that can occur, keeping the ones the table
// was built for when they cover these; false when tiles cannot hold them.
// Pixels a screen may differ in from the one the last walk left for the grid to be
// brought up to date pixel by pixel (the pixel loop's last steps of a call, a few
// pixels painted) rather than made again.
constexpr int mostpatched = 1024;

uint8_t* origin(tileset& t);

// The grid brought up to date with s where it differs from shown, when that is a few
// pixels in colours of the codes; false, with the grid as it was or part way, when not.
bool patch(tileset& t, const screen& s)
{
    int patched = 0;
    for (int p = 0; p < scrsize; p += 8) {
        uint64_t a, b;
        std::memcpy(&a, s.pix + p, 8);
        std::memcpy(&b, t.shown.data() + p, 8);
        if (a == b)
            continue;
        for (int i = p; i < p + 8; i++) {
            if (s.pix[i] == t.shown[i])
                continue;
            int code = static_cast<int>(std::find(t.colour, t.colour + t.ncolour, s.pix[i]) - t.colour);
            if (code == t.ncolour || ++patched > mostpatched)
                return false;
            int x = i % scrw, y = i / scrw;
            uint8_t& tile = origin(t)[(y >> 1) * stride + (x >> 1)];
            int px[4];
            cellsof(t, tile, px);
            px[(y & 1) * 2 + (x & 1)] = code;
            tile = static_cast<uint8_t>(tileof(t, px));
            t.shown[i] = s.pix[i];
        }
    }
    return true;
}

bool prepare(tileset& t, const machine& m, const screen& s)
{
    // The screen the last walk left, or one a few pixels from it in colours of the
    // codes, with the machine in a state of the codes: the grid holds it already (once
    // patched), and the codes cover all that can follow.
    if (t.held && t.built && codeof(t.state, t.nstate, m.state) < t.nstate && patch(t, s)) {
        t.misses = 0;
        return true;
    }
    t.held = false;
    t.misses += t.misses < 2;
    int16_t st[16];
    uint8_t col[4];
    int nst, ncol;
    if (!reach(m, s, st, nst, col, ncol))
        return false;
    bool covered = t.built;
    for (int i = 0; i < nst && covered; i++)
        covered = std::find(t.state, t.state + t.nstate, st[i]) != t.state + t.nstate;
    for (int i = 0; i < ncol && covered; i++)
        covered = std::find(t.colour, t.colour + t.ncolour, col[i]) != t.colour + t.ncolour;
    if (!covered) {
        std::copy(st, st + nst, t.state);
        std::copy(col, col + ncol, t.colour);
        t.nstate = nst, t.ncolour = ncol;
        build(t, m);
    }
    return true;
}

uint8_t* origin(tileset& t)
{
    return t.grid.data() + stride;
}

void totiles(tileset& t, const screen& s)
{
    uint8_t code[256] = {};
    for (int i = 0; i < t.ncolour; i++)
        code[t.colour[i]] = static_cast<uint8_t>(i);
    const int c = t.ncolour;
    t.grid.resize((th + 2) * stride);
    for (int ty = 0; ty < th; ty++) {
        const uint8_t* top = s.pix + 2 * ty * scrw;
        const uint8_t* bottom = top + scrw;
        uint8_t* out = origin(t) + ty * stride;
        for (int tx = 0; tx < tw; tx++)
            out[tx] = static_cast<uint8_t>(((code[bottom[2 * tx + 1]] * c + code[bottom[2 * tx]]) * c +
                                            code[top[2 * tx + 1]]) * c + code[top[2 * tx]]);
    }
}

void fromtiles(tileset& t, screen& s)
{
    uint16_t top[256], bottom[256];  // a tile's two rows of pixels
    for (int tile = 0; tile < t.contents; tile++) {
        int px[4];
        cellsof(t, tile, px);
        uint8_t v[4];
        for (int c = 0; c < 4; c++)
            v[c] = t.colour[px[c]];
        std::memcpy(&top[tile], v, 2);
        std::memcpy(&bottom[tile], v + 2, 2);
    }
    for (int ty = 0; ty < th; ty++) {
        uint8_t* up = s.pix + 2 * ty * scrw;
        uint8_t* down = up + scrw;
        const uint8_t* in = origin(t) + ty * stride;
        for (int tx = 0; tx < tw; tx++) {
            std::memcpy(up + 2 * tx, &top[in[tx]], 2);
            std::memcpy(down + 2 * tx, &bottom[in[tx]], 2);
        }
    }
    t.shown.assign(s.pix, s.pix + scrsize);
    t.held = true;
}

// The contents of the four tiles around tile p, wrapped: north, east, south, west in
// bytes 0 to 3.
uint32_t around(const uint8_t* g, int p)
{
    int tx = p % stride, ty = p / stride;
    int up = (ty > 0 ? ty - 1 : th - 1) * stride + tx;
    int down = (ty < th - 1 ? ty + 1 : 0) * stride + tx;
    int right = ty * stride + (tx < tw - 1 ? tx + 1 : 0);
    int left = ty * stride + (tx > 0 ? tx - 1 : tw - 1);
    return g[up] | g[right] << 8 | g[down] << 16 | static_cast<uint32_t>(g[left]) << 24;
}

// Whether offset p, just moved onto, lies off the grid; and where it wraps to, from
// the heading of the move.
inline bool offgrid(int p)
{
    return (p & (stride - 1)) >= tw || static_cast<unsigned>(p) >= th * stride;
}
int wrapped(int p, int exit)
{
    switch (exit >> 3) {
    case 0: return p + th * stride;  // north off the top
    case 1: return p - tw;           // east off the right
    case 2: return p - th * stride;  // south off the bottom
    default: return p + tw;          // west off the left, from 255 of the row above
    }
}

// Where the machine is on the grid: its tile, the key of its next lookup but for the
// tile's content (state, cell and heading), and the tile's content.
struct tilewalk {
    uint8_t* q;
    uint32_t key;
    uint32_t c;
};

// Whether the walk's window of lookups is done and its walks were too short to pay;
// starts the next window.
bool shortwalks(uint64_t& lookups, uint64_t& mark, uint64_t left)
{
    if (lookups < window)
        return false;
    if (static_cast<double>(mark - left) < worth * static_cast<double>(lookups))
        return true;
    lookups = 0, mark = left;
    return false;
}

// The walk of entry r applied: the tile written, the next key, and the machine on the
// next tile, its content picked from the neighbours read ahead and its own neighbours
// read for the next lookup. A move off an edge is wrapped, and the content read again
// (the neighbour picked was off the grid).
[[gnu::always_inline]] inline void advance(const tilerule& r, uint8_t* g, uint32_t& key, uint32_t& c, uint8_t*& q,
                                          near& nb)
{
    *q = r.tile;
    key = r.next;
    c = nb.ahead(r.exit);
    q += r.fwd;
    int p = static_cast<int>(q - g);
    if (offgrid(p)) [[unlikely]] {
        p = wrapped(p, r.exit);
        q = g + p;
        c = *q;
        nb.set(around(g, p));
    } else {
        nb.look(q);
    }
}

// The same for a walk in lock-step, the next tile's content read once the tile is
// known rather than picked from neighbours read ahead.
[[gnu::always_inline]] inline void advancedirect(const tilerule& r, uint8_t* g, uint32_t& key, uint32_t& c,
                                                uint8_t*& q)
{
    *q = r.tile;
    key = r.next;
    q += r.fwd;
    int p = static_cast<int>(q - g);
    if (offgrid(p)) [[unlikely]]
        q = g + wrapped(p, r.exit);
    c = *q;
}

// The cycle search's configuration kept afresh where the walk is now, the kept grid
// a copy of the grid, for the next power of two steps.
inline void keephere(tileset& t, const uint8_t* q, uint32_t key, const uint8_t*& keptq, uint32_t& keptkey,
                     int32_t& differ, uint64_t& power, uint64_t& lambda)
{
    std::memcpy(t.kept.data(), t.grid.data(), t.grid.size());
    keptq = q, keptkey = key, differ = 0;
    power = power > (uint64_t(1) << 62) ? power : power * 2;
    lambda = 0;
}

// One lookup: the tile's new content, the next key and tile, the steps off left; and
// the next tile's content, from the neighbours read when the machine came onto this
// tile, and its neighbours read for the next. False, and nothing done, for a walk
// with no entry.
[[gnu::always_inline]] inline bool lookup(const tilerule* rule, uint8_t* g, uint32_t& key, uint32_t& c, uint8_t*& q,
                                         near& nb, uint64_t& left)
{
    const tilerule& r = rule[key + c];
    if (r.steps == 0) [[unlikely]]
        return false;
    left -= r.steps;
    advance(r, g, key, c, q, nb);
    return true;
}

// Steps on the grid while more than a walk's worth is left and the tiles pay; the
// steps taken. Blocks of lookups test the steps left once a block. It stops early,
// with gaveup set, at a walk with no entry, and when the walks of the last `window`
// lookups took fewer than `worth` steps each on average.
uint64_t walkon(tileset& t, tilewalk& w, uint64_t n, bool& gaveup)
{
    const tilerule* rule = t.rule.data();
    uint8_t* g = origin(t);
    uint64_t left = n, lookups = 0, mark = n;
    near nb;
    nb.set(around(g, static_cast<int>(w.q - g)));
    uint32_t key = w.key, c = w.c;
    uint8_t* q = w.q;
    gaveup = false;
    while (left > maxwalk && !gaveup) {
        if (left > block * maxwalk) {
#pragma GCC unroll 8
            for (int i = 0; i < block; i++)
                if (!lookup(rule, g, key, c, q, nb, left)) {
                    gaveup = true;
                    break;
                }
            lookups += block;
        } else {
            gaveup = !lookup(rule, g, key, c, q, nb, left);
            lookups++;
        }
        gaveup = gaveup || shortwalks(lookups, mark, left);
    }
    w = {q, key, c};
    return n - left;
}

// K walks on their own grids in lock-step, so that one's lookups run while the
// others' are on their way, while every one has more than a block's worth of steps
// left; then each finishes alone. As walkon, per walk. Each lookup reads the next
// tile once it is known, rather than its neighbours ahead: with several walks in
// flight the registers are better spent on the walks.
template <int K>
void lockstep(tileset* const t[], tilewalk w[], uint64_t left[], bool gaveup[])
{
    const tilerule* rule[K];
    uint8_t* g[K];
    uint64_t lookups[K] = {}, mark[K];
    for (int j = 0; j < K; j++) {
        rule[j] = t[j]->rule.data();
        g[j] = origin(*t[j]);
        mark[j] = left[j];
        gaveup[j] = false;
    }
    for (;;) {
        bool all = true;
        for (int j = 0; j < K; j++)
            all = all && left[j] > block * maxwalk && !gaveup[j];
        if (!all)
            break;
        // copies the compiler can keep in registers: the byte stores could alias the
        // originals
        uint32_t key[K], c[K];
        uint8_t* q[K];
        uint64_t more[K];
        for (int j = 0; j < K; j++)
            key[j] = w[j].key, c[j] = w[j].c, q[j] = w[j].q, more[j] = left[j];
        bool stuck = false;
#pragma GCC unroll 8
        for (int i = 0; i < block && !stuck; i++) {
#pragma GCC unroll 4
            for (int j = 0; j < K; j++) {
                const tilerule& r = rule[j][key[j] + c[j]];
                if (r.steps == 0) [[unlikely]] {
                    stuck = true;
                    break;
                }
                more[j] -= r.steps;
                advancedirect(r, g[j], key[j], c[j], q[j]);
            }
        }
        for (int j = 0; j < K; j++) {
            left[j] = more[j];
            w[j] = {q[j], key[j], c[j]};
            lookups[j] += block;
            gaveup[j] = rule[j][key[j] + c[j]].steps == 0 || shortwalks(lookups[j], mark[j], left[j]);
        }
    }
    for (int j = 0; j < K; j++)
        if (!gaveup[j])
            left[j] -= walkon(*t[j], w[j], left[j], gaveup[j]);
}

// The walk of an in-range machine on its engine's grid, made from its screen.
tilewalk startwalk(tileset& t, const machine& m, const screen& s)
{
    if (!t.held)
        totiles(t, s);
    int cell = (m.y & 1) * 2 + (m.x & 1);
    tilewalk w{origin(t) + (m.y >> 1) * stride + (m.x >> 1),
               static_cast<uint32_t>(((codeof(t.state, t.nstate, m.state) * 4 + cell) * 4 + m.dir) * t.contents), 0};
    w.c = *w.q;
    return w;
}

// The machine and screen from the walk.
void back(tileset& t, const tilewalk& w, machine& m, screen& s)
{
    fromtiles(t, s);
    int p = static_cast<int>(w.q - origin(t));
    int row = static_cast<int>(w.key / t.contents), cell = row >> 2 & 3;
    m.x = static_cast<int16_t>(2 * (p % stride) + (cell & 1));
    m.y = static_cast<int16_t>(2 * (p / stride) + (cell >> 1));
    m.dir = static_cast<int16_t>(row & 3);
    m.state = t.state[row >> 4];
}

// The same, and the engine told how it went.
void finishwalk(engine& k, const tilewalk& w, uint64_t done, bool gaveup, machine& m, screen& s)
{
    k.bytiles += done;
    k.untiltiles = gaveup ? tilepause : 0;
    back(k.tiles, w, m, s);
}

}  // namespace

uint64_t tilesteps(engine& k, machine& m, screen& s, uint64_t n)
{
    if (!prepare(k.tiles, m, s))
        return 0;
    tilewalk w = startwalk(k.tiles, m, s);
    bool gaveup;
    uint64_t done = walkon(k.tiles, w, n, gaveup);
    finishwalk(k, w, done, gaveup, m, s);
    return done;
}

void tilesmany(world* const g[], uint64_t n[], int k)
{
    world* lane[tilelanes];
    tileset* t[tilelanes];
    tilewalk w[tilelanes];
    uint64_t left[tilelanes];
    bool gaveup[tilelanes];
    int count = 0;
    auto go = [&] {
        static_assert(tilelanes <= 4, "a lockstep for each group size up to tilelanes");
        switch (count) {
        case 1: left[0] -= walkon(*t[0], w[0], left[0], gaveup[0]); break;
        case 2: lockstep<2>(t, w, left, gaveup); break;
        case 3: lockstep<3>(t, w, left, gaveup); break;
        default: lockstep<4>(t, w, left, gaveup); break;
        }
        for (int j = 0; j < count; j++) {
            world& x = *lane[j];
            uint64_t* steps = &n[std::find(g, g + k, lane[j]) - g];
            finishwalk(x.e, w[j], *steps - left[j], gaveup[j], x.m, x.s);
            *steps = left[j];
        }
        count = 0;
    };
    for (int i = 0; i < k; i++) {
        world& x = *g[i];
        if (!prepare(x.e.tiles, x.m, x.s))
            continue;
        lane[count] = g[i];
        t[count] = &x.e.tiles;
        w[count] = startwalk(x.e.tiles, x.m, x.s);
        left[count] = n[i];
        if (++count == tilelanes)
            go();
    }
    if (count > 0)
        go();
}

namespace {

// One machine's search by tiles as the lock-step keeps it between its runs.
struct searchlane {
    engine* k;
    machine* m;
    screen* s;
    bool (*goon)(uint64_t, void*);
    void* arg;
    tilesearch* out;
    uint64_t n;  // steps asked
    uint8_t* q;
    uint32_t key, c;
    const uint8_t* keptq;
    uint32_t keptkey;
    int32_t differ;
    uint64_t left, power, lambda, lookups, mark, poll;
    int read;
    bool over;    // found, stopped, given up or near its end: out of the lock-step
    bool gaveup;
};

// m and s as the lane's steps so far leave them.
void exact(searchlane& l)
{
    tileset& t = l.k->tiles;
    back(t, tilewalk{l.q, l.key, l.c}, *l.m, *l.s);
    if (l.read >= 0)
        l.m->input = t.colour[l.read];
}

// K searches in lock-step, each lookup reading the next tile once it is known (see
// lockstep), until one of them has something to say: a repeat, a walk with no entry,
// a window of short walks, a poll due, or fewer than a block's worth of steps left.
template <int K>
void searchlock(searchlane* const L[])
{
    const tilerule* rule[K];
    uint8_t* g[K];
    uint8_t* kept[K];
    uint8_t* q[K];
    const uint8_t* keptq[K];
    uint32_t key[K], c[K], keptkey[K];
    int32_t differ[K];
    uint64_t left[K], lambda[K], power[K];
    int read[K];
    for (int j = 0; j < K; j++) {
        tileset& t = L[j]->k->tiles;
        rule[j] = t.rule.data(), g[j] = origin(t), kept[j] = t.kept.data();
        q[j] = L[j]->q, key[j] = L[j]->key, c[j] = L[j]->c;
        keptq[j] = L[j]->keptq, keptkey[j] = L[j]->keptkey, differ[j] = L[j]->differ;
        left[j] = L[j]->left, lambda[j] = L[j]->lambda, power[j] = L[j]->power, read[j] = L[j]->read;
    }
    bool event = false;
    while (!event) {
        for (int j = 0; j < K; j++)
            event = event || left[j] <= block * maxwalk || L[j]->n - left[j] >= L[j]->poll;
        if (event)
            break;
#pragma GCC unroll 8
        for (int i = 0; i < block && !event; i++) {
#pragma GCC unroll 4
            for (int j = 0; j < K; j++) {
                const tilerule& r = rule[j][key[j] + c[j]];
                if (r.steps == 0) [[unlikely]] {
                    L[j]->gaveup = L[j]->over = event = true;
                    break;
                }
                uint32_t k0 = kept[j][stride + (q[j] - g[j])];
                differ[j] += static_cast<int32_t>(r.tile != k0) - static_cast<int32_t>(c[j] != k0);
                read[j] = r.read;
                left[j] -= r.steps;
                lambda[j] += r.steps;
                advancedirect(r, g[j], key[j], c[j], q[j]);
                if (q[j] == keptq[j] && key[j] == keptkey[j] && differ[j] == 0) [[unlikely]] {
                    L[j]->out->lambda = lambda[j];
                    L[j]->over = event = true;
                    break;
                }
                if (lambda[j] >= power[j]) [[unlikely]]
                    keephere(L[j]->k->tiles, q[j], key[j], keptq[j], keptkey[j], differ[j], power[j], lambda[j]);
            }
        }
        for (int j = 0; j < K; j++) {
            L[j]->lookups += block;
            if (!L[j]->over && shortwalks(L[j]->lookups, L[j]->mark, left[j]))
                L[j]->gaveup = L[j]->over = event = true;
        }
    }
    for (int j = 0; j < K; j++) {
        L[j]->q = q[j], L[j]->key = key[j], L[j]->c = c[j];
        L[j]->keptq = keptq[j], L[j]->keptkey = keptkey[j], L[j]->differ = differ[j];
        L[j]->left = left[j], L[j]->lambda = lambda[j], L[j]->power = power[j], L[j]->read = read[j];
        if (left[j] <= block * maxwalk)
            L[j]->over = true;
    }
}

// One search alone, as searchlock but with the neighbours of each tile read as the
// machine comes onto it (see lookup): the faster way for one walk.
void searchalone(searchlane& l)
{
    tileset& t = l.k->tiles;
    const tilerule* rule = t.rule.data();
    uint8_t* g = origin(t);
    const uint8_t* kept = t.kept.data() + stride;
    near nb;
    nb.set(around(g, static_cast<int>(l.q - g)));
    uint32_t key = l.key, c = l.c;
    uint8_t* q = l.q;
    const uint8_t* keptq = l.keptq;
    uint32_t keptkey = l.keptkey;
    int32_t differ = l.differ;
    uint64_t left = l.left, lambda = l.lambda, power = l.power;
    const uint64_t pollat = l.poll >= l.n ? 0 : l.n - l.poll;  // left at the next poll
    uint64_t lookups = l.lookups, mark = l.mark;  // copies: the byte stores could alias the lane's
    int read = l.read;
    while (left > maxwalk && left > pollat) {
        const tilerule& r = rule[key + c];
        if (r.steps == 0) {
            l.gaveup = l.over = true;
            break;
        }
        uint32_t k0 = kept[q - g];
        differ += static_cast<int32_t>(r.tile != k0) - static_cast<int32_t>(c != k0);
        read = r.read;
        left -= r.steps;
        lambda += r.steps;
        advance(r, g, key, c, q, nb);
        if (q == keptq && key == keptkey && differ == 0) [[unlikely]] {
            l.out->lambda = lambda;
            l.over = true;
            break;
        }
        if (lambda >= power) [[unlikely]]
            keephere(t, q, key, keptq, keptkey, differ, power, lambda);
        if (++lookups >= window && shortwalks(lookups, mark, left)) [[unlikely]] {
            l.gaveup = l.over = true;
            break;
        }
    }
    l.lookups = lookups, l.mark = mark;
    l.q = q, l.key = key, l.c = c;
    l.keptq = keptq, l.keptkey = keptkey, l.differ = differ;
    l.left = left, l.lambda = lambda, l.power = power, l.read = read;
    if (left <= maxwalk)
        l.over = true;
}

}  // namespace

void tilecyclemany(const searchjob jobs[], int k, uint64_t pollevery)
{
    // The lanes are kept full: as one search ends, the next job takes its lane.
    searchlane lanes[tilelanes];
    searchlane* live[tilelanes];
    searchlane* idle[tilelanes];
    int count = 0, spare = tilelanes, next = 0;
    for (int j = 0; j < tilelanes; j++)
        idle[j] = &lanes[j];
    auto fill = [&] {
        while (spare > 0 && next < k) {
            const searchjob& job = jobs[next++];
            *job.out = {};
            tileset& t = job.k->tiles;
            if (!prepare(t, *job.m, *job.s))
                continue;
            tilewalk w = startwalk(t, *job.m, *job.s);
            t.kept = t.grid;
            searchlane& l = *idle[--spare];
            l = {job.k, job.m, job.s, job.goon, job.arg, job.out, job.n, w.q, w.key, w.c, w.q, w.key, 0,
                 job.n, 1, 0, 0, job.n, job.goon ? pollevery : ~uint64_t(0), -1, false, false};
            live[count++] = &l;
        }
    };
    fill();
    while (count > 0) {
        switch (count) {
        case 1: searchalone(*live[0]); break;
        case 2: searchlock<2>(live); break;
        case 3: searchlock<3>(live); break;
        default: searchlock<4>(live); break;
        }
        static_assert(tilelanes <= 4, "a searchlock for each group size up to tilelanes");
        for (int j = 0; j < count; j++) {
            searchlane& l = *live[j];
            if (!l.over && l.n - l.left >= l.poll) {
                exact(l);
                if (!l.goon(l.n - l.left, l.arg)) {
                    l.out->stopped = true;
                    l.over = true;
                }
                l.poll = l.n - l.left + pollevery;
            }
            if (!l.over)
                continue;
            l.out->done = l.n - l.left;
            l.k->bytiles += l.out->done;
            l.k->untiltiles = l.gaveup ? tilepause : 0;
            exact(l);
            idle[spare++] = live[j];
            live[j--] = live[--count];
        }
        fill();
    }
}

tilesearch tilecycle(engine& k, machine& m, screen& s, uint64_t n, bool (*goon)(uint64_t, void*), void* arg,
                     uint64_t pollevery)
{
    tilesearch out;
    searchjob job{&k, &m, &s, n, goon, arg, &out};
    tilecyclemany(&job, 1, pollevery);
    return out;
}
