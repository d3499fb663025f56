// runloop: the run under keyboard control, for the hosts that can wait for a key.
//
// runloop runs the machine (tick.h says how each event and the time move it) until
// the run ends: Esc in the running state, the display closed, a break while running,
// a stop signal, the display lost. It looks for an event before each slice of
// steps, so keys waiting when it starts are handled before the first step; paused,
// it waits for the next one (cut into looks at a watched file); under a limit it
// sleeps in the host's wait, so keys still come at once, until the next step is
// due. It returns 0, the number of the signal that ended the run, or displaylost
// when the display went away; st (its name and limit going in) is the run's status
// at the end, st.steps the steps made.
#pragma once
#include "../core/machine.h"
#include "../core/screen.h"
#include "../engine/engine.h"
#include "host.h"
#include "tick.h"

int runloop(engine& e, machine& m, screen& s, host& h, runstatus& st, const runcontrol& c = {});
