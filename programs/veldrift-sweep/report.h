// report: one JSON line per rule, and reading back the number each line begins with.
#pragma once
#include <cstdint>
#include <string>

#include "rules/notation.h"
#include "sweep/classify.h"
#include "sweep/space.h"

// What a line says about its rule besides the run's outcome.
struct entry {
    uint64_t n = 0;          // its place in the input
    int64_t index = -1;      // its number in the space, when from one
    std::string file;        // the program file, when from one
    bool hasrule = false;
    rule r;
    std::vector<int> colors;  // the palette colour of each symbol
    bool canon = false;       // a canonical form was taken
    canonical c;
};

// The outcome of the canonical form's run as this rule's own: mirrored about the
// start's line of heading, its colours renamed.
outcome asthisrule(const outcome& o, const entry& e, const start& st);

std::string jsonline(const entry& e, const outcome& o, double seconds);

// The n a line begins with ({"n":123,...), or -1 when it is not a whole line.
int64_t linenumber(const std::string& line);
