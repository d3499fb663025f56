#include "shapes.h"

#include <algorithm>
#include <cstring>

namespace {

using i128 = __int128;
using u128 = unsigned __int128;

// The double nearest to 0.001 is milli * 2^-62, with milli a 53-bit integer.
constexpr uint64_t milli = 0x10624DD2F1A9FCull;

int bitlength(u128 v)
{
    uint64_t hi = static_cast<uint64_t>(v >> 64);
    if (hi)
        return 128 - __builtin_clzll(hi);
    uint64_t lo = static_cast<uint64_t>(v);
    return lo ? 64 - __builtin_clzll(lo) : 0;
}

// m rounded to a multiple of 2^sh (sh >= 1), to nearest, ties to even: adding
// half - 1, plus the bit that decides a tie, carries exactly when rounding goes up.
inline u128 roundbits(u128 m, int sh)
{
    u128 half = u128(1) << (sh - 1);
    m += (half - 1) + ((m >> sh) & 1);
    return m & ~((half << 1) - 1);
}

// m rounded to `bits` significant bits, on the same scale.
inline u128 roundsig(u128 m, int bits, int len)
{
    return len > bits ? roundbits(m, len - bits) : m;
}

}  // namespace

lineaxis axisstart(int32_t lower, int32_t upper)
{
    lineaxis a;
    a.pos = static_cast<i128>(lower) << linefrac;
    // The extent is exact; extent x 0.001 is rounded once, to 64 bits, and never
    // to a double on its own.
    u128 step = static_cast<u128>(upper - lower) * milli;  // upper >= lower
    a.step = static_cast<i128>(roundsig(step, 64, bitlength(step)));
    return a;
}

namespace {

// One step done in full: pos + step rounded to a 64-bit significand, then to 53.
i128 exactadvance(i128 pos, i128 step, int& len)
{
    i128 sum = pos + step;
    bool neg = sum < 0;
    u128 m = neg ? static_cast<u128>(-sum) : static_cast<u128>(sum);
    len = bitlength(m);
    // A carry out of the first rounding leaves a power of two, which the second
    // rounding keeps as it is.
    m = roundsig(roundsig(m, 64, len), 53, len);
    i128 r = static_cast<i128>(m);
    return neg ? -r : r;
}

}  // namespace

// axisstep runs 1,001 times per line, and a file can hold thousands of
// lines, so the full rounding is done only where it can come out differently.
// While pos + step stays in one binade, both roundings are to fixed grids
// (2^(len-64) and g = 2^(len-53)), and rounding to nearest even commutes with adding
// a multiple of 2g. So positions that agree modulo 2g get the same increment.
// Positions there are multiples of g (of g/2 just below a power of two), which
// leaves two classes worth remembering; anything else comes here each time.
void axisfull(lineaxis& a)
{
    i128 sum = a.pos + a.step;
    int len;
    i128 next = exactadvance(a.pos, a.step, len);
    if (sum >= a.hi) {
        a.known[0] = a.known[1] = false;
        if (len <= 53) {
            // Every sum below 2^53 units is exact.
            a.hi = i128(1) << 53;
            a.grid = 0;
        } else {
            a.grid = uint64_t(1) << (len - 53);
            a.hi = sum >= 0 ? i128(1) << len : -(i128(1) << (len - 1)) + 1;
        }
    }
    if (a.grid) {
        uint64_t low = static_cast<uint64_t>(a.pos) & (2 * a.grid - 1);
        int k = low == 0 ? 0 : low == a.grid ? 1 : -1;
        if (k >= 0) {
            a.known[k] = true;
            a.inc[k] = next - a.pos;
        }
    }
    a.pos = next;
}

void drawblock(screen& s, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t color)
{
    int lx = std::min(x1, x2), ux = std::max(x1, x2);
    int ly = std::min(y1, y2), uy = std::max(y1, y2);
    // The columns lx..ux wrap to one run of w columns from c0 (320 at most: more
    // laps would only paint the same pixels again), and likewise the rows. Painted
    // as row spans, since a file can ask for thousands of screen-sized blocks.
    int w = std::min(ux - lx + 1, scrw), h = std::min(uy - ly + 1, scrh);
    int c0 = pixoffset(static_cast<int16_t>(lx % scrw), 0);
    int r0 = pixoffset(0, static_cast<int16_t>(ly % scrh)) / scrw;
    uint8_t c = static_cast<uint8_t>(color);
    if (w == scrw && h == scrh) {
        std::memset(s.pix, c, sizeof s.pix);
        return;
    }
    int left = std::min(w, scrw - c0);  // up to the right edge, the rest from column 0
    for (int i = 0; i < h; i++) {
        uint8_t* row = s.pix + (r0 + i) % scrh * scrw;
        std::memset(row + c0, c, left);
        std::memset(row, c, w - left);
    }
}

namespace {

// The samples of one moving axis that are still within its bound, as the pixel
// offsets they wrap to (scale 1 for columns, 320 for rows).
template <int wrap, int scale>
void axissamples(int from, int to, axisrun& out)
{
    lineaxis a = axisstart(from, to);
    const i128 bound = static_cast<i128>(to) << linefrac;
    // Truncation toward zero without a branch on the sign; only the low 16 bits
    // are kept, as putpix takes them.
    auto trunc16 = [](i128 p) {
        i128 bias = (p >> 127) & ((i128(1) << linefrac) - 1);
        return static_cast<uint16_t>(static_cast<uint64_t>((p + bias) >> linefrac));
    };
    int n = 0;
    while (n < maxlinesamples && a.pos <= bound) {
        out.off[n++] = trunc16(a.pos);
        axisfull(a);
        // Then as far as the shortcut goes, with everything in registers: while
        // pos + step stays below hi (and pos within bound), each position gets the
        // increment of its class, as axisstep would give it.
        const i128 lim = std::min(a.hi - a.step - 1, bound);
        i128 pos = a.pos;
        if (pos > lim)
            continue;
        const uint64_t g = a.grid;
        i128 d = a.step;  // below 2^53 units every sum is exact
        if (g) {
            uint64_t low = static_cast<uint64_t>(pos) & (2 * g - 1);
            if ((low & (g - 1)) || !a.known[low != 0])
                continue;
            d = a.inc[low != 0];
            // An increment that is a multiple of 2g keeps the class; so does one
            // that both classes share. Otherwise (ties, rare) the classes take
            // turns with their own increments.
            if ((static_cast<uint64_t>(d) & (2 * g - 1)) && !(a.known[0] && a.known[1] && a.inc[0] == a.inc[1])) {
                const i128 inc0 = a.known[0] ? a.inc[0] : -1, inc1 = a.known[1] ? a.inc[1] : -1;
                while (n < maxlinesamples && pos <= lim) {
                    uint64_t l = static_cast<uint64_t>(pos) & (2 * g - 1);
                    i128 inc = l == 0 ? inc0 : l == g ? inc1 : -1;
                    if (inc < 0)
                        break;
                    out.off[n++] = trunc16(pos);
                    pos += inc;
                }
                a.pos = pos;
                continue;
            }
        }
        // pos, pos + d, ... up to lim: one division, then a plain loop. Both are
        // multiples of the grid 2^sh there, so the loop can run on pos / 2^sh in 64
        // bits where pos and d fit (below 2^(62 + sh)), truncating by a shift of 62 - sh.
        i128 m = (lim - pos) / d + 1;
        int run = static_cast<int>(std::min<i128>(m, maxlinesamples - n));
        const int sh = g ? __builtin_ctzll(g) : 0;
        const i128 top = pos >> (62 + sh);
        if ((top == 0 || top == -1) && (d >> (62 + sh)) == 0) {
            int64_t p = static_cast<int64_t>(pos >> sh), dp = static_cast<int64_t>(d >> sh);
            const int down = linefrac - sh;
            const int64_t round = (int64_t(1) << down) - 1;
            for (int j = 0; j < run; j++) {
                out.off[n++] = static_cast<uint16_t>((p + ((p >> 63) & round)) >> down);
                p += dp;
            }
            pos += d * run;
        } else {
            for (int j = 0; j < run; j++) {
                out.off[n++] = trunc16(pos);
                pos += d;
            }
        }
        a.pos = pos;
    }
    // Wrapped as putpix takes a coordinate: 16 bits, the remainder, folded.
    for (int i = 0; i < n; i++) {
        out.off[i] = static_cast<uint16_t>(foldrem(static_cast<int16_t>(out.off[i]), wrap) * scale);
    }
    out.from = from;
    out.to = to;
    out.n = n;
}

template <int wrap, int scale>
const axisrun& samplesfor(int from, int to, axisrun& cached)
{
    if (cached.from != from || cached.to != to)
        axissamples<wrap, scale>(from, to, cached);
    return cached;
}

int foldto(int v, int wrap)
{
    return foldrem(static_cast<int16_t>(v), wrap);
}

}  // namespace

void drawline(screen& s, linecache& cache, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t color)
{
    int lx = std::min(x1, x2), ux = std::max(x1, x2);
    int ly = std::min(y1, y2), uy = std::max(y1, y2);
    uint8_t c = static_cast<uint8_t>(color);
    // The samples run while both coordinates are within bounds. An axis that does
    // not move stays within them for ever, so the other one decides; when neither
    // moves, the sampling position never advances: paint the one pixel.
    if (lx == ux && ly == uy) {
        putpix(s, static_cast<int16_t>(lx), static_cast<int16_t>(ly), color);
    } else if (lx == ux) {
        const axisrun& ys = samplesfor<scrh, scrw>(ly, uy, cache.y);
        int col = foldto(lx, scrw);
        for (int i = 0; i < ys.n; i++)
            s.pix[ys.off[i] + col] = c;
    } else if (ly == uy) {
        const axisrun& xs = samplesfor<scrw, 1>(lx, ux, cache.x);
        int row = foldto(ly, scrh) * scrw;
        for (int i = 0; i < xs.n; i++)
            s.pix[row + xs.off[i]] = c;
    } else {
        const axisrun& xs = samplesfor<scrw, 1>(lx, ux, cache.x);
        const axisrun& ys = samplesfor<scrh, scrw>(ly, uy, cache.y);
        int n = std::min(xs.n, ys.n);
        for (int i = 0; i < n; i++)
            s.pix[ys.off[i] + xs.off[i]] = c;
    }
}

void drawline(screen& s, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t color)
{
    linecache cache;
    drawline(s, cache, x1, y1, x2, y2, color);
}
