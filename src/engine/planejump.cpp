#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "plane.h"
#include "planecells.h"

// Highways on the plane, found, proven and jumped.
//
// The run looks at each power of two steps from 2^12 on, and at its end: it steps the last stretch
// before it one step at a time, keeping the path (position, heading, state and the
// colour read after each step), and asks whether the path's last period repeats
// forever: the same heading and state one period apart, a displacement, the same
// moves over the period before, and what the period reads found again one
// displacement on, up to where the ground is blank (the proof the sweep makes before
// the first wrap, with the plane's own ground). Once proven, the rest of the run is
// arithmetic: the steps up to a whole number of periods before the end are taken,
// one period more is taken while the cells it visits are noted, and the remaining
// periods are jumped.

namespace {

struct mark {
    int64_t x, y;
    int16_t state, input, dir;
};

struct path {
    std::vector<mark> marks;
    uint64_t first = 0, last = 0;
    const mark& at(uint64_t k) const { return marks[k - first]; }
    bool has(uint64_t k) const { return !marks.empty() && k >= first && k <= last; }
    void add(const plane& p)
    {
        if (marks.empty())
            first = p.steps;
        marks.push_back({p.x, p.y, p.m.state, p.m.input, p.m.dir});
        last = p.steps;
    }
};

struct offkey {
    int64_t x, y;
    bool operator==(const offkey&) const = default;
};
struct offhash {
    size_t operator()(const offkey& k) const
    {
        return std::hash<uint64_t>()(static_cast<uint64_t>(k.x) * 0x9e3779b97f4a7c15ull ^ static_cast<uint64_t>(k.y));
    }
};

// Where the plane may hold a colour other than 0: the screen it started from and
// the cells the machine touched.
planebox groundof(const planecells& c)
{
    planebox b{0, 0, scrw - 1, scrh - 1};
    const planebox t = c.touched();
    if (!t.empty()) {
        b.x0 = std::min(b.x0, t.x0);
        b.y0 = std::min(b.y0, t.y0);
        b.x1 = std::max(b.x1, t.x1);
        b.y1 = std::max(b.y1, t.y1);
    }
    return b;
}

bool inside(const planebox& b, int64_t x, int64_t y)
{
    return x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1;
}

// Whether the period from step t - p to t repeats forever. Each cell the period reads
// (at offset a from where it began, with the colour v it had at its first read) must
// hold v again when a later period reads it: a cell an earlier period k
// displacements back wrote last holds what the first period left there (the plane
// now, at offset a + k D); one no period reached holds its ground.
bool proves(const path& h, const planecells& c, const planebox& ground, uint64_t t, uint64_t p, int64_t dx, int64_t dy)
{
    const mark& base = h.at(t - p);
    std::unordered_map<offkey, int, offhash> first;
    first.reserve(p * 2);
    std::vector<offkey> cells;
    int64_t span = 0;
    for (uint64_t j = t - p; j < t; j++) {
        const mark& e = h.at(j);
        const offkey a{e.x - base.x, e.y - base.y};
        if (first.emplace(a, h.at(j + 1).input & 0xff).second)
            cells.push_back(a);
        span = std::max({span, std::abs(a.x), std::abs(a.y)});
    }
    for (auto a : cells) {
        const int v = first[a];
        int64_t kstar = 0;
        for (int64_t k = 1; std::abs(k * dx) <= 2 * span + 1 && std::abs(k * dy) <= 2 * span + 1; k++)
            if (first.count(offkey{a.x + k * dx, a.y + k * dy})) {
                kstar = k;
                break;
            }
        for (int64_t m = 1; kstar == 0 || m < kstar; m++) {
            const int64_t x = base.x + a.x + m * dx, y = base.y + a.y + m * dy;
            if (kstar == 0 && !inside(ground, x, y)) {
                if (v != 0)
                    return false;
                break;
            }
            if (c.cell(x, y) != v)
                return false;
        }
        if (kstar && c.cell(base.x + a.x + kstar * dx, base.y + a.y + kstar * dy) != v)
            return false;
    }
    return true;
}

// The highway the path ends on at step t, with its start as far back as the path
// shows (start == 0: it reaches back beyond the path).
planehighway findhighway(const path& h, const planecells& c, uint64_t t)
{
    planehighway hw;
    const planebox ground = groundof(c);
    for (uint64_t p = 1; 2 * p <= t && h.has(t - 2 * p); p++) {
        const mark& now = h.at(t);
        const mark& then = h.at(t - p);
        if (now.state != then.state || now.dir != then.dir)
            continue;
        const int64_t dx = now.x - then.x, dy = now.y - then.y;
        if (dx == 0 && dy == 0)
            continue;
        bool same = true;
        for (uint64_t k = t; k > t - p && same; k--)
            same = h.at(k).dir == h.at(k - p).dir;
        if (!same || !proves(h, c, ground, t, p, dx, dy))
            continue;
        uint64_t k = t - p;
        while (k >= 1 && h.has(k) && h.at(k).dir == h.at(k + p).dir)
            k--;
        hw.start = (k >= 1 && !h.has(k)) ? 0 : k + 1;
        hw.period = p;
        hw.dx = dx;
        hw.dy = dy;
        return hw;
    }
    return hw;
}

// The first step of the highway's repeating moves, by a replay from step 0 up to
// the path's first step: the last step k whose move differs from step k + period's.
// The steps up to from (where the highway cannot yet have begun) go by the fast loop.
uint64_t replaystart(const planestart& st, uint64_t cap, const planehighway& hw, uint64_t from, uint64_t upto)
{
    plane q;
    placeplane(q, st.m, st.s, cap);
    if (!stepplane(q, from).ok())
        return from + 1;
    std::vector<int16_t> ring(hw.period);
    uint64_t lastdiff = from;
    for (uint64_t j = from + 1; j <= upto + hw.period; j++) {
        if (!planestep(q))
            break;
        int16_t& was = ring[j % hw.period];
        if (j > from + hw.period && was != q.m.dir)
            lastdiff = j - hw.period;
        was = q.m.dir;
    }
    return lastdiff + 1;
}

constexpr uint64_t slice = uint64_t(1) << 22;  // steps between two asks of stop

// n steps by stepplane, asking stop between slices. False when stopped or failed.
bool stepasking(plane& p, uint64_t n, planerun& r, stopcheck stop)
{
    while (n > 0) {
        const uint64_t k = std::min(n, slice);
        planerun s = stepplane(p, k);
        r.done += s.done;
        n -= s.done;
        if (!s.ok()) {
            r.err = s.err;
            return false;
        }
        if (stop(r.done))
            return false;
    }
    return true;
}

// Along the proven highway, the rest of the run: n steps from its end.
void jumpalong(plane& p, const planehighway& hw, uint64_t n, planerun& r)
{
    planecells& c = *p.cells;
    const uint64_t periods = n / hw.period;
    if (periods == 0) {
        stepasking(p, n, r, {});
        return;
    }
    if (!stepasking(p, n % hw.period, r, {}))
        return;
    // One whole period, noting the cells it visits and what they held before it.
    std::unordered_map<offkey, uint8_t, offhash> before;
    planebox box;
    for (uint64_t j = 0; j < hw.period; j++) {
        const int64_t x = p.x, y = p.y;
        const uint8_t v = c.cell(x, y);
        if (!planestep(p)) {
            r.err = outgrew(p);
            return;
        }
        r.done++;
        if (before.emplace(offkey{x, y}, v).second) {
            if (box.empty())
                box = {x, y, x, y};
            box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x), std::max(box.y1, y)};
        }
    }
    jumpdata& j = c.jump;
    j = jumpdata{};
    j.periods = periods - 1;
    j.dx = hw.dx;
    j.dy = hw.dy;
    j.box = box;
    j.set.assign(box.width() * box.height(), 0);
    for (const auto& [k, v] : before) {
        j.set[static_cast<size_t>((k.y - box.y0) * static_cast<int64_t>(box.width()) + (k.x - box.x0))] = 1;
        j.delta[v]--;
        j.delta[c.cell(k.x, k.y)]++;
    }
    if (j.periods == 0)
        return;
    int64_t ox, oy, nx, ny;
    if (__builtin_mul_overflow(hw.dx, static_cast<int64_t>(j.periods), &ox) ||
        __builtin_mul_overflow(hw.dy, static_cast<int64_t>(j.periods), &oy) || __builtin_add_overflow(p.x, ox, &nx) ||
        __builtin_add_overflow(p.y, oy, &ny)) {
        r.err = "the highway leaves the 64-bit plane before step " + std::to_string(p.steps + j.periods * hw.period);
        j = jumpdata{};
        return;
    }
    p.x = nx;
    p.y = ny;
    p.steps += j.periods * hw.period;
    r.done += j.periods * hw.period;
    p.jumped = p.steps;
}

}  // namespace

uint8_t jumpedcolor(const planecells& c, int64_t x, int64_t y)
{
    const jumpdata& j = c.jump;
    if (j.periods == 0 || j.box.empty())
        return c.cell(x, y);
    // The periods j whose cells x - j D can fall in the box: lo..hi, by each axis.
    __int128 lo = 1, hi = j.periods;
    auto bound = [&](int64_t v, int64_t b0, int64_t b1, int64_t d) {
        if (d == 0) {
            if (v < b0 || v > b1)
                hi = 0;
            return;
        }
        // b0 <= v - k d <= b1
        __int128 a = static_cast<__int128>(v) - b1, b = static_cast<__int128>(v) - b0;  // a <= k d <= b
        if (d < 0) {
            std::swap(a, b);
            a = -a;
            b = -b;
            d = -d;
        }
        const __int128 kmin = a >= 0 ? (a + d - 1) / d : -((-a) / d);
        const __int128 kmax = b >= 0 ? b / d : -((-b + d - 1) / d);
        lo = std::max(lo, kmin);
        hi = std::min(hi, kmax);
    };
    bound(x, j.box.x0, j.box.x1, j.dx);
    bound(y, j.box.y0, j.box.y1, j.dy);
    for (__int128 k = hi; k >= lo; k--) {
        const int64_t px = static_cast<int64_t>(x - k * j.dx), py = static_cast<int64_t>(y - k * j.dy);
        if (j.holds(px, py))
            return c.cell(px, py);
    }
    return c.cell(x, y);
}

// The period's cells as of the jump's base laid down along the highway, once a
// period on for each of the periods jumped, into the chunks of a copy (stowing the
// oldest as a run would), which becomes the plane when all fit under the cap.
bool laydown(plane& p)
{
    const planecells& c = *p.cells;
    const jumpdata& j = c.jump;
    struct laid {
        int64_t x, y;
        uint8_t v;
    };
    std::vector<laid> cells;
    for (int64_t y = j.box.y0; y <= j.box.y1; y++)
        for (int64_t x = j.box.x0; x <= j.box.x1; x++)
            if (j.holds(x, y))
                cells.push_back({x, y, c.cell(x, y)});
    // A cell laid takes a byte at least: more than the cap holds is refused at once.
    if (!cells.empty() && j.periods > c.cap / cells.size())
        return false;
    plane q = p;
    planecells& d = *q.cells;
    for (uint64_t k = 1; k <= j.periods; k++) {
        const int64_t ox = j.dx * static_cast<int64_t>(k), oy = j.dy * static_cast<int64_t>(k);
        for (const laid& e : cells) {
            chunk* ch = d.at(e.x + ox, e.y + oy, true);
            if (!ch)
                return false;
            const int i = planecells::localof(e.x + ox, e.y + oy);
            ch->pix[i] = e.v;
            ch->seen[i >> 3] |= static_cast<uint8_t>(1 << (i & 7));
        }
    }
    d.jump = jumpdata{};
    std::swap(p.cells, q.cells);
    p.jumped = 0;
    return true;
}

planerun runplane(plane& p, uint64_t n, stopcheck stop)
{
    planerun r;
    if (p.jumped && !laydown(p)) {
        r.err = "the plane was jumped to step " + std::to_string(p.steps) + " and cannot be stepped on";
        return r;
    }
    planecells& c = *p.cells;
    c.found = {};
    uint64_t check = uint64_t(1) << 12;
    while (check <= p.steps && check < (uint64_t(1) << 63))
        check *= 2;
    planebox lastbox;
    uint64_t lastlook = 0, lastlooked = 0;  // the last look's step and the steps its path held
    while (r.done < n) {
        if (check <= p.steps) {  // no looking beyond 2^63
            stepasking(p, n - r.done, r, stop);
            return r;
        }
        // The next look: the next power of two, or the run's end, so that a run
        // that ends on a highway says so.
        const uint64_t left = n - r.done;
        const uint64_t t = p.steps + left < p.steps ? check : std::min(check, p.steps + left);
        // The path takes at most an eighth of the cap, the search's maps as much again.
        const uint64_t stretch = std::min({t / 4 * 3, uint64_t(1) << 20, c.cap / 8 / sizeof(mark)});
        const uint64_t from = t - stretch;
        if (p.steps < from && !stepasking(p, std::min(from - p.steps, n - r.done), r, stop))
            return r;
        if (r.done == n)
            break;
        path h;
        h.marks.reserve(static_cast<size_t>(std::min(check - p.steps, n - r.done) + 1));
        h.add(p);
        while (p.steps < t && r.done < n) {
            if (!planestep(p)) {
                r.err = outgrew(p);
                return r;
            }
            r.done++;
            h.add(p);
        }
        if (p.steps < t)
            break;
        planehighway hw = findhighway(h, c, t);
        if (hw.found()) {
            // A highway that began two periods before the last look would have been
            // found there, had the look's path held two periods.
            uint64_t from = 0;
            if (lastlook > 0 && 2 * hw.period <= lastlooked && lastlook > 2 * hw.period + 1)
                from = lastlook - 2 * hw.period - 1;
            if (hw.start == 0)
                hw.start = c.start ? replaystart(*c.start, c.cap, hw, from, h.first) : h.first;
            c.found.highway = hw;
            jumpalong(p, hw, n - r.done, r);
            return r;
        }
        // A box that did not grow since the last look may hold a cycle: searched for
        // up to the next look.
        const planebox box = c.touched();
        if (t == check && box.x0 == lastbox.x0 && box.y0 == lastbox.y0 && box.x1 == lastbox.x1 &&
            box.y1 == lastbox.y1 && r.done < n) {
            if (searchplanecycle(p, std::min(check, n - r.done), r)) {
                // The plane is at a configuration it had lambda steps before, past mu:
                // whole cycles are skipped, the rest stepped.
                const uint64_t lambda = c.found.cycle.lambda, left = n - r.done;
                stepasking(p, left % lambda, r, {});
                if (r.ok()) {
                    p.steps += left - left % lambda;
                    r.done += left - left % lambda;
                }
                return r;
            }
            if (!r.ok())
                return r;
        }
        lastbox = c.touched();
        lastlook = t;
        lastlooked = h.last - h.first;
        if (stop(r.done))
            return r;
        check *= 2;
    }
    return r;
}
