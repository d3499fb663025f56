// soup: a seeded random starting picture ("soup") of a rule's colours, around the
// machine's start, the same on every platform and with every compiler for a seed.
//
//   readsoup("SEED:DENSITY:WIDTHxHEIGHT", recipe)   the recipe, or why not
//   paintsoup(recipe, m, s)                         the soup on s, around m's position
//
// The rectangle of WIDTH x HEIGHT pixels (at most the screen) is centred on the
// machine's position: its left column is x - WIDTH / 2, its top row y - HEIGHT / 2,
// wrapped as every pixel is. Every pixel of it is painted: exactly round(DENSITY x
// WIDTH x HEIGHT) of them (halves up) with one of the rule's colours other than 0,
// the rest with 0. Which pixels and which colours come from the seed alone: a
// splitmix64 stream (Steele, Lea and Flood's), bounded draws by Lemire's
// multiply-and-reject, and a partial Fisher-Yates shuffle of the rectangle's pixels in
// row order; no floating point and no std:: distribution, whose output differs
// between libraries. DENSITY is read as the decimal it is written in, exactly.
//
// The rule's colours (rulecolors) are 0, every colour its tables write and every
// colour with a rule of its own in some state; the soup takes the others in ascending
// order, each as likely as the rest.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "machine.h"
#include "screen.h"

struct souprecipe {
    uint64_t seed = 0;
    uint64_t share = 0, of = 1;  // DENSITY = share / of, of a power of ten
    int w = 0, h = 0;
};

// "" and recipe, or what is wrong with text.
std::string readsoup(std::string_view text, souprecipe& recipe);

// How many pixels of the rectangle get a colour other than 0.
uint32_t soupcount(const souprecipe& recipe);

// The colours, ascending, into out; returns how many.
int rulecolors(const machine& m, uint8_t out[256]);

// Paints the soup. A rule with no colour but 0 paints the rectangle all 0.
void paintsoup(const souprecipe& recipe, const machine& m, screen& s);

// One soup pixel: where (a screen offset) and its colour, in the order they are drawn.
struct souppixel {
    uint16_t at;
    uint8_t color;
};
// The soup's pixels other than 0, into out (room for soupcount(recipe)); for a program
// file that paints it command by command. Returns how many.
uint32_t souppixels(const souprecipe& recipe, const machine& m, souppixel* out);

// The soup as program file commands, for m as the file loads it: a block of colour 0
// over the rectangle (a block wraps as the soup does), then a pixel command for each
// pixel not 0; painted after the file's own picture, they paint what paintsoup does.
std::string soupcommands(const souprecipe& recipe, const machine& m);

// The splitmix64 stream the soup draws from, for tests and any other seeded choice.
struct splitmix {
    uint64_t state;
    uint64_t next()
    {
        uint64_t z = (state += 0x9e3779b97f4a7c15u);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        return z ^ (z >> 31);
    }
    // Uniform in 0..n-1, n > 0, with no bias.
    uint64_t below(uint64_t n);
};
