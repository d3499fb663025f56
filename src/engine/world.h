// world: what it takes to run one program: a machine, its screen and an engine.
//
// newworld gives one at the start-up values, the screen all colour 0 and the engine
// empty. About 700 KB, so it lives on the heap; a thread, a test or a sweep holds as
// many as it runs side by side.
#pragma once
#include <memory>

#include "../core/machine.h"
#include "../core/screen.h"
#include "engine.h"

struct world {
    machine m;
    screen s;
    engine e;
};

inline std::unique_ptr<world> newworld()
{
    auto w = std::make_unique<world>();
    startup(w->m);
    clearscreen(w->s);
    return w;
}
