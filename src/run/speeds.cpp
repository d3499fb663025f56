/*
 * Works out a rung's limit by arithmetic and finds a limit's rung by climbing from the bottom;
 * slower and faster combine the two.
 */
#include "speeds.h"

int64_t rungspeed(int rung)
{
    if (rung <= 0)
        return 1;
    if (rung >= nrungs - 1)
        return nolimit;
    // Rung 7: 7 / 3 = 2 makes p 100, and 7 % 3 = 1 picks 2, so 200.
    static constexpr int64_t mantissa[3] = {1, 2, 5};
    int64_t p = 1;
    for (int i = 0; i < rung / 3; i++)
        p *= 10;
    return mantissa[rung % 3] * p;
}

int rungof(int64_t limit)
{
    if (limit == nolimit)
        return nrungs - 1;
    int rung = 0;
    // Stops below the top rung, whose nolimit is 0 and would pass the comparison.
    while (rung + 1 < nrungs - 1 && rungspeed(rung + 1) <= limit)
        rung++;
    return rung;
}

int64_t slower(int64_t limit)
{
    int r = rungof(limit);
    // A limit between two rungs goes down to the rung below it.
    if (limit != nolimit && rungspeed(r) < limit)
        return rungspeed(r);
    return rungspeed(r > 0 ? r - 1 : 0);
}

int64_t faster(int64_t limit)
{
    int r = rungof(limit);
    return rungspeed(r < nrungs - 1 ? r + 1 : r);
}
