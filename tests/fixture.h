// Shared helpers for the unit tests: loading a program text into a world, counting
// what it painted, and a whole configuration kept and compared.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/progfile.h"
#include "engine/world.h"

inline loadresult load(world& w, const std::string& text)
{
    return loadprogram(text.data(), text.size(), w.m, w.s);
}

inline int painted(const world& w)
{
    int n = 0;
    for (uint8_t p : w.s.pix)
        n += p != 0;
    return n;
}

// A machine and its screen, kept to compare with later.
struct config {
    machine m;
    screen s;
};

inline bool same(const config& a, const config& b)
{
    return a.m == b.m && std::memcmp(a.s.pix, b.s.pix, scrsize) == 0;
}
