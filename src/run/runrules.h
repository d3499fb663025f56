// runrules: what an event does to a run, for the run loop and for a host that drives
// the run itself (a browser page cannot wait for a key).
//
//   running: "p"/"P" pauses, Esc ends, other keys are ignored; a break ends the run
//            as SIGINT does;
//   paused:  "p", "P" and Esc resume; every other key makes exactly one step (a
//            break is the ordinary code 3 here).
// The display closed ends the run as Esc does, a stop signal ends it at once.
#pragma once
#include "host.h"

struct verdict {
    enum what : uint8_t { nothing, pause, resume, step, end };
    what act = nothing;
    int ending = 0;  // end: 0 as Esc, or the number of the signal that ended the run
};

verdict judge(bool paused, const event& ev);
