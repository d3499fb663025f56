// The benchmarks' four machines: Langton's ant, a 4-colour ant (RLLR), a 16-state
// 2-colour turmite and a 64-state 64-colour random table, always the same rules.
#pragma once
#include <memory>
#include <random>

#include "engine/world.h"

namespace benchmachines {

inline void langton(machine& m)
{
    m.turn[0][0] = 1, m.output[0][0] = 1;
    m.turn[0][1] = 3, m.output[0][1] = 0;
}

inline void rllr(machine& m)
{
    const int16_t turns[4] = {1, 3, 3, 1};
    for (int c = 0; c < 4; c++)
        m.turn[0][c] = turns[c], m.output[0][c] = static_cast<int16_t>((c + 1) % 4);
}

// Random rules over the given states and colours, always from the same seed.
inline void randomtable(machine& m, int states, int colors, uint64_t seed)
{
    std::mt19937_64 g(seed);
    for (int s = 0; s < states; s++)
        for (int c = 0; c < colors; c++) {
            m.turn[s][c] = static_cast<int16_t>(g() % 4);
            m.output[s][c] = static_cast<int16_t>(g() % colors);
            m.nextstate[s][c] = static_cast<int16_t>(g() % states);
        }
}

inline void turmite16(machine& m) { randomtable(m, 16, 2, 16); }
inline void random64(machine& m) { randomtable(m, 64, 64, 64); }

struct bench {
    const char* name;
    void (*rules)(machine&);
};

inline constexpr bench benches[] = {
    {"langton", langton},
    {"ant4", rllr},
    {"turmite16", turmite16},
    {"random64", random64},
};

// A world at the start-up values with the machine's rules, the screen blank.
inline std::unique_ptr<world> rigged(void (*rules)(machine&))
{
    auto w = newworld();
    rules(w->m);
    return w;
}

}  // namespace benchmachines
