// classify: what one machine does from its start, as a search over rule space asks.
//
//   classify(ws, w, n)  runs the world w (a machine and its starting screen, as a
//                       program file or setrule leaves them) for up to n steps and
//                       says how it ended, where it went and what it left. w is
//                       left at the last step, or, when it cycles, at step n as if
//                       stepped there. It works in ws, the caller's workspace.
//
// What it finds, all exact:
//   - a cycle: the whole configuration (position, heading, state and every pixel,
//     all that the steps to come depend on) at step mu + lambda equals the one at
//     step mu, mu and lambda the smallest such; proven by comparing in full.
//   - the first wrap-around: the first step that crosses an edge of the torus.
//   - a highway before that wrap: from some step on, the moves repeat with period P
//     and displacement (dx, dy), proven for the infinite plane the screen is before
//     it wraps (what the machine reads in a period is found again one displacement
//     on, and the ground ahead of it is blank), with the first step of the repeats.
//   - the pixels the machine touched (read at least once), their bounding box, and
//     the count of each colour at the end.
#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "../core/screen.h"
#include "../engine/world.h"
#include "space.h"

struct highway {
    uint64_t start = 0;   // the first step of the repeating moves
    uint64_t period = 0;  // 0: none seen
    int dx = 0, dy = 0;   // the displacement of one period
    bool found() const { return period > 0; }
};

// What hangs on where the torus's edges lie, which a mirror image does not keep: the
// start is one column (or row) nearer one edge than the other, so a mirror image
// crosses its first edge at another step and proves its highway on another plane.
struct edgefigures {
    uint64_t wrap = 0;  // the step of the first wrap-around; 0: none
    highway hw;
};

struct outcome {
    bool cycled = false;
    uint64_t mu = 0, lambda = 0;
    uint64_t steps = 0;  // run to settle it: mu + lambda for a cycle, else n
    uint64_t wrap = 0;   // the step of the first wrap-around; 0: none
    highway hw;
    bool tracked = false;  // the touched pixels are known (a spare colour was found)
    uint64_t touched = 0;
    std::array<bool, scrw> cols{};  // columns and rows holding a touched pixel
    std::array<bool, scrh> rows{};
    std::array<uint64_t, 256> counts{};  // pixels of each colour at the end
    // When asked for: the edge figures of the rule's mirror image about a line,
    // started on the mirror image of the starting screen. Every other figure maps
    // exactly (the torus's mirror image about any column or row is the torus).
    bool hasmirror = false;
    edgefigures mirror;
};

// What classifying works in: the worlds that run a group's searches, the screens
// kept on the way (about 13 MB) and the path a highway is proven on (10 MB more once
// used). Made once and handed to every call, since making them anew for each rule
// costs more than running most rules. One per thread: two calls at once must not
// share one.
struct workspace {
    workspace();
    ~workspace();
    workspace(const workspace&) = delete;
    workspace& operator=(const workspace&) = delete;
    struct parts;  // classify.cpp's own
    std::unique_ptr<parts> p;
};

outcome classify(workspace& ws, world& w, uint64_t n);

// Rules classified together, this many at a time, their cycle searches side by side
// in lock-step, each on an engine started afresh. A search in lock-step finds what
// it finds alone, so a verdict is a function of the rule and n alone, whatever runs
// beside it or ran before: a cycle is reported exactly when that one search proves
// it within n steps (so mu + lambda <= n always holds for one reported).
inline constexpr int lockstep = 12;

// A start as its mirror image about line starts: the turns of m's tables reversed,
// its position, heading and the screen s mirrored.
void mirrorimage(const mirrorline& line, machine& m, screen& s);

// classify for each of the k distinct worlds: out[i] for w[i]; with mirror, each
// out[i].mirror too, for the mirror image about that line (which runs through each
// machine's start, along its heading).
void classifymany(workspace& ws, world* const w[], int k, uint64_t n, outcome out[],
                  const mirrorline* mirror = nullptr);
