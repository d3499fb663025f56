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
    bool hasindex = false;   // from a space:
    uint64_t index = 0;      // its number there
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

// Which sweep a line is of, so that --resume and --merge join only lines that
// belong together: a fingerprint of all that decides its lines (the input, the
// steps, the start and picture, whether forms count as alike), the same for every
// shard, and the count of the input's rules.
struct sweepmark {
    std::string id;
    uint64_t of = 0;
};

std::string jsonline(const entry& e, const outcome& o, double seconds, const sweepmark& mark);

// A string as the lines quote it, for the lines of the plane (onplane.cpp).
std::string jsonstring(const std::string& s);

// The n a line begins with ({"n":123,...), or -1 when it is not a whole line.
int64_t linenumber(const std::string& line);

// What a line read back says of itself: its number (-1: not a whole line) and its
// sweep's mark (an empty id: none).
struct lineof {
    int64_t n = -1;
    sweepmark mark;
};
lineof readline(const std::string& line);
