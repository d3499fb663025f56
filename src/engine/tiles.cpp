#include "tiles.h"

#include <algorithm>
#include <cstring>

#include "near.h"

// Stepping by tiles: one lookup per visit to a 2 x 2 tile instead of one per step.
//
// The screen becomes a grid of 160 x 100 bytes, a tile each, 16 KB that stay in the
// first-level cache. Its four pixels are codes for at most C = 4 colours, the tile
// the number sum code(cell c) * C^c for cell c = 2 * (y & 1) + (x & 1), so that the
// table's rows are C^4 entries long and a machine of two colours needs 16 entries a
// row, not 256, of the cache. A lookup keyed by the state's
// code, the machine's cell, its heading and the tile's content gives the whole walk
// inside the tile until the machine leaves it: the tile's new content, where it
// enters the next tile (cell, heading, state) and how many steps that took. The loop
// is the pixel loop's: the contents of the four neighbouring tiles are read as soon
// as the tile is known, and the one the machine moves onto is picked by the exit
// heading, so the chain from one lookup to the next is a load and a select. A walk
// usually leaves the tile within one to three steps, so a lookup does the work of
// about two.
//
// A walk that stays in its tile for more than `maxwalk` steps (a machine circling in
// one tile) has no entry; such a step, and every step near the grid's edges, goes
// one at a time with the wrap-around. The machine stays on the grid only while more
// than a walk's worth of steps is left, so the last steps (at least one) are the
// pixel loop's, which also leaves the colour read where the machine needs it.

namespace {

constexpr int tw = scrw / 2, th = scrh / 2, tilecount = tw * th;
constexpr int maxwalk = 63;   // steps an entry may take; the steps field holds 1..63
constexpr int block = 8;      // lookups between tests of the position
constexpr uint32_t stepsof(uint32_t lo) { return lo >> 16 & 63; }

constexpr int dxof[4] = {headings[0][0], headings[1][0], headings[2][0], headings[3][0]};
constexpr int dyof[4] = {headings[0][1], headings[1][1], headings[2][1], headings[3][1]};

using near = movenearof<tw>;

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
                law l = lawof(m, t.state[sc], t.colour[px[cell]]);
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
                r.fwd = static_cast<int16_t>(dyof[h] * tw + dxof[h]);
                r.exit = static_cast<uint8_t>(h * 8);
                break;
            }
        }
    t.built = true;
}

// The codes for the states and colours that can occur, keeping the ones the table
// was built for when they cover these; false when tiles cannot hold them.
bool prepare(tileset& t, const machine& m, const screen& s)
{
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

void totiles(tileset& t, const screen& s)
{
    uint8_t code[256] = {};
    for (int i = 0; i < t.ncolour; i++)
        code[t.colour[i]] = static_cast<uint8_t>(i);
    const int c = t.ncolour;
    t.grid.resize(tilecount);
    for (int ty = 0; ty < th; ty++) {
        const uint8_t* top = s.pix + 2 * ty * scrw;
        const uint8_t* bottom = top + scrw;
        uint8_t* out = t.grid.data() + ty * tw;
        for (int tx = 0; tx < tw; tx++)
            out[tx] = static_cast<uint8_t>(((code[bottom[2 * tx + 1]] * c + code[bottom[2 * tx]]) * c +
                                            code[top[2 * tx + 1]]) * c + code[top[2 * tx]]);
    }
}

void fromtiles(const tileset& t, screen& s)
{
    uint8_t pixels[256][4];
    for (int tile = 0; tile < t.contents; tile++) {
        int px[4];
        cellsof(t, tile, px);
        for (int c = 0; c < 4; c++)
            pixels[tile][c] = t.colour[px[c]];
    }
    for (int ty = 0; ty < th; ty++) {
        uint8_t* top = s.pix + 2 * ty * scrw;
        uint8_t* bottom = top + scrw;
        const uint8_t* in = t.grid.data() + ty * tw;
        for (int tx = 0; tx < tw; tx++) {
            const uint8_t* v = pixels[in[tx]];
            top[2 * tx] = v[0], top[2 * tx + 1] = v[1], bottom[2 * tx] = v[2], bottom[2 * tx + 1] = v[3];
        }
    }
}

// The contents of the four tiles around tile (tx, ty), wrapped: north, east, south,
// west in bytes 0 to 3.
uint32_t around(const uint8_t* g, int tx, int ty)
{
    int row = ty * tw;
    int up = (ty > 0 ? ty - 1 : th - 1) * tw + tx;
    int down = (ty < th - 1 ? ty + 1 : 0) * tw + tx;
    int right = row + (tx < tw - 1 ? tx + 1 : 0);
    int left = row + (tx > 0 ? tx - 1 : tw - 1);
    return g[up] | g[right] << 8 | g[down] << 16 | static_cast<uint32_t>(g[left]) << 24;
}

// Where the machine is on the grid: its tile, the tile's column and row, the key of
// its next lookup but for the tile's content (state, cell and heading), and the
// tile's content.
struct tilewalk {
    uint8_t* q;
    int tx, ty;
    uint32_t key;
    uint32_t c;
};

// One step inside the grid, the plain way, for a walk that has no entry.
void plainstep(const tileset& t, const machine& m, uint8_t* g, tilewalk& w)
{
    int row = static_cast<int>(w.key / t.contents), sc = row >> 4, cell = row >> 2 & 3, h = row & 3;
    int px[4];
    cellsof(t, *w.q, px);
    law l = lawof(m, t.state[sc], t.colour[px[cell]]);
    px[cell] = static_cast<int>(std::find(t.colour, t.colour + t.ncolour, l.out) - t.colour);
    *w.q = static_cast<uint8_t>(tileof(t, px));
    h = (l.turn + h) & 3;
    sc = codeof(t.state, t.nstate, l.next);
    int x = (2 * w.tx + (cell & 1) + dxof[h] + scrw) % scrw, y = (2 * w.ty + (cell >> 1) + dyof[h] + scrh) % scrh;
    w.tx = x >> 1, w.ty = y >> 1;
    w.key = static_cast<uint32_t>(((sc * 4 + (y & 1) * 2 + (x & 1)) * 4 + h) * t.contents);
    w.q = g + w.ty * tw + w.tx;
    w.c = *w.q;
}

// Whether `block` lookups from w can neither wrap nor read a wrapped neighbour.
bool roomy(const tilewalk& w)
{
    return static_cast<unsigned>(w.tx - block - 1) < tw - 2 * block - 2 &&
           static_cast<unsigned>(w.ty - block - 1) < th - 2 * block - 2;
}

// Steps on the grid while more than a walk's worth is left; the steps taken. Blocks
// of lookups with no test but the one for a walk with no entry run while the machine
// is far from the edges; nearer them each lookup tests for the wrap-around.
uint64_t walkon(const tileset& t, const machine& m, tilewalk& w, uint64_t n)
{
    const tilerule* rule = t.rule.data();
    uint8_t* g = const_cast<uint8_t*>(t.grid.data());
    uint64_t left = n;
    near nb;
    nb.set(around(g, w.tx, w.ty));
    while (left > maxwalk) {
        if (left > block * maxwalk && roomy(w)) {
            uint32_t key = w.key, c = w.c;
            uint8_t* q = w.q;
            uint64_t taken = 0;
            bool stuck = false;
#pragma GCC unroll 8
            for (int i = 0; i < block; i++) {
                const tilerule& r = rule[key + c];
                if (r.steps == 0) [[unlikely]] {
                    stuck = true;
                    break;
                }
                *q = r.tile;
                key = r.next;
                c = nb.ahead(r.exit);
                q += r.fwd;
                nb.look(q);
                taken += r.steps;
            }
            left -= taken;
            int p = static_cast<int>(q - g);
            w = {q, p % tw, p / tw, key, c};
            if (stuck) {
                plainstep(t, m, g, w);
                left--;
                nb.set(around(g, w.tx, w.ty));
            }
            continue;
        }
        const tilerule& r = rule[w.key + w.c];
        if (r.steps == 0) {
            plainstep(t, m, g, w);
            left--;
            nb.set(around(g, w.tx, w.ty));
            continue;
        }
        *w.q = r.tile;
        w.key = r.next;
        w.c = nb.ahead(r.exit);
        left -= r.steps;
        int h = r.exit >> 3;
        w.tx += dxof[h];
        w.ty += dyof[h];
        if (static_cast<unsigned>(w.tx - 1) < tw - 2 && static_cast<unsigned>(w.ty - 1) < th - 2) {
            w.q += r.fwd;
            nb.look(w.q);
        } else {
            w.tx = (w.tx + tw) % tw;
            w.ty = (w.ty + th) % th;
            w.q = g + w.ty * tw + w.tx;
            nb.set(around(g, w.tx, w.ty));
        }
    }
    return n - left;
}

}  // namespace

uint64_t tilesteps(engine& k, machine& m, screen& s, uint64_t n)
{
    tileset& t = k.tiles;
    if (!prepare(t, m, s))
        return 0;
    totiles(t, s);
    int cell = (m.y & 1) * 2 + (m.x & 1);
    tilewalk w{t.grid.data() + (m.y >> 1) * tw + (m.x >> 1), m.x >> 1, m.y >> 1,
               static_cast<uint32_t>(((codeof(t.state, t.nstate, m.state) * 4 + cell) * 4 + m.dir) * t.contents), 0};
    w.c = *w.q;
    uint64_t done = walkon(t, m, w, n);
    k.bytiles += done;
    fromtiles(t, s);
    int row = static_cast<int>(w.key / t.contents);
    cell = row >> 2 & 3;
    m.x = static_cast<int16_t>(2 * w.tx + (cell & 1));
    m.y = static_cast<int16_t>(2 * w.ty + (cell >> 1));
    m.dir = static_cast<int16_t>(row & 3);
    m.state = t.state[row >> 4];
    return done;
}
