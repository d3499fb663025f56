// golly: a world that the cellular-automaton workbench opens and runs as VELDRIFT
// does.
//
// The workbench has no machine that walks over cells; its cells change by their
// neighbours. So the machine becomes part of a cell: a cell holds a symbol c, or a
// symbol with the machine on it in rule state s facing heading d, cell state
// C + 4 (S c + s) + d for C symbols and S states, as the workbench's own turmite
// rules number them. In a generation the cell with the machine leaves the symbol it
// writes, and the neighbour it moves to takes the machine in its new state and
// heading: one generation is one step. The rule table (@TABLE, von Neumann
// neighbourhood, no symmetries) is made from the machine's own table, numbered as
// contentrule numbers it, so that one table always gives one rule file of one name;
// the pattern is the whole screen on a 320 x 200 torus, its top-left cell at
// (-160, -100), where the workbench puts a bounded grid's corner.
//
//   gollyexport     the rule file and the pattern, or why the world cannot be held:
//                   more than 256 cell states, a pixel in a colour the table does
//                   not use, a machine off the screen.
//   gollytablename  the rule's name, from its numbered table.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "../core/machine.h"
#include "../core/screen.h"
#include "notation.h"

struct gollyworld {
    std::string name;     // the rule's, from its table
    std::string rule;     // NAME.rule: @RULE, @TABLE, @COLORS, @ICONS
    std::string pattern;  // NAME.rle
};

// "" and the world in out, or why not. gen is the generation the pattern says it is.
std::string gollyexport(const machine& m, const screen& s, uint64_t gen, gollyworld& out);

// The rule's name for a numbered table: the workbench's own (LangtonsAnt_..., Turmite_...)
// where one holds it, else Veldrift_<S>s<C>c_<hash of the table's notation>.
std::string gollytablename(const numbered& n);

// The way back: a pattern of the workbench read, then made a program file.
//
//   readgollypattern  an RLE (with its rule line) or macrocell text, told apart by
//                     its first line: the rule and the cells not 0, or why not.
//   gollyimport       the program file of the pattern's one turmite: its table from
//                     the rule's name (LangtonsAnt_, Turmite_, AbsoluteTurmite_) or
//                     from the rule file beside it, ours or the workbench's; the
//                     picture, the machine's place, heading and state from the cells.
//                     Refused with the reason: a rule that is no turmite this machine
//                     runs, a pattern larger than the screen or on another grid, no
//                     turmite or several.
struct gollycell {
    int64_t x, y;  // the workbench's coordinates, y down
    int v;         // cell state, 1..255
};
struct gollypattern {
    std::string rule;               // the rule's name, without the grid's suffix
    std::string grid;               // the suffix after ':' ("T320,200"), "" for the plane
    std::vector<gollycell> cells;   // the cells not 0
    std::vector<std::string> notes;  // the comment lines (#C ...), without "#C "
};
std::string readgollypattern(std::string_view text, gollypattern& out);

// ruletext: the rule file NAME.rule beside the pattern, "" when there is none.
// source: the line written after the program's end.
std::string gollyimport(const gollypattern& p, std::string_view ruletext, const std::string& source,
                        std::string& program);

// Whether a rule's name may name a file beside the pattern: letters, digits, - and _.
bool gollyfilename(std::string_view rule);
