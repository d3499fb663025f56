#include "traits.h"

#include <algorithm>
#include <memory>

#include "../engine/singlestep.h"

namespace {

// The first of the least rotations of the cyclic sequence s (two pointers, linear).
size_t leastrotation(const std::vector<uint64_t>& s)
{
    const size_t n = s.size();
    size_t i = 0, j = 1, k = 0;
    while (i < n && j < n && k < n) {
        const uint64_t a = s[(i + k) % n], b = s[(j + k) % n];
        if (a == b) {
            k++;
            continue;
        }
        if (a > b)
            i += k + 1;
        else
            j += k + 1;
        if (i == j)
            j++;
        k = 0;
    }
    return std::min(i, j);
}

// The six mirror lines a picture at the start is tested against: the column through
// the start and those beside it, on either of its edges, and the same three rows (an
// ant made of letter pairs, such as RRLL, draws one mirrored across an edge of its
// start). The pixel that pixel i mirrors to across line r, the screen wrapping round.
constexpr int nlines = 6;

struct lines {
    int twicex, twicey;  // twice the start's column and row, plus twice the screen's size
    int partner(int r, int x, int y) const
    {
        if (r < 3)
            return y * scrw + (twicex + r - 1 - x) % scrw;
        return (twicey + r - 4 - y) % scrh * scrw + x;
    }
};

bool onscreen(const machine& m)
{
    return m.x >= 0 && m.x < scrw && m.y >= 0 && m.y < scrh;
}

// looktraits's steps for the usual moves on the screen (plainmoves), the machine's
// variables in registers and each line's partners looked up: the pass is a step
// of bookkeeping beside every step of 2^16, for every rule of a sweep. The same
// steps and counts as the plain loop below; the most visits of a pixel returned.
uint64_t plainpass(lookspace& ls, const machine& m, screen& s, traits& t, const lines& ln, long diff[],
                   uint64_t hwfrom, uint64_t hwto, uint64_t last, uint64_t tileat, screen* tile)
{
    int colof[3][scrw], rowof[3][scrh];  // each line's partner of a column, and of a row (times scrw)
    for (int r = 0; r < 3; r++) {
        for (int x = 0; x < scrw; x++)
            colof[r][x] = ln.partner(r, x, 0);
        for (int y = 0; y < scrh; y++)
            rowof[r][y] = ln.partner(r + 3, 0, y);
    }
    const int sx = m.x, sy = m.y, sdir = m.dir;
    int x = m.x, y = m.y, dir = m.dir, state = m.state;
    uint32_t* visits = ls.visits.data();
    std::vector<int32_t>& seen = ls.seen;
    uint64_t most = 0;
    for (uint64_t k = 1; k <= last; k++) {
        const int pos = y * scrw + x, row = y * scrw, from = dir, column = x, line = y;
        const uint8_t before = plainstep(m, s.pix, x, y, dir, state);
        const uint8_t after = s.pix[pos];
        if (k <= t.counted) {
            uint32_t& v = visits[pos];
            if (v++ == 0)
                seen.push_back(pos);
            most = std::max<uint64_t>(most, v);
            // Only the pixel stepped from changed: each line's count moves by its pair.
            if (before != after) {
                for (int r = 0; r < nlines; r++) {
                    const int q = r < 3 ? row + colof[r][column] : rowof[r - 3][line] + column;
                    if (q != pos)
                        diff[r] += 2 * ((after != s.pix[q]) - (before != s.pix[q]));
                }
            }
        }
        if (k <= t.counted && x == sx && y == sy && dir == sdir) {
            t.returns++;
            t.symmetric += std::find(diff, diff + nlines, 0) != diff + nlines;
        }
        if (k > hwfrom && k <= hwto) {
            ls.turns.push_back(static_cast<uint8_t>((dir - from) & 3));
            ls.written.push_back(after);
        }
        if (k == tileat && tile)
            *tile = s;
    }
    return most;
}

}  // namespace

uint64_t highwayid(const uint8_t* turns, const uint8_t* written, size_t p)
{
    if (p == 0)
        return 0;
    // Each step as its turn and, for a colour other than 0, how many steps back
    // (round the period) the same colour was last written: what stays when the
    // colours are renamed, and moves with the phase.
    std::vector<uint64_t> code(p), mirror(p);
    size_t last[256];
    std::fill(std::begin(last), std::end(last), p);  // p: not yet seen
    for (size_t round = 0; round < 2; round++)
        for (size_t k = 0; k < p; k++) {
            const uint8_t c = written[k];
            if (c != 0 && last[c] != p && round == 1)
                code[k] = (k + p - last[c] - 1) % p + 1;  // 1..p
            last[c] = k;
        }
    for (size_t k = 0; k < p; k++) {
        const uint64_t t = turns[k] & 3, mt = t == 1 ? 3 : t == 3 ? 1 : t;
        mirror[k] = code[k] * 4 + mt;
        code[k] = code[k] * 4 + t;
    }
    const size_t a = leastrotation(code), b = leastrotation(mirror);
    const std::vector<uint64_t>* best = &code;
    size_t at = a;
    for (size_t k = 0; k < p; k++) {
        const uint64_t x = code[(a + k) % p], y = mirror[(b + k) % p];
        if (x != y) {
            if (y < x) {
                best = &mirror;
                at = b;
            }
            break;
        }
    }
    uint64_t h = 1469598103934665603ull;  // FNV-1a over the period and its steps
    auto eat = [&](uint64_t v) {
        for (int i = 0; i < 8; i++)
            h = (h ^ ((v >> (8 * i)) & 0xff)) * 1099511628211ull;
    };
    eat(p);
    for (size_t k = 0; k < p; k++)
        eat((*best)[(at + k) % p]);
    h ^= h >> 31;
    h *= 0x9e3779b97f4a7c15ull;
    return h ^ (h >> 29);
}

traits looktraits(lookspace& ls, const machine& m0, const screen& s0, uint64_t steps, const highway& hw,
                  uint64_t tileat, screen* tile)
{
    traits t;
    t.counted = std::min(steps, countedsteps);
    screen& s = ls.work;
    s = s0;
    const int sx = m0.x, sy = m0.y, sdir = m0.dir;
    const bool startson = onscreen(m0);
    const lines ln{2 * sx + 2 * scrw, 2 * sy + 2 * scrh};
    long diff[nlines] = {};  // for each line, the pixels whose mirror image differs from them
    if (startson && std::any_of(s.pix, s.pix + scrsize, [](uint8_t c) { return c != 0; }))
        for (int r = 0; r < nlines; r++)
            for (int i = 0; i < scrsize; i++)
                diff[r] += s.pix[i] != s.pix[ln.partner(r, i % scrw, i / scrw)];
    const uint64_t hwfrom = hw.found() ? hw.start : 0, hwto = hw.found() ? hw.start + hw.period : 0;
    ls.turns.clear();
    ls.written.clear();
    std::vector<int32_t>& seen = ls.seen;
    seen.clear();
    uint64_t most = 0;
    const uint64_t last = std::max({t.counted, hwto, tileat});
    // A copy of the machine (24 KB, mostly tables) only where it is stepped.
    std::unique_ptr<machine> stepped;
    if (plainmoves(m0))
        most = plainpass(ls, m0, s, t, ln, diff, hwfrom, hwto, last, tileat, tile);
    else
        stepped = std::make_unique<machine>(m0);
    for (uint64_t k = 1; stepped && k <= last; k++) {
        machine& m = *stepped;
        const bool on = onscreen(m);
        const int pos = on ? m.y * scrw + m.x : 0;
        const int dir = m.dir;
        const bool counting = k <= t.counted;
        if (counting && on) {
            uint32_t& v = ls.visits[static_cast<size_t>(pos)];
            if (v++ == 0)
                seen.push_back(pos);
            most = std::max<uint64_t>(most, v);
            const int x = m.x, y = m.y;
            const uint8_t before = s.pix[pos];
            singlestep(m, s, false);
            const uint8_t after = s.pix[pos];
            // Only the pixel stepped from changed: each line's count moves by its pair.
            if (before != after && startson)
                for (int r = 0; r < nlines; r++) {
                    const int q = ln.partner(r, x, y);
                    if (q != pos)
                        diff[r] += 2 * ((after != s.pix[q]) - (before != s.pix[q]));
                }
        } else {
            singlestep(m, s, false);
        }
        if (counting && m.x == sx && m.y == sy && m.dir == sdir) {
            t.returns++;
            t.symmetric += startson && std::find(diff, diff + nlines, 0) != diff + nlines;
        }
        if (k > hwfrom && k <= hwto) {
            ls.turns.push_back(static_cast<uint8_t>((m.dir - dir) & 3));
            ls.written.push_back(on ? s.pix[pos] : 0);
        }
        if (k == tileat && tile)
            *tile = s;
    }
    for (int32_t p : seen)
        ls.visits[static_cast<size_t>(p)] = 0;
    t.visits = most;
    if (hw.found() && ls.turns.size() == hw.period) {
        t.highway = true;
        for (uint8_t turn : ls.turns)
            t.rotation += turn == 1 ? 1 : turn == 3 ? -1 : 0;
        t.id = highwayid(ls.turns.data(), ls.written.data(), ls.turns.size());
    }
    return t;
}

traits mirroredtraits(const traits& t)
{
    traits m = t;
    m.rotation = -t.rotation;
    return m;
}

const char* classof(const outcome& o)
{
    if (o.hw.found())
        return o.hw.start <= o.hw.period ? "walker" : "highway";
    return o.cycled ? "cycle" : "running";
}
