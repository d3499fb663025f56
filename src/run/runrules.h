// runrules: what an event does to a run, for the run loop and for a host that drives
// the run itself (a browser page cannot wait for a key).
//
//   running: "p"/"P" pauses, Esc ends, other keys are ignored; a break ends the run
//            as SIGINT does;
//   paused:  "p", "P" and Esc resume; every other key makes exactly one step (a
//            break is the ordinary code 3 here).
// The display closed ends the run as Esc does, a stop signal ends it at once, and
// so does the display lost.
#pragma once
#include "host.h"

inline constexpr int displaylost = -1;  // a run's ending when the display went away

struct verdict {
    enum what : uint8_t { nothing, pause, resume, step, end };
    what act = nothing;
    int ending = 0;  // end: 0 as Esc, the number of the signal that ended the run, or displaylost
};

verdict judge(bool paused, const event& ev);
