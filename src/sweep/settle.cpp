#include "settle.h"

#include <cstring>
#include <memory>

// Brent's search, a step at a time: the configuration at each power of two is kept
// and compared with every later one, the variables first and the screen only when
// they agree, until one repeats.
settled settle(world& w, uint64_t n)
{
    settled c;
    auto kept = std::make_unique<world>();
    kept->m = w.m;
    kept->s = w.s;
    uint64_t power = 1, lam = 0, done = 0;
    while (done < n) {
        turingstep(w.m, w.s);
        done++;
        lam++;
        const machine& k = kept->m;
        if (w.m.x == k.x && w.m.y == k.y && w.m.dir == k.dir && w.m.state == k.state &&
            std::memcmp(w.s.pix, kept->s.pix, sizeof w.s.pix) == 0) {
            c.lambda = lam;
            c.mu = done - lam;
            runsteps(w.e, w.m, w.s, (n - done) % lam);
            return c;
        }
        if (lam == power) {
            kept->m = w.m;
            kept->s = w.s;
            power *= 2;
            lam = 0;
        }
    }
    return c;
}
