// veldrift: the entry point, the command line and the run loop.
//
// veldrift(argc, argv, open) is the whole program: start-up values, the command
// line (usage text, exit 2), the program file (missing-file message, exit 1), the
// graphics mode, the loader (its message, exit 1), the run loop, text mode and the
// closing banner (exit 0). A stop signal ends it with 128 + the signal, in text
// mode, without a banner. open chooses the backend; it is called only once the
// file is open.
//
// runloop runs the machine under keyboard control until Esc in the running state:
//   running: step while no key waits; "p"/"P" pauses, Esc ends, others are ignored;
//   paused:  every key but "p", "P" and Esc makes exactly one step; those three
//            resume. The loop tests the key that paused it, so an Esc that ends a
//            pause resumes the run, and a second Esc ends it.
// Keys waiting when it starts are handled before the first step. It returns 0, or
// the stop signal's number; st.steps counts the steps made.
#pragma once
#include <memory>

#include "../platform/platform.h"
#include "machine.h"
#include "screen.h"

int runloop(machine& m, screen& s, platform& p, runstatus& st);

int veldrift(int argc, char** argv, std::unique_ptr<platform> (*open)());
