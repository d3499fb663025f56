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
//
// What a person asked for on the command line comes in a runcontrol; its defaults
// are the run above, unpaced. With a limit the loop sleeps (in the host's wait, so
// keys still come at once) until the next step is due; slower and faster events
// move the limit along the ladder in either state.
#pragma once
#include <chrono>
#include <cstdint>

#include "../core/machine.h"
#include "../core/screen.h"
#include "../engine/engine.h"
#include "host.h"
#include "runrules.h"

using runclock = std::chrono::steady_clock;

// A program file watched for saves: asked a few times a second whether it changed.
class watcher {
public:
    virtual ~watcher() = default;
    enum outcome { unchanged, loaded, failed };
    // loaded: the file was saved and loaded afresh into m and s (from the start-up
    // values and a clear screen); failed: it was saved but does not load, m and s
    // are untouched and st.note says why.
    virtual outcome reload(machine& m, screen& s, runstatus& st) = 0;
};

inline constexpr uint64_t never = UINT64_MAX;

struct runcontrol {
    bool paused = false;       // start paused, as if "p" had been typed first
    uint64_t pauseat = never;  // pause by itself when the step count reaches this
    watcher* watch = nullptr;  // restart from step 0 when the file is saved
    runclock::time_point (*now)() = runclock::now;  // a test brings its own clock
};

int runloop(engine& e, machine& m, screen& s, host& h, runstatus& st, const runcontrol& c = {});
