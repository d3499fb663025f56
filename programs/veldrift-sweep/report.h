// report: one JSON line per rule, and reading back the number each line begins with.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <tuple>

#include "rules/notation.h"
#include "sweep/classify.h"
#include "sweep/space.h"
#include "sweep/traits.h"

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
    // A rule on standard input that could not be read: its text and why not (then
    // nothing else is set but n, and its line says so).
    std::string input, error;
};

// The outcome of the canonical form's run as this rule's own: mirrored about the
// start's line of heading, its colours renamed.
outcome asthisrule(const outcome& o, const entry& e, const start& st);

// Which sweep a line is of, so that --resume and --merge join only lines that
// belong together: a fingerprint of all that decides its lines (the input, the
// steps, the start and picture, whether forms count as alike), the same for every
// shard, and the count of the input's rules.
//
// Its settings, written out as a JSON object on every line ("settings"), say what
// it ran with, so that joining lines of other settings can say which differs: the
// steps, the start, the picture (a fingerprint of its pixels), whether alike rules
// ran once, and for a space the space, its turns and any sample. The version that
// wrote a line is its "version".
struct sweepmark {
    std::string id;
    uint64_t of = 0;
    std::string settings;  // the JSON object; "": none (a line of an older version)
    std::string version;   // of a line read back; "": none
};

// With t, the counting pass's members too.
std::string jsonline(const entry& e, const outcome& o, double seconds, const sweepmark& mark,
                     const traits* t = nullptr);
// The line of a rule that could not be read (e.error).
std::string errorline(const entry& e, const sweepmark& mark);
// What differs between the settings and version of a line read back (there) and
// the ones it is joined to (here), as "steps 3000 against 2000"; "" when
// nothing that either names does.
std::string settingsdiffer(const sweepmark& there, const sweepmark& here);

// A rule's runs on soups, tallied: how each ended, and each highway (period and
// displacement) with the runs that found it.
struct souptally {
    uint64_t runs = 0, cycles = 0, highways = 0;
    std::map<std::tuple<uint64_t, int, int>, uint64_t> by;  // (period, dx, dy) -> runs
    void add(const outcome& o);
};
// The line with the tally added as "soups": {"runs":K,"cycle":C,"running":R,
// "highway":H,"highways":[{"period":P,"dx":X,"dy":Y,"runs":N},...]}; the line's own
// figures are those of the first soup's run.
std::string withsoups(const std::string& line, const souptally& t);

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
