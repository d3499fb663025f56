// planecells: the plane's inside, shared by plane.cpp (the chunks, the fast loop)
// and planejump.cpp (highways and cycles found and jumped). Only those include it.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "../core/machine.h"
#include "../core/screen.h"
#include "plane.h"

inline constexpr int planeshift = 7;
inline constexpr int planeside = 1 << planeshift;  // a chunk is planeside x planeside cells

// The chunks the screen is placed on, always there.
inline constexpr int screenchunks = ((scrw + planeside - 1) / planeside) * ((scrh + planeside - 1) / planeside);

// Column and row change per heading, N, E, S, W.
inline constexpr int dxof4[4] = {0, 1, 0, -1};
inline constexpr int dyof4[4] = {-1, 0, 1, 0};

// A box of cells in a chunk; x1 < 0: none.
struct cellbox {
    int16_t x0 = planeside, y0 = planeside, x1 = -1, y1 = -1;
    void add(const cellbox& b)
    {
        x0 = std::min(x0, b.x0), y0 = std::min(y0, b.y0), x1 = std::max(x1, b.x1), y1 = std::max(y1, b.y1);
    }
};

struct chunk {
    uint8_t pix[planeside * planeside] = {};
    uint8_t seen[planeside * planeside / 8] = {};  // a bit for each cell a step has read
    int64_t cx = 0, cy = 0;  // its place, in chunks: columns cx * planeside .. + planeside - 1
    chunk* nb[4] = {};       // its neighbours by heading, once looked up
    uint64_t used = 0;       // when the machine last came into it, by planecells::clock
    // Whether a cell not seen may hold a colour other than 0 (the screen's were
    // placed so); else only seen cells can, and a stow looks at those alone.
    bool placed = false;
    // The cells seen before it was last stowed: a record keeps their box, not their
    // seen bits (which a chunk brought back has only where it holds a colour).
    cellbox before;
};

// Where the chunks live: slabs of many chunks, each twice the last up to 2 MiB, so
// that a machine running off across the plane makes one allocation a slab rather
// than one a chunk. A chunk lives until its plane does.
struct chunkslabs {
    struct slab {
        void* at;
        size_t bytes;
    };
    std::vector<slab> slabs;
    size_t left = 0;  // chunks not yet handed out in the last slab
    chunkslabs() = default;
    chunkslabs(const chunkslabs&) = delete;
    chunkslabs& operator=(const chunkslabs&) = delete;
    ~chunkslabs();
    chunk* take();  // a blank chunk; null when the system has no memory
};

struct chunkkey {
    int64_t cx, cy;
    bool operator==(const chunkkey&) const = default;
};
struct chunkhash {
    size_t operator()(const chunkkey& k) const
    {
        return std::hash<uint64_t>()(static_cast<uint64_t>(k.cx) * 0x9e3779b97f4a7c15ull ^ static_cast<uint64_t>(k.cy));
    }
};

// The machine and screen the plane was placed from, for a replay from step 0.
struct planestart {
    machine m;
    screen s;
};

// A jump along a highway: the cells are those of step base (where the jump was
// taken, after one whole period from T = base - period), and periods more periods
// follow. The period visited the cells in set (a bitmap over box), which are then
// repeated periods times, each displacement on.
struct jumpdata {
    uint64_t periods = 0;
    int64_t dx = 0, dy = 0;
    planebox box;               // the cells the period visited, as of step base
    std::vector<uint8_t> set;   // box.width() x box.height(), 1 where visited
    std::array<int64_t, 256> delta{};  // each colour's change over one period
    bool holds(int64_t x, int64_t y) const
    {
        if (x < box.x0 || x > box.x1 || y < box.y0 || y > box.y1)
            return false;
        return set[static_cast<size_t>((y - box.y0) * static_cast<int64_t>(box.width()) + (x - box.x0))] != 0;
    }
};

// The tile loop's own state (planetiles.cpp): its table of walks, and the chunks it
// holds as tiles while it runs (between calls only kept beside the cells, which are
// the plane).
struct planetiles;
struct planetilesgone {
    void operator()(planetiles* t) const;
};

// The chunks far behind the machine, stowed: for each, its place, the box of its
// cells seen (in the chunk), whether it may hold a colour in a cell not seen, and
// the cells of its pix that are not 0: their indices in order, 16 bits each, then
// their colours a byte each, unless all are one colour, which the record holds (as
// for any machine of two colours). The records are kept one after another, their
// cells too, and found by an open table of their places' tags, so that stowing one
// is a few appends rather than an allocation, and a look for a place never stowed
// mostly touches one slot.
struct stowedchunk {
    chunkkey k;
    uint32_t at;  // its cells' first unit
    uint16_t n;   // how many cells
    uint8_t colour;  // the colour of all its cells; 0: each cell's own follows
    bool placed;
    cellbox box;
};
// The cells are kept in blocks of a fixed size that never grow, a record wholly in
// one, so that a machine running off across the plane adds pages as it goes rather
// than copying all it stowed each time a single array doubles.
struct stowage {
    using unit = uint16_t;  // the blocks' element: a cell's index, or two colours
    static constexpr int blockshift = 17;
    static constexpr uint32_t blocksize = uint32_t(1) << blockshift;  // units a block
    std::vector<stowedchunk> recs;
    std::vector<std::vector<unit>> blocks;  // a record's at: its block << blockshift, then where in it
    size_t count = 0;                       // units added since last packed, taken out ones too
    const unit* placesof(const stowedchunk& r) const
    {
        return blocks[r.at >> blockshift].data() + (r.at & (blocksize - 1));
    }
    uint8_t colourof(const stowedchunk& r, uint32_t i) const
    {
        return r.colour != 0 ? r.colour : reinterpret_cast<const uint8_t*>(placesof(r) + r.n)[i];
    }
    // Cell i of r as index times 256 plus the colour.
    uint32_t entry(const stowedchunk& r, uint32_t i) const
    {
        return static_cast<uint32_t>(placesof(r)[i]) << 8 | colourof(r, i);
    }
    static uint32_t units(uint32_t n, bool onecolour) { return n + (onecolour ? 0 : (n + 1) / 2); }
    std::vector<uint64_t> slots;  // 0 empty, else the place's tag (32 bits, plane.cpp), then the record's index + 1
    size_t holes = 0;             // units of records since taken out, until the blocks are packed again
    bool empty() const { return recs.empty(); }
    const stowedchunk* find(const chunkkey& k) const;
    // c: the cells, each its index times 256 plus its colour, the indices rising.
    void add(const chunkkey& k, const uint32_t* c, uint32_t n, const cellbox& box = {}, bool placed = false);
    void remove(const stowedchunk* r);
    uint64_t addcost(uint32_t n, bool onecolour) const;  // the bytes add takes for a record of n cells
    uint64_t bytes() const
    {
        return recs.size() * sizeof(stowedchunk) + count * sizeof(unit) + slots.size() * sizeof(uint64_t);
    }

private:
    size_t slotof(const chunkkey& k) const;  // its slot, or slots.size() if none
    size_t slotsfor(size_t records) const;
    void place(uint32_t index);
    uint32_t grow(uint32_t units);  // room for a record at the end of the last block, or of a new one: where
};

// Whether the n cells of c (index times 256 plus colour) are all of one colour.
inline bool onecolour(const uint32_t* c, uint32_t n)
{
    uint32_t differ = 0;
    for (uint32_t i = 1; i < n; i++)
        differ |= (c[i] ^ c[0]) & 0xff;
    return differ == 0;
}

// The chunks: those held as cells (map) and those stowed. Past keep chunks held, the
// ones the machine came into longest ago are stowed (as long as that saves memory
// and stays under the cap), and their memory is taken again for the next new ones,
// so that a machine running off across the plane holds the chunks near it and a
// short record of the rest. A stowed chunk is held as cells again as soon as it is
// looked for (find, get), which is not refused at the cap; a cell is read from the
// record. What is held is counted in bytes: the
// chunks taken from the slabs, in use or spare, and the stowed records.
struct planecells {
    // Mutable: a lookup may hold a stowed chunk as cells again, the plane the same.
    mutable chunkslabs slabs;  // owns the chunks
    mutable std::unordered_map<chunkkey, chunk*, chunkhash> map;
    mutable stowage stowed;
    mutable std::vector<chunk*> spare;  // taken from the slabs, free again
    mutable uint64_t bytes = 0, chunkbytes = 0, clock = 0, restored = 0;
    uint64_t cap = 0;
    size_t keep = 32;      // chunks held as cells before the oldest are stowed
    chunk* last = nullptr;  // the chunk of the last lookup
    planebox touched() const;  // the box of the cells seen
    std::shared_ptr<const planestart> start;
    planefound found;
    jumpdata jump;

    // The fast loop's rules and the machine's tables they were packed from: by
    // [state, heading][colour] for a machine of a few states, by [state][colour] for
    // one of many states and colours (see plane.cpp).
    std::vector<uint64_t> byheading;
    std::vector<uint32_t> byturn;
    bool packed = false, turns = false, eventurns = false;
    int16_t turn[nstates][ncolors], output[nstates][ncolors], nextstate[nstates][ncolors];

    std::unique_ptr<planetiles, planetilesgone> tiles;  // made when tiles first run; not copied

    planecells() = default;
    planecells(const planecells& o);
    planecells& operator=(const planecells&) = delete;

    chunk* find(int64_t cx, int64_t cy) const;  // held as cells again if stowed
    chunk* get(int64_t cx, int64_t cy);  // made when missing; null beyond the cap
    void holdall() const;  // every stowed chunk held as cells again, for a walk over map
    chunk* neighbour(chunk* c, int d);
    chunk* at(int64_t x, int64_t y, bool make);
    uint8_t cell(int64_t x, int64_t y);  // read where it is: a stowed chunk stays so
    uint8_t cell(int64_t x, int64_t y) const;
    static int localof(int64_t x, int64_t y);

    void pack(const machine& m);

private:
    chunk* blank() const;  // a spare chunk or one from the slabs, its cells 0
    chunk* unstow(int64_t cx, int64_t cy) const;
    uint8_t stowedcell(const chunkkey& k, int i) const;
    bool stow(chunk* c);
    void sweep();
    std::vector<chunk*> oldest;  // sweep's own
};

// Up to n - 1 steps by tiles (planetiles.cpp) of a machine with the usual moves and a
// heading in 0..3, where its states and colours fit tiles and the call is long
// enough to pay: the steps taken, the plane left exact, every chunk back in pixels.
// It stops short of a chunk beyond the cap (the move onto it taken, as the pixel
// loop leaves it for the reference step to fail on), and of one whose colours the
// tiles cannot hold.
uint64_t planetilesteps(plane& p, uint64_t n);
// The steps taken by tiles since the plane was placed (for the tests).
uint64_t planebytiles(const plane& p);

// A plane jumped along a highway made whole again, every cell in its chunks, so that
// it steps on: false, the plane left as it was, when those do not fit under the cap.
bool laydown(plane& p);

// The colour of a cell of a plane jumped along a highway.
uint8_t jumpedcolor(const planecells& c, int64_t x, int64_t y);

std::string outgrew(const plane& p);

// Brent's search for a cycle from where the plane is, up to budget steps, while the
// machine stays in the box it has touched: whether one was found (in c.found.cycle,
// the plane then lambda steps on, at a configuration equal to the one it started
// from). The steps taken are added to r.done; r.err says when the cap was reached.
bool searchplanecycle(plane& p, uint64_t budget, planerun& r);
