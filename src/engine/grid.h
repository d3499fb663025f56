// grid: the screen as 2 x 2 tiles for the tile loop, and the table of walks through
// a tile. Only src/engine's own files include it.
//
// The screen becomes a grid of 160 x 100 bytes, a tile each, about 16 KB that stay in
// the first-level cache. Its four pixels are codes for at most C = 4 colours, the tile
// the number sum code(cell c) * C^c for cell c = 2 * (y & 1) + (x & 1), so that the
// table's rows are C^4 entries long and a machine of two colours needs 16 entries a
// row, not 256, of the cache. An entry, keyed by the state's code, the machine's cell,
// its heading and the tile's content (key + content: ((state code * 4 + cell) * 4 +
// heading) * C^4 + content), gives the whole walk inside the tile until the machine
// leaves it: the tile's new content, where it enters the next tile (cell, heading,
// state) and how many steps that took. A walk that stays in its tile for more than
// `maxwalk` steps (a machine circling in one tile) has no entry.
//
// The grid is kept after a call with the screen it left (shown), so a next call on
// that same screen, or one a few pixels from it, starts without converting it.
#pragma once
#include <cstdint>

#include "inside.h"

inline constexpr int tw = scrw / 2, th = scrh / 2;
// The grid's rows are `stride` bytes apart, with a spare row above and below, so that
// a tile's column and row are bits of its offset and a move off any edge is seen at
// once from the offset: a column past 159 (east off the edge, or west, which lands
// at 255 of the row above) or a row outside 0..99.
inline constexpr int stride = 256;
static_assert(stride >= tw + 1, "a column past the edge must not name a tile");
inline constexpr int maxwalk = 63;  // steps an entry may take; the steps field holds 1..63

// The tile loops' pace, the torus's and the plane's: lookups between tests of the
// steps left. A lookup costs about what a step of the pixel loop does, so tiles pay
// only while the walks average well over one step: a machine shuttling across a
// tile's edge, or in a short cycle there, walks one step a lookup. Every `tilewindow`
// lookups the steps are counted, and below `tileworth` a lookup the loop gives up (and
// the plan pauses the tiles).
inline constexpr int tileblock = 8;
inline constexpr uint64_t tilewindow = 1 << 16;
inline constexpr double tileworth = 1.3;

// The grid's first tile, below the spare row.
inline uint8_t* origin(tileset& t)
{
    return t.grid.data() + stride;
}

// The contents of the four tiles around tile p, wrapped: north, east, south, west in
// bytes 0 to 3.
inline uint32_t around(const uint8_t* g, int p)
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
inline int wrapped(int p, int exit)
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

// The codes for the states and colours that can occur, keeping the ones the table
// was built for when they cover these, and the table built for them; false when
// tiles cannot hold them.
bool prepare(tileset& t, const machine& m, const screen& s);
// The walk of an in-range machine on the grid, made from its screen unless the grid
// holds it already.
tilewalk startwalk(tileset& t, const machine& m, const screen& s);
// The machine and screen from the walk; the grid is kept as the screen it shows.
void back(tileset& t, const tilewalk& w, machine& m, screen& s);
// The key of the machine's next lookup but for the tile's content:
// ((state code * 4 + cell) * 4 + heading) * contents.
uint32_t keyof(const tileset& t, const machine& m);

// The parts of prepare that hold for any grid, for the plane's tiles (planetiles.cpp)
// as for the screen's. fitcodes: the codes for what can occur from state on the
// colours present (a flag for each), kept when those cover it, set anew otherwise
// (changed: a table is to be built for them); false when tiles cannot hold it.
// walkthrough: the walk an entry of the table holds, from row (state code, cell and
// heading: the key over contents) through a tile of that content, whatever the grid.
bool fitcodes(tileset& t, const machine& m, int16_t state, const bool present[256], bool& changed);
struct tilepath {
    uint16_t next = 0;    // the next key, but for the next tile's content
    uint8_t tile = 0;     // the tile's new content
    uint8_t steps = 0;    // 1..maxwalk; 0 for a walk that does not leave the tile
    uint8_t heading = 0;  // the heading it leaves by
    uint8_t read = 0;     // the code of the colour its last step read
    uint8_t cells = 0;    // a bit for each cell of the tile its steps read
};
tilepath walkthrough(const tileset& t, const machine& m, int row, int tile);

// For the checking build (check.h): whether the grid is the screen made into tiles
// afresh, spare rows and columns zero as the loop leaves them (it never writes them)
// and every pixel of a colour of the codes. And the count of bytes where the grid and
// the kept grid differ (-1 for grids of different sizes), which the lone search
// also counts afresh as it changes how it watches.
bool gridshows(const tileset& t, const screen& s);
int32_t differing(const tileset& t);
