// Shared helpers for the unit tests: loading a program text into a world, and
// counting what it painted.
#pragma once
#include <gtest/gtest.h>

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
