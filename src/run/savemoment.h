// savemoment: the run's moment written as a program file in the current folder, for
// the save key of the window and the terminal view.
//
// The file is NAME-STEPS.tm, NAME the program file's base name without its
// extension (letters, digits, ".", "_" and "-" kept, anything else "_", as is a
// leading "."; "moment" when nothing is left), STEPS the step count: langton-11000.tm. A file of that name
// is never overwritten: -2, -3 ... are tried after it. What it holds is
// saveprogram's (core/progsave.h): `veldrift FILE` carries the run on from there.
// Gives the note to show: "saved as FILE", or "not saved: " and why.
#pragma once
#include <string>

#include "../core/machine.h"
#include "../core/screen.h"
#include "host.h"

std::string savemoment(const machine& m, const screen& s, const runstatus& st);

// The file name's stem for the program file name (as above), for tests.
std::string momentstem(const char* name);
