// The pick of the colour ahead, shared by the fast loops over pixels and over tiles.
//
// W is the distance from a cell to the one below it: the screen's width for pixels,
// the tile grid's for tiles.
#pragma once
#include <cstdint>

// The contents of the four neighbours of q, read as soon as q is known, and the pick of
// the one the machine moves onto from h (bits 3-4: the new heading); two ways.
//
// Four colours and plain selects: the compiler makes the first select a branch on
// the heading's parity, which costs nothing when every turn is odd (the parity then
// alternates, and the branch is always predicted) and saves the select.
template <int W>
struct guessnearof {
    uint32_t cn, ce, cs, cw;
    void look(const uint8_t* q) { cn = q[-W], ce = q[1], cs = q[W], cw = q[-1]; }
    void set(uint32_t nb) { cn = nb & 0xff, ce = nb >> 8 & 0xff, cs = nb >> 16 & 0xff, cw = nb >> 24; }
    uint32_t ahead(uint32_t h) const
    {
        uint32_t northeast = h & 8 ? ce : cn, southwest = h & 8 ? cw : cs;
        return h & 16 ? southwest : northeast;
    }
};

// The same four colours, picked with conditional moves that the compiler may not
// turn into a branch: for tables whose turns are not all odd, where a branch on the
// heading would be mispredicted.
template <int W>
struct movenearof : guessnearof<W> {
    using guessnearof<W>::cn, guessnearof<W>::ce, guessnearof<W>::cs, guessnearof<W>::cw;
    uint32_t ahead(uint32_t h) const
    {
        uint32_t c = cn, sw = cs;
#if defined(__x86_64__)
        asm("test $8, %k[h]\n\t"
            "cmovne %k[e], %k[c]\n\t"
            "cmovne %k[w], %k[sw]\n\t"
            "test $16, %k[h]\n\t"
            "cmovne %k[sw], %k[c]"
            : [c] "+&r"(c), [sw] "+&r"(sw)
            : [h] "r"(h), [e] "r"(ce), [w] "r"(cw)
            : "cc");
#else
        uint32_t ne = h & 8 ? ce : cn;
        sw = h & 8 ? cw : cs;
        c = h & 16 ? sw : ne;
#endif
        return c;
    }
};
