// runloop: the run under keyboard control, and the program's start-up order.
//
// runloop runs the machine until Esc in the running state:
//   running: step while no event waits; "p"/"P" pauses, Esc ends, other keys are
//            ignored; a break ends the run as SIGINT does;
//   paused:  every key but "p", "P" and Esc makes exactly one step (a break is the
//            ordinary code 3 here); those three resume. The loop tests the key that
//            paused it, so an Esc that ends a pause resumes the run, and a second
//            Esc ends it.
// The display closed ends the run as Esc does, a stop signal ends it at once. Keys
// waiting when it starts are handled before the first step. It returns 0, or the
// number of the signal that ended the run; st.steps counts the steps made.
//
// veldrift(argc, argv, open) is the whole program: start-up values, the command
// line (usage text, exit 2), the program file (missing-file message, exit 1), the
// graphics mode, the loader (its message, exit 1), the run loop, text mode and the
// closing banner (exit 0). A stop signal ends it with 128 + the signal, in text
// mode, without a banner. open chooses the host; it is called only once the file
// is open.
#pragma once
#include <memory>

#include "../core/machine.h"
#include "../core/screen.h"
#include "../engine/engine.h"
#include "host.h"

int runloop(engine& e, machine& m, screen& s, host& h, runstatus& st);

int veldrift(int argc, char** argv, std::unique_ptr<host> (*open)());
