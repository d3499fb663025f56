// Shared helpers for the unit tests: a machine and a screen at their start-up values,
// and loading a program text into them.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "machine.h"
#include "progfile.h"
#include "screen.h"

struct world {
    std::unique_ptr<machine> m = std::make_unique<machine>();
    std::unique_ptr<screen> s = std::make_unique<screen>();
    world()
    {
        startup(*m);
        clearscreen(*s);
    }
    loadresult load(const std::string& text) { return loadprogram(text.data(), text.size(), *m, *s); }
    int painted() const
    {
        int n = 0;
        for (uint8_t p : s->pix)
            n += p != 0;
        return n;
    }
};
