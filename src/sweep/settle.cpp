#include "settle.h"

#include "../engine/jump.h"

settled settle(world& w, uint64_t n)
{
    const cycle c = runjump(w.e, w.m, w.s, n);
    settled s;
    s.lambda = c.lambda;
    s.mu = c.mu;
    s.muexact = true;
    return s;
}
