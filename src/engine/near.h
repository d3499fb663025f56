// The pick of the colour ahead, shared by the fast loops over pixels and over tiles.
//
// W is the distance from a cell to the one below it: the screen's width for pixels,
// the tile grid's for tiles. T holds a neighbour's content: 64 bits for pixels, whose
// colours index the rules with no widening on the way; 32 for tiles, which add it to
// a 32-bit key first (measured: 64 bits cost the tiles 5%).
#pragma once
#include <cstdint>

// The contents of the four neighbours of q, read as soon as q is known, and the pick of
// the one the machine moves onto from h (bits B and B + 1: the new heading); two ways.
//
// Four colours and plain selects: the compiler makes the first select a branch on
// the heading's parity, which costs nothing when every turn is odd (the parity then
// alternates, and the branch is always predicted) and saves the select.
template <int W, int B = 3, class T = uint64_t>
struct guessnearof {
    T cn, ce, cs, cw;
    void look(const uint8_t* q) { cn = q[-W], ce = q[1], cs = q[W], cw = q[-1]; }
    void set(uint32_t nb) { cn = nb & 0xff, ce = nb >> 8 & 0xff, cs = nb >> 16 & 0xff, cw = nb >> 24; }
    T ahead(uint32_t h) const
    {
        T northeast = h & 1u << B ? ce : cn, southwest = h & 1u << B ? cw : cs;
        return h & 2u << B ? southwest : northeast;
    }
};

// The same four colours, picked with conditional moves that the compiler may not
// turn into a branch: for tables whose turns are not all odd, where a branch on the
// heading would be mispredicted.
template <int W, int B = 3, class T = uint64_t>
struct movenearof : guessnearof<W, B, T> {
    using guessnearof<W, B, T>::cn, guessnearof<W, B, T>::ce, guessnearof<W, B, T>::cs, guessnearof<W, B, T>::cw;
    T ahead(uint32_t h) const
    {
        T c = cn, sw = cs;
#if defined(__x86_64__) && !defined(VELDRIFT_PORTABLE)
        asm("test %[odd], %k[h]\n\t"
            "cmovne %[e], %[c]\n\t"
            "cmovne %[w], %[sw]\n\t"
            "test %[south], %k[h]\n\t"
            "cmovne %[sw], %[c]"
            : [c] "+&r"(c), [sw] "+&r"(sw)
            : [h] "r"(h), [e] "r"(ce), [w] "r"(cw), [odd] "i"(1 << B), [south] "i"(2 << B)
            : "cc");
#else
        T ne = h & 1u << B ? ce : cn;
        sw = h & 1u << B ? cw : cs;
        c = h & 2u << B ? sw : ne;
#endif
        return c;
    }
};
