// space: the rules a sweep runs, numbered, and the forms of a rule that behave alike.
//
//   ant:N          every ant string of 2..N letters over the turns, shortest first,
//                  each length in the order of the turns as given
//   turmite:S,C    every relative turmite of S states and C colours: one {write,
//                  turn, next} per state and colour, state 0 colour 0 first, written
//                  as a number with the first entry its leading digit
//
// Turns are the letters N, R, U, L (rule turns 0..3). A rule's mirror image (L and
// R swapped) draws the mirror image of its picture, and renaming its states other
// than 0 (where it starts) or its colours other than 0 (the blank screen) changes
// nothing it does; canonical gives the least of all those forms and how the rule is
// made from it, and mirrorof where a mirror image's picture lies.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "../rules/notation.h"

struct space {
    bool ant = true;
    int maxlen = 0;          // ant: the longest string
    int states = 0, colors = 0;  // turmite
    std::vector<int> turns;  // the rule turns allowed, in the order given
    uint64_t count = 0;
};

// "ant:N" or "turmite:S,C" with the turn letters; "" or why not.
std::string parsespace(const std::string& text, const std::string& letters, space& sp);
rule ruleat(const space& sp, uint64_t index);

// How a rule is made from its canonical form: mirrored or not, and the symbol each
// of the canonical form's symbols becomes.
struct form {
    bool mirror = false;
    std::vector<int> symbol;  // symbol[c] of the canonical form is symbol c' here
    bool renamed = false;     // states or colours renamed
};

struct canonical {
    rule r;
    form how;
    std::string key;  // the same for every rule that behaves alike
};

// mirror and renamecolors say which forms count as alike (a starting picture can
// make a mirror image or renamed colours behave otherwise).
canonical canonicalform(const rule& r, bool mirror, bool renamecolors);

// The mirror image of a relative rule, started at st, draws the mirror image of the
// rule's picture across the start's line of heading: the column st.x when st heads
// north or south, the row st.y when it heads east or west, the screen wrapping round.
struct mirrorline {
    bool column = true;  // the line is a column: columns change places, rows stay
    int at = 0;          // that column, or that row
};
mirrorline mirrorof(const start& st);
// The column (a line that is a column) or the row (one that is a row) that v
// mirrors to.
int mirrored(const mirrorline& line, int v);
// The index into a screen's pixels of the pixel that (x, y) mirrors to.
int mirroredpixel(const mirrorline& line, int x, int y);
