#include "grid.h"

#include <algorithm>
#include <cstring>

#include "check.h"

namespace {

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

// The states and colours that can occur from here: state, the colours present, and
// whatever the rules for those lead to. False when there are more than the codes can
// hold.
bool reach(const machine& m, int16_t state, const bool seen[256], int16_t st[16], int& nst, uint8_t col[4], int& ncol)
{
    ncol = 0;
    for (int c = 0; c < 256; c++)
        if (seen[c]) {
            if (ncol == 4)
                return false;
            col[ncol++] = static_cast<uint8_t>(c);
        }
    nst = 1;
    st[0] = state;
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

}  // namespace

tilepath walkthrough(const tileset& t, const machine& m, int row, int tile)
{
    int h = row & 3, cell = row >> 2 & 3, sc = row >> 4;
    int px[4];
    cellsof(t, tile, px);
    tilepath w;
    for (int steps = 1; steps <= maxwalk; steps++) {
        int read = px[cell];
        w.cells |= 1 << cell;
        law l = lawof(m, t.state[sc], t.colour[read]);
        px[cell] = static_cast<int>(std::find(t.colour, t.colour + t.ncolour, l.out) - t.colour);
        h = (l.turn + h) & 3;
        sc = codeof(t.state, t.nstate, l.next);
        int cx = (cell & 1) + dxof[h], cy = (cell >> 1) + dyof[h];
        cell = (cy & 1) * 2 + (cx & 1);
        if (cx == (cx & 1) && cy == (cy & 1))
            continue;  // still inside
        w.next = static_cast<uint16_t>(((sc * 4 + cell) * 4 + h) * t.contents);
        w.tile = static_cast<uint8_t>(tileof(t, px));
        w.steps = static_cast<uint8_t>(steps);
        w.heading = static_cast<uint8_t>(h);
        w.read = static_cast<uint8_t>(read);
        if constexpr (checking) {
            // the next key decodes back to where the walk enters the next tile
            [[maybe_unused]] const int next = w.next / t.contents;
            echeck(w.next % t.contents == 0 && next >> 4 == sc && (next >> 2 & 3) == cell && (next & 3) == h);
            echeck(sc < t.nstate && w.tile < t.contents && w.read < t.ncolour);
        }
        break;
    }
    return w;
}

namespace {

// The walk from every (state, cell, heading, content) the codes can make.
void build(tileset& t, const machine& m)
{
    t.contents = t.ncolour * t.ncolour * t.ncolour * t.ncolour;
    t.rule.assign(static_cast<size_t>(t.nstate) * 16 * t.contents, tilerule{});
    for (int row = 0; row < t.nstate * 16; row++)
        for (int tile = 0; tile < t.contents; tile++) {
            const tilepath w = walkthrough(t, m, row, tile);
            if (w.steps == 0)
                continue;
            tilerule& r = t.rule[static_cast<size_t>(row) * t.contents + tile];
            r.next = w.next;
            r.tile = w.tile;
            r.steps = w.steps;
            r.fwd = static_cast<int16_t>(dyof[w.heading] * stride + dxof[w.heading]);
            r.exit = static_cast<uint8_t>(w.heading * 8);
            r.read = w.read;
        }
    t.built = true;
}

// Pixels a screen may differ in from the one the last walk left for the grid to be
// brought up to date pixel by pixel (the pixel loop's last steps of a call, a few
// pixels painted) rather than made again.
constexpr int mostpatched = 1024;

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

// The grid of s, its spare rows and columns zero: the loop never writes them.
void tilesof(const tileset& t, const screen& s, std::vector<uint8_t>& grid)
{
    uint8_t code[256] = {};
    for (int i = 0; i < t.ncolour; i++)
        code[t.colour[i]] = static_cast<uint8_t>(i);
    const int c = t.ncolour;
    grid.resize((th + 2) * stride);
    for (int ty = 0; ty < th; ty++) {
        const uint8_t* top = s.pix + 2 * ty * scrw;
        const uint8_t* bottom = top + scrw;
        uint8_t* out = grid.data() + stride + ty * stride;
        for (int tx = 0; tx < tw; tx++)
            out[tx] = static_cast<uint8_t>(((code[bottom[2 * tx + 1]] * c + code[bottom[2 * tx]]) * c +
                                            code[top[2 * tx + 1]]) * c + code[top[2 * tx]]);
    }
}

void totiles(tileset& t, const screen& s)
{
    tilesof(t, s, t.grid);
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

}  // namespace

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
    bool seen[256] = {};
    for (int p = 0; p < scrsize; p++)
        seen[s.pix[p]] = true;
    bool changed = false;
    if (!fitcodes(t, m, m.state, seen, changed))
        return false;
    if (changed)
        build(t, m);
    return true;
}

bool fitcodes(tileset& t, const machine& m, int16_t state, const bool present[256], bool& changed)
{
    changed = false;
    int16_t st[16];
    uint8_t col[4];
    int nst, ncol;
    if (!reach(m, state, present, st, nst, col, ncol))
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
        t.contents = ncol * ncol * ncol * ncol;
        changed = true;
    }
    return true;
}

tilewalk startwalk(tileset& t, const machine& m, const screen& s)
{
    if (!t.held)
        totiles(t, s);
    tilewalk w{origin(t) + (m.y >> 1) * stride + (m.x >> 1), keyof(t, m), 0};
    w.c = *w.q;
    if constexpr (checking) {
        // a grid held is the screen; the key decodes back to the machine
        echeck(!t.held || std::equal(t.shown.begin(), t.shown.end(), s.pix));
        echeck(gridshows(t, s));
        echeck(w.key == keyof(t, m));
    }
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
    if constexpr (checking) {
        echeck(w.key % t.contents == 0 && row < 16 * t.nstate && w.c == *w.q && !offgrid(p));
        echeck(w.key == keyof(t, m));
        echeck(gridshows(t, s));
    }
}

uint32_t keyof(const tileset& t, const machine& m)
{
    int cell = (m.y & 1) * 2 + (m.x & 1);
    return static_cast<uint32_t>(((codeof(t.state, t.nstate, m.state) * 4 + cell) * 4 + m.dir) * t.contents);
}

bool gridshows(const tileset& t, const screen& s)
{
    std::vector<uint8_t> fresh;
    tilesof(t, s, fresh);
    for (int p = 0; p < scrsize; p++)
        if (std::find(t.colour, t.colour + t.ncolour, s.pix[p]) == t.colour + t.ncolour)
            return false;
    return fresh == t.grid;
}

int32_t differing(const tileset& t)
{
    int32_t n = 0;
    for (size_t i = 0; i < t.grid.size() && i < t.kept.size(); i++)
        n += t.grid[i] != t.kept[i];
    return t.grid.size() == t.kept.size() ? n : -1;
}
