// runloop: the run under keyboard control.
//
// runloop runs the machine until Esc in the running state:
//   running: step while no event waits; "p"/"P" pauses, Esc ends, other keys are
//            ignored; a break ends the run as SIGINT does;
//   paused:  every key but "p", "P" and Esc makes exactly one step (a break is the
//            ordinary code 3 here); those three resume. The loop tests the key that
//            paused it, so an Esc that ends a pause resumes the run, and a second
//            Esc ends it.
// The display closed ends the run as Esc does, a stop signal ends it at once. Keys
// waiting when it starts are handled before the first step. It returns 0, the
// number of the signal that ended the run, or displaylost when the display went
// away; st.steps counts the steps made.
#pragma once
#include "../core/machine.h"
#include "../core/screen.h"
#include "../engine/engine.h"
#include "host.h"
#include "runrules.h"

int runloop(engine& e, machine& m, screen& s, host& h, runstatus& st);
