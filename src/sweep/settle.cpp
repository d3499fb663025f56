#include "settle.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "../engine/jump.h"
#include "../engine/step.h"

namespace {

constexpr uint64_t firststretch = 1 << 11, lateststretch = 1 << 16;
constexpr uint64_t newpixels = 32;  // a stretch of k steps reaching k / 32 new pixels or fewer

// A stretch of a circle of size cells: from lo, len of them (len size: all).
struct arc {
    int lo = 0, len = 0;
    int at(int i, int size) const { return (lo + i) % size; }
};

// The shortest arc holding every used cell: the circle less its longest gap.
arc around(const bool used[], int size)
{
    int bestlen = 0, bestend = 0, run = 0;
    for (int i = 0; i < 2 * size; i++) {
        run = used[i % size] ? 0 : run + 1;
        if (run > bestlen && run <= size) {
            bestlen = run;
            bestend = i % size;
        }
    }
    if (bestlen == 0)
        return {0, size};
    return {(bestend + 1) % size, size - bestlen};
}

// The pixels read before a step kept by the search, and where the machine stood:
// the box (on the torus) that holds them. A later screen equals the kept one exactly
// when the box's pixels do and the ring just outside it is still unread, as the
// machine cannot leave the box without reading a pixel of the ring.
struct box {
    arc xs, ys;
};

box boxof(const screen& s, const machine& m, const bool untouched[256])
{
    bool cols[scrw] = {}, rows[scrh] = {};
    for (int y = 0; y < scrh; y++)
        for (int x = 0; x < scrw; x++)
            if (!untouched[s.pix[y * scrw + x]]) {
                cols[x] = true;
                rows[y] = true;
            }
    cols[m.x] = rows[m.y] = true;
    return {around(cols, scrw), around(rows, scrh)};
}

// y: the machine's row, in the box; the rows nearest it, where it was last, first.
bool sameinbox(const screen& a, const screen& b, const box& k, int y, const bool untouched[256])
{
    auto samerow = [&](int j) {
        const int row = k.ys.at(j, scrh) * scrw;
        const int first = std::min(k.xs.len, scrw - k.xs.lo);  // the part up to the right edge
        return std::memcmp(a.pix + row + k.xs.lo, b.pix + row + k.xs.lo, first) == 0 &&
               std::memcmp(a.pix + row, b.pix + row, k.xs.len - first) == 0;
    };
    const int mid = (y - k.ys.lo + scrh) % scrh;
    for (int d = 0; d < k.ys.len; d++)
        if ((mid + d < k.ys.len && !samerow(mid + d)) || (d > 0 && mid - d >= 0 && !samerow(mid - d)))
            return false;
    auto unread = [&](int x, int y) { return untouched[a.pix[y * scrw + x]]; };
    if (k.xs.len < scrw)
        for (int j = 0; j < k.ys.len; j++) {
            const int y = k.ys.at(j, scrh);
            if (!unread((k.xs.lo + scrw - 1) % scrw, y) || !unread(k.xs.at(k.xs.len, scrw), y))
                return false;
        }
    if (k.ys.len < scrh)
        for (int i = 0; i < k.xs.len; i++) {
            const int x = k.xs.at(i, scrw);
            if (!unread(x, (k.ys.lo + scrh - 1) % scrh) || !unread(x, k.ys.at(k.ys.len, scrh)))
                return false;
        }
    return true;
}

// Steps from which the engine may run to each place the search compares, the screen
// compared in the box of what was read: before them, a step at a time; and the
// steps a return to the kept place must be apart for the engine to be the faster.
constexpr uint64_t engineafter = 1 << 12, everymatch = 2048;

// The world at step kept in way, when it is the wanted one or nearer it than the kept.
void pass(waypoint* way, uint64_t step, const world& w)
{
    if (!way || step > way->step || (way->kept && step <= way->at))
        return;
    way->kept = true;
    way->at = step;
    way->m = w.m;
    std::memcpy(way->s.pix, w.s.pix, sizeof w.s.pix);
}

// The engine's search asks this every few million steps: the world is kept there
// when it is well on from the last kept.
struct polled {
    waypoint* way;
    const world* w;
    uint64_t base;
};
bool poll(uint64_t done, void* arg)
{
    const polled& p = *static_cast<const polled*>(arg);
    if (p.way && (!p.way->kept || p.base + done >= p.way->at + (uint64_t{1} << 20)))
        pass(p.way, p.base + done, *p.w);
    return true;
}

// Brent's search: the configuration at each power of two is kept, and compared with
// every later one that has the same position, heading and state. While the powers
// are small, or the machine comes back often (or no colour shows what was read), it
// goes a step at a time, the count of pixels that differ from the kept screen kept
// up to date, so comparing costs nothing; else the engine runs to each such step and
// the screen is compared in the box only.
// Steps count from base on the way.
settled bysteps(world& w, uint64_t n, const bool untouched[256], waypoint* way, uint64_t base)
{
    settled c;
    thread_local std::unique_ptr<screen> kept = std::make_unique<screen>();
    bool twins = false;
    for (int i = 0; i < 256; i++)
        twins = twins || untouched[i];
    *kept = w.s;
    machine k = w.m;
    mark mk{&k, kept.get(), 0};  // the engine keeps its count of differing pixels
    box b;
    uint64_t power = 1, lam = 0, done = 0, diff = 0, matches = 0;
    const bool plain = plainmoves(w.m);
    bool byengine = false;  // this power's steps run on the engine
    auto found = [&] {
        c.lambda = lam;
        c.mu = done - lam;
        runsteps(w.e, w.m, w.s, (n - done) % lam);
        return c;
    };
    auto back = [&] { return w.m.x == k.x && w.m.y == k.y && w.m.dir == k.dir && w.m.state == k.state; };
    while (done < n) {
        if (byengine) {
            uint64_t most = std::min(n - done, power - lam);
            if (way && base + done < way->step)
                most = std::min(most, way->step - base - done);
            const uint64_t r = rununtil(w.e, w.m, w.s, most, mk);
            done += r;
            lam += r;
            if (way && base + done == way->step)
                pass(way, base + done, w);
            if (back()) {
                matches++;
                if (sameinbox(w.s, *kept, b, w.m.y, untouched))
                    return found();
            }
        } else {
            const int p = plain ? w.m.y * scrw + w.m.x : pixoffset(w.m.x, w.m.y);
            diff -= w.s.pix[p] != kept->pix[p];
            step(w.m, w.s, plain);
            diff += w.s.pix[p] != kept->pix[p];
            done++;
            lam++;
            if (way && base + done == way->step)
                pass(way, base + done, w);
            if (back()) {
                matches++;
                if (diff == 0)
                    return found();
            }
        }
        if (lam == power) {
            *kept = w.s;
            k = w.m;
            diff = 0;
            mk.differ = 0;
            // The engine stops at every place the machine comes back to, so it is the
            // faster only where that is rare.
            byengine = twins && plain && 2 * power >= engineafter && matches * everymatch < power;
            power *= 2;
            lam = 0;
            matches = 0;
            if (byengine)
                b = boxof(w.s, w.m, untouched);
        }
    }
    return c;
}

}  // namespace

int touchedpixels(const world& w, const bool untouched[256])
{
    int touched = 0;
    for (uint8_t p : w.s.pix)
        touched += !untouched[p];
    return touched;
}

settled settle(world& w, uint64_t n, const bool untouched[256], waypoint* way)
{
    // Stretches of doubling length while the machine is young; one that reaches
    // few new pixels marks a machine going round a small set of them.
    uint64_t done = 0;
    int before = 0;
    for (uint64_t stretch = firststretch; done < n; stretch *= 2) {
        const uint64_t k = stretch > lateststretch ? n - done : std::min(stretch, n - done);
        pass(way, done, w);
        polled p{way, &w, done};
        const cycle c = runjump(w.e, w.m, w.s, k, poll, &p);
        settled s;
        if (c.found()) {
            // On the cycle already: the rest of the steps go round it.
            runsteps(w.e, w.m, w.s, (n - done - k) % c.lambda);
            s.lambda = c.lambda;
            s.mu = done + c.mu;
            // Found from the start of a later stretch, it may have begun before.
            s.muexact = done == 0 || c.mu > 0;
            return s;
        }
        done += k;
        if (done == n || stretch > lateststretch)
            return s;
        const int touched = touchedpixels(w, untouched);
        if (uint64_t(touched - before) * newpixels <= k) {
            s = bysteps(w, n - done, untouched, way, done);
            s.mu += done;
            return s;
        }
        before = touched;
    }
    return {};
}
