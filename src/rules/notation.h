// notation: the field's short forms of a machine's table, read and written.
//
// People write turmites as strings, not as rows of five numbers:
//   ant       "LLRR": one state; colour i turns by letter i (L left, R right, N no
//             turn, U U-turn) and becomes colour i+1, the last colour becoming 0.
//   relative  {{{1,2,0},{0,8,0}}}: one row per state, one {write, turn, next state}
//             per colour; turns 1 none, 2 right, 4 U-turn, 8 left.
//   absolute  {{{1,'N',1},...}}: the same with a compass direction to move in.
//   names     the rule names of the field's workbench: LangtonsAnt_LLRR,
//             Turmite_120080 (the relative table flattened, one hex digit a value),
//             AbsoluteTurmite_0N21S10E00S01W11N2 (flattened, decimal).
//
// A rule's symbols are 0..colors-1 and its states 0..states-1; which palette colours
// stand for the symbols is the caller's choice (programtext). A machine only turns by
// a multiple of a quarter, so an absolute turmite of S states becomes a machine of
// 4 S states, each remembering the heading it arrived with: state 4 s + h.
//
//   parseant, parseturmite, parsename   a rule, or the reason and the place
//   parserule                           a name, else the notation of the given kind
//   programtext, setrule                a program file that runs a rule, or the
//                                       machine it loads
//   tablerule                           a loaded machine's table as a rule, its
//                                       states and colours numbered 0, 1, ...
//   pegg, antstring, gollyname          a rule written in each form
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "../core/machine.h"
#include "../core/screen.h"

struct action {
    int16_t write = 0;  // symbol written
    int16_t turn = 0;   // added to the heading: 0 none, 1 right, 2 reverse, 3 left
    int16_t next = 0;   // state entered
};

struct rule {
    int states = 0, colors = 0;
    bool absolute = false;  // state 4 s + h: a turmite state s that arrived heading h
    action act[nstates][ncolors];  // [state][symbol read]
};

// What a parse gives: a rule, or why not and where (0-based, into the text given).
struct parsed {
    rule r;
    std::string error;  // empty when the text was read
    size_t at = 0;
    bool ok() const { return error.empty(); }
};

parsed parseant(std::string_view text);
parsed parseturmite(std::string_view text);
parsed parsename(std::string_view text);
bool isrulename(std::string_view text);
// kind "ant" or "turmite": a rule name in place of either is taken as well.
parsed parserule(std::string_view kind, std::string_view text);

// Where the machine starts and what colours stand for the symbols.
struct start {
    int16_t x = 160, y = 100, dir = 0;
};

// The default colours for the symbols: 0 for the blank screen, then palette colours
// (all below 64, as only those have table columns) that stand out on black.
std::vector<int> defaultcolors();

// X,Y,HEADING: the column, the row and north, east, south or west (or N, E, S, W).
bool parsestart(const std::string& v, start& st);

// The picture commands of a program file's text (pixel, block, line, whole), read
// word by word as the loader reads it, up to its end: what programtext copies.
std::string picturecommands(const std::string& text);

// The program file: position, state, direction, table, the picture commands given
// (whole commands, as program file text), end, then the source line after it.
// colors needs at least r.colors distinct entries in 0..63, colors[0] == 0.
std::string programtext(const rule& r, const start& st, const std::vector<int>& colors, const std::string& picture,
                        const std::string& source);

// The same machine set directly, for a search that runs many rules: m's start and
// tables as loading programtext(r, st, colors, "", ...) leaves them (m at startup).
void setrule(const rule& r, const start& st, const std::vector<int>& colors, machine& m);

// The loaded machine's table as a rule. Its states are the start state and every
// state that a rule names or that has a rule of its own; its colours are 0, every
// colour written and every colour with a rule of its own. When these are exactly
// 0..n-1 (and the start state 0) they keep their numbers; otherwise they are numbered
// in the order the machine meets them, from its start state on the blank screen.
struct numbered {
    rule r;
    std::vector<int> states;  // machine state of each rule state
    std::vector<int> colors;  // palette colour of each symbol
    int startstate = 0;       // the rule state the machine is in
    bool renumbered = false;
};
numbered tablerule(const machine& m);

// The same table numbered from the table alone, whatever state the machine is in and
// however it got there: one table, one numbering, so that a name made from it names
// the table. Its states are every state with a rule of its own and every state a rule
// enters (and the machine's state, when nothing else names it); its colours 0, every
// colour with a rule and every colour written. Each kept as 0..n-1 when it is so,
// otherwise in the order of meeting from the lowest state on colour 0; an ant that only
// that order shows is numbered so.
numbered contentrule(const machine& m);

// The symbol of colour c, or -1 when the rule has none.
int symbolof(const numbered& n, int c);

std::string pegg(const rule& r);
// The ant string, or "" and why not in *why.
std::string antstring(const rule& r, std::string* why);
// The rule's name in the workbench, or "" and why not in *why.
std::string gollyname(const rule& r, std::string* why);
