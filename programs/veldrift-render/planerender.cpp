/*
 * Runs one loaded program on a plane without edges and turns the result into a PNG and a line of
 * state. The plane is set up from the machine and the screen, then stepped; a run that fails or
 * stops early returns before any output. The picture is written first and the state line built
 * after it, so a failed PNG leaves the line empty. Width and height of the picture are cut
 * separately.
 */
#include "planerender.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/plane.h"
#include "image/pngfile.h"

namespace {

// One axis of the box: from lo, n cells, cut to at most limit cells holding m where
// it can (m's cell as near the middle as the box allows).
void cut(int64_t& lo, uint64_t& n, uint64_t limit, int64_t m)
{
    if (n <= limit)
        return;
    // 128 bits, since m - limit / 2 can fall outside int64_t. With lo = -10, n = 100, limit = 20
    // and m = 85, start is 75, clamped to 70, so cells 70 to 89 remain.
    const __int128 first = lo, last = static_cast<__int128>(lo) + static_cast<__int128>(n) - 1;
    __int128 start = static_cast<__int128>(m) - static_cast<__int128>(limit / 2);
    start = std::clamp(start, first, last - static_cast<__int128>(limit) + 1);
    lo = static_cast<int64_t>(start);
    n = limit;
}

}  // namespace

cellbox pngbox(const options& o, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t mx, int64_t my)
{
    cellbox b;
    if (!o.view.empty()) {
        b = {o.viewx, o.viewy, o.vieww, o.viewh};
    } else {
        b.x = x0;
        b.y = y0;
        // Both corners belong to the box, hence the + 1: 0 to 9 is 10 cells.
        b.w = static_cast<uint64_t>(x1 - x0) + 1;
        b.h = static_cast<uint64_t>(y1 - y0) + 1;
    }
    // A view given by the user is cut as well, towards the machine.
    cut(b.x, b.w, o.pnglimit, mx);
    cut(b.y, b.h, o.pnglimit, my);
    return b;
}

planerendered renderplane(const options& o, const machine& m, const screen& s, const std::string& png,
                          stopcheck stop)
{
    planerendered out;
    plane p;
    placeplane(p, m, s, o.memory >= (uint64_t(1) << 44) ? ~uint64_t(0) : o.memory << 20);  // no wrap of a huge cap
    planerun r = runplane(p, o.steps, stop);
    out.done = r.done;
    if (!r.ok()) {
        out.err = r.err;
        return out;
    }
    if (r.done < o.steps)
        return out;  // stopped: the caller says so
    if (!png.empty()) {
        planebox t = touchedbox(p);
        if (t.empty())
            t = {0, 0, scrw - 1, scrh - 1};
        const cellbox b = pngbox(o, t.x0, t.y0, t.x1, t.y1, p.x, p.y);
        const uint64_t k = static_cast<uint64_t>(o.scale);
        // The sides are bounded in scaled pixels, the area in cells, as pix takes one byte a cell
        // whatever the scale; a 4096 x 4096 box takes 16 MiB.
        if (b.w * k > 65535 * 16 || b.h * k > 65535 * 16 || b.w * b.h > (uint64_t(1) << 30)) {
            out.err = "the PNG would be " + std::to_string(b.w * k) + " x " + std::to_string(b.h * k) +
                      " pixels; use a smaller --png-limit or --scale";
            return out;
        }
        std::vector<uint8_t> pix(b.w * b.h);
        for (uint64_t y = 0; y < b.h; y++)
            for (uint64_t x = 0; x < b.w; x++)
                pix[y * b.w + x] = planecolor(p, b.x + static_cast<int64_t>(x), b.y + static_cast<int64_t>(y));
        // Kept apart from err, as the caller puts the program file's name before err but not
        // before this.
        out.pngerr = writepng(png.c_str(), pix.data(), static_cast<int>(b.w), static_cast<int>(b.h), o.scale);
        if (!out.pngerr.empty())
            return out;
    }
    if (o.state) {
        char line[160];
        std::snprintf(line, sizeof line, "x=%lld y=%lld dir=%d state=%d steps=%llu", static_cast<long long>(p.x),
                      static_cast<long long>(p.y), p.m.dir, p.m.state, static_cast<unsigned long long>(o.steps));
        out.line = line;
        const auto counts = colorcounts(p);
        std::string cs;
        // Colour 0 is left out: 5 cells of colour 1 and 2 of colour 3 give "1:5,3:2".
        for (int c = 1; c < 256; c++)
            if (counts[c]) {
                // Appended piece by piece: g++ 12 warns wrongly (-Wrestrict) on the sum.
                if (!cs.empty())
                    cs += ',';
                cs += std::to_string(c);
                cs += ':';
                cs += std::to_string(counts[c]);
            }
        out.line += " colors=" + (cs.empty() ? std::string("none") : cs);
        const planefound f = foundon(p);
        if (f.highway.found())
            out.line += " highway=" + std::to_string(f.highway.start) + "+" + std::to_string(f.highway.period) + "," +
                        std::to_string(f.highway.dx) + "," + std::to_string(f.highway.dy);
        else if (f.cycle.found())
            out.line += " cycle=" + std::to_string(f.cycle.mu) + "+" + std::to_string(f.cycle.lambda);
    }
    return out;
}
