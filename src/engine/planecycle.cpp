#include <algorithm>
#include <cstring>
#include <vector>

#include "plane.h"
#include "planecells.h"

// Cycles on the plane: a machine trapped in a bounded region, found and proven as on
// the torus. Once the box of the cells touched has not grown from one power of two
// steps to the next, the configuration is kept (the machine's position, heading and
// state, and every cell of the box: none outside it changes while the machine stays
// in it) and the machine is stepped on up to as many steps again on a dense copy of
// the box, a count of the cells where it differs from the kept one brought up to
// date at each write. The first step that comes back to the kept position, heading
// and state with that count at 0 is a configuration equal to the kept one in full:
// lambda, the smallest period (Brent's search). mu is then found by a replay from
// step 0, two copies lambda steps apart stepped side by side until they agree.

namespace {

// The box as one array, row after row.
struct densebox {
    planebox b;
    uint64_t w = 0, h = 0;
    std::vector<uint8_t> a;
    bool holds(int64_t x, int64_t y) const { return x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1; }
    size_t at(int64_t x, int64_t y) const { return static_cast<size_t>((y - b.y0) * static_cast<int64_t>(w) + (x - b.x0)); }
};

densebox copyin(const planecells& c, const planebox& b)
{
    densebox d;
    d.b = b;
    d.w = b.width();
    d.h = b.height();
    d.a.assign(d.w * d.h, 0);
    for (int64_t y = b.y0; y <= b.y1; y++)
        for (int64_t x = b.x0; x <= b.x1;) {
            // One chunk's share of the row at a time.
            const int64_t cx = (x >= 0 ? x : x - (planeside - 1)) / planeside;
            const int64_t end = std::min(b.x1, cx * planeside + planeside - 1);
            if (const chunk* ch = c.find(cx, (y >= 0 ? y : y - (planeside - 1)) / planeside))
                std::memcpy(&d.a[d.at(x, y)], &ch->pix[planecells::localof(x, y)], static_cast<size_t>(end - x + 1));
            x = end + 1;
        }
    return d;
}

// The box back into the chunks; false when a chunk it needs is beyond the cap.
bool copyout(planecells& c, const densebox& d)
{
    for (int64_t y = d.b.y0; y <= d.b.y1; y++)
        for (int64_t x = d.b.x0; x <= d.b.x1;) {
            const int64_t cx = (x >= 0 ? x : x - (planeside - 1)) / planeside;
            const int64_t cy = (y >= 0 ? y : y - (planeside - 1)) / planeside;
            const int64_t end = std::min(d.b.x1, cx * planeside + planeside - 1);
            const uint8_t* from = &d.a[d.at(x, y)];
            const size_t n = static_cast<size_t>(end - x + 1);
            chunk* ch = c.find(cx, cy);
            if (!ch && std::any_of(from, from + n, [](uint8_t v) { return v != 0; }))
                ch = c.get(cx, cy);
            if (!ch && std::any_of(from, from + n, [](uint8_t v) { return v != 0; }))
                return false;
            if (ch) {
                const int at = planecells::localof(x, y);
                std::memcpy(&ch->pix[at], from, n);
                // A colour the steps on the box wrote where the chunk had seen nothing:
                // seen now, as a stow of a chunk made blank looks only at seen cells.
                for (size_t i = 0; i < n; i++)
                    if (from[i] != 0) {
                        const size_t j = static_cast<size_t>(at) + i;
                        ch->seen[j >> 3] |= static_cast<uint8_t>(1 << (j & 7));
                    }
            }
            x = end + 1;
        }
    return true;
}

// The machine on a dense box: what the plane's steps need besides the tables.
struct walker {
    int64_t x, y;
    int16_t dir, state, input;
};

// One step by the machine's rule on d; the cell written is at, its colour before was.
inline void densestep(const machine& m, walker& k, densebox& d, size_t& at, uint8_t& was)
{
    at = d.at(k.x, k.y);
    was = d.a[at];
    k.input = was;
    const tableentry e = tableentryof(m, k.state, k.input);
    d.a[at] = static_cast<uint8_t>(e.write);
    k.dir = static_cast<int16_t>(foldrem(static_cast<int16_t>(e.turn + k.dir), 4));
    k.state = e.next;
    k.x += m.inc[k.dir][0];
    k.y += m.inc[k.dir][1];
}

bool samewalk(const walker& a, const walker& b)
{
    return a.x == b.x && a.y == b.y && a.dir == b.dir && a.state == b.state;
}

// mu: the first step whose configuration equals the one lambda steps on, by a replay
// from the start inside box (every cell read before the search is in it).
uint64_t findmu(const planestart& st, const planebox& box, uint64_t lambda, uint64_t fallback)
{
    plane q;
    placeplane(q, st.m, st.s, ~uint64_t(0));
    densebox a = copyin(*q.cells, box), b = a;
    walker wa{q.x, q.y, q.m.dir, q.m.state, q.m.input}, wb = wa;
    size_t at;
    uint8_t was;
    for (uint64_t i = 0; i < lambda; i++) {
        if (!b.holds(wb.x, wb.y))
            return fallback;
        densestep(st.m, wb, b, at, was);
    }
    int64_t differ = 0;
    for (size_t i = 0; i < a.a.size(); i++)
        differ += a.a[i] != b.a[i];
    uint64_t mu = 0;
    while (!(samewalk(wa, wb) && differ == 0)) {
        if (!a.holds(wa.x, wa.y) || !b.holds(wb.x, wb.y))
            return fallback;  // not so: every cell the steps up to mu + lambda read is in the box
        densestep(st.m, wa, a, at, was);
        differ += (a.a[at] != b.a[at]) - (was != b.a[at]);
        densestep(st.m, wb, b, at, was);
        differ += (a.a[at] != b.a[at]) - (a.a[at] != was);
        mu++;
    }
    return mu;
}

}  // namespace

bool searchplanecycle(plane& p, uint64_t budget, planerun& r)
{
    planecells& c = *p.cells;
    const planebox box = c.touched();
    if (box.empty() || p.x < box.x0 || p.x > box.x1 || p.y < box.y0 || p.y > box.y1)
        return false;
    // Up to four copies of the box (two here, two for mu): no search where they would
    // take more than a quarter of the cap.
    const uint64_t area = box.width() * box.height();
    if (area > (uint64_t(1) << 26) || 16 * area > c.cap)
        return false;
    densebox d = copyin(c, box);
    const std::vector<uint8_t> kept = d.a;
    const walker start{p.x, p.y, p.m.dir, p.m.state, p.m.input};
    walker k = start;
    int64_t differ = 0;
    uint64_t taken = 0, lambda = 0;
    while (taken < budget) {
        if (!d.holds(k.x, k.y))
            break;
        size_t at;
        uint8_t was;
        densestep(p.m, k, d, at, was);
        differ += (d.a[at] != kept[at]) - (was != kept[at]);
        taken++;
        if (samewalk(k, start) && differ == 0) {
            lambda = taken;
            break;
        }
    }
    if (!copyout(c, d)) {
        r.err = outgrew(p);
        return false;
    }
    // The cells read are all in the box, whose corners are seen already: the touched
    // box stays as it was.
    p.x = k.x;
    p.y = k.y;
    p.m.dir = k.dir;
    p.m.state = k.state;
    p.m.input = k.input;
    p.steps += taken;
    r.done += taken;
    if (lambda == 0)
        return false;
    c.found.cycle.lambda = lambda;
    c.found.cycle.mu = c.start ? findmu(*c.start, box, lambda, p.steps - lambda) : p.steps - lambda;
    return true;
}
