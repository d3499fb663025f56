// machine: the two-dimensional Turing machine and its reference step.
//
// A machine is its variables and nothing else: one plain struct of fixed tables,
// about 24 KB, copyable and compared with ==, so tests, the batch renderer and a
// search can hold many side by side. All variables are 16-bit signed, as the program
// file gives them. Faster stepping lives in engine/, built from these tables.
//
//   startup(m)         the start-up values.
//   turingstep(m, s)   one step, the reference: read, write, turn, change state, move.
//
// Intended oddities, kept on purpose:
//   - The move is (inc + x) % 320 with the truncating remainder, and only a result
//     of exactly -1 becomes 319. So a machine placed at a negative column keeps a
//     negative x while it moves north or south (it still touches the wrapped pixel),
//     and one placed beyond 319 comes back into range on its first move.
//   - The sums wrap at 16 bits before the remainder: x = 32767 heading east becomes
//     -32768 % 320 = -128.
//   - A state or colour outside 0..63 has no entry in the tables; such a lookup
//     uses the all-0 rule (write 0, no turn, enter state 0). Nothing is read outside
//     the tables.
//   - The heading is (turn + dir) as a 16-bit sum, % 4, folded into 0..3: a turn of
//     -1 is a left turn, and 32767 with heading 2 gives -32767, which folds to 1.
#pragma once
#include <cstdint>
#include <string_view>

#include "screen.h"

inline constexpr int nstates = 64;
inline constexpr int ncolors = 64;  // colours that have a column in the tables

// (column change, row change) per heading, N, E, S, W: the start-up value of inc.
inline constexpr int16_t headings[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
// Each heading's name, as a program file's "direction" command takes it, and its
// initial.
inline constexpr const char* headingnames[4] = {"north", "east", "south", "west"};
inline constexpr std::string_view headingletters = "NESW";
// The letter of each turn 0..3 (none, right, U-turn, left), as ants are written.
inline constexpr std::string_view turnletters = "NRUL";

struct machine {
    int16_t inc[4][2];  // (column change, row change) per heading
    int16_t x, y;
    int16_t dir;        // 0 north, 1 east, 2 south, 3 west
    int16_t state;
    int16_t input;      // colour read in the step under way
    int16_t turn[nstates][ncolors];
    int16_t output[nstates][ncolors];
    int16_t nextstate[nstates][ncolors];

    bool operator==(const machine&) const = default;
};
static_assert(sizeof(machine) == 2 * (8 + 5 + 3 * nstates * ncolors), "no padding, fixed tables");

// What the tables say for a state and the colour read: the colour to write, the turn
// and the next state. A pair outside the tables is the all-0 rule (write 0, no turn,
// state 0). Every stepper that reads the tables one step at a time goes through it.
struct tableentry {
    int16_t write = 0, turn = 0, next = 0;
};
inline tableentry tableentryof(const machine& m, int16_t state, int16_t input)
{
    if (state >= 0 && state < nstates && input < ncolors)
        return {m.output[state][input], m.turn[state][input], m.nextstate[state][input]};
    return {};
}

// The start-up values: heading table, (159, 99), north, state 0, all rules 0.
void startup(machine& m);

void turingstep(machine& m, screen& s);
