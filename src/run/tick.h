// tick: a run of the machine, driven by whoever has the time.
//
// Every host runs the machine through runtick: the blocking run loop (runloop.h)
// of the window, the terminal and headless, and the web page's animation frames.
// What each event does, the slicing, the pacing, the measured rate and the pause at
// a count live here once; the hosts only translate keys and show what they are told.
//
// A runstate is the whole of a run but the machine, plain and passed explicitly:
// what the hosts show (runstatus: paused, steps, limit, rate, the machine), what was
// asked for (runcontrol: start paused, the pause at a count, the watched file, the
// clock), and the counters of the slicing, the pacing and the rate. beginrun starts
// one, paused if asked. Then runtick(r, e, m, s, events), given events, judges each
// in turn as the run's state at that moment says:
//   running: "p"/"P" pauses, Esc ends, other keys are ignored; a break ends the run
//            as SIGINT does;
//   paused:  every key but "p", "P" and Esc makes exactly one step (a break is the
//            ordinary code 3 here); those three resume. It is the key that paused
//            the run that counts, so an Esc that ends a pause resumes the run, and a
//            second Esc ends it;
//   either:  slower and faster move the limit a rung along the ladder; the display
//            closed ends the run as Esc does, a stop signal ends it with its number,
//            the display lost with displaylost.
// Such a tick makes no steps but those its keys make, so that events waiting are
// all handled before the machine runs on, those waiting at the start before the
// first step. Given no events, runtick runs: while running, it looks at the watched
// file now and then (saved and loaded, the run starts again from step 0 in the state
// it began in; saved but not loading, st.note says why), then makes a slice of
// steps, or slices until r.budget is spent. Each slice is sized from the clock so
// that a key is answered within about half a millisecond whatever the machine's
// speed: a look at the keyboard may cost a system call, so it is not paid per step.
// Under a limit only the steps due by the clock are made, and when none is due, wait
// says how long until the next; the pause at a count comes at exactly that step.
// While paused it only looks at the watched file.
#pragma once
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "../core/machine.h"
#include "../core/stopcheck.h"
#include "../core/screen.h"
#include "../engine/engine.h"
#include "host.h"
#include "timeline.h"

using runclock = std::chrono::steady_clock;

inline constexpr uint64_t never = UINT64_MAX;
// The highest step count a person may ask for (--pause-at, the page's Run to): 19
// digits, so that any count of that many digits is one, and below never.
inline constexpr uint64_t maxcount = 9'999'999'999'999'999'999u;
inline constexpr const char* counttext = "a step count from 0 to 9999999999999999999";

// A whole decimal step count, digits alone, at most maxcount.
bool readcount(std::string_view v, uint64_t& out);
inline constexpr int displaylost = -1;  // a run's ending when the display went away
inline constexpr std::chrono::milliseconds lookperiod {250};  // how often a watched file is looked at

// A program file watched for saves: asked a few times a second whether it changed.
class watcher {
public:
    virtual ~watcher() = default;
    enum outcome { unchanged, loaded, failed };
    // loaded: the file was saved and loaded afresh into m and s (from the start-up
    // values and a clear screen); failed: it was saved but does not load, m and s
    // are untouched and st.note says why. A load that stop ends leaves all as it was
    // (unchanged), the save still to be loaded at the next look.
    virtual outcome reload(machine& m, screen& s, runstatus& st, stopcheck stop) = 0;
};

// What a person asked for: the defaults are a run as DOS ran it, unpaced.
struct runcontrol {
    bool paused = false;       // start paused, as if "p" had been typed first
    uint64_t pauseat = never;  // pause by itself when the step count reaches this
    watcher* watch = nullptr;  // restart from step 0 when the file is saved
    timeline* keep = nullptr;  // checkpoints of the run: restart, back and go to need them
    runclock::time_point (*now)() = runclock::now;  // a test brings its own clock
};

struct runstate {
    runstatus st;                  // what the hosts show
    runcontrol c;                  // what was asked (a restart begins as the run did)
    runclock::duration budget {};  // how long a tick may step: 0, one slice
    stopcheck reloadstop;          // ends a reload: the host has an Esc or a close waiting
    bool armed = false;            // the pause at c.pauseat is still to come
    uint64_t slice = 256;          // steps in the next slice
    // Under a limit, the steps due are counted from a base, set again whenever the
    // limit changes or the run was held up (paused, or behind by more than a quarter
    // of a second, which is not made up in a burst).
    runclock::time_point pacebase {};
    uint64_t pacesteps = 0;
    runclock::time_point ratebase {};  // the rate is measured from here
    uint64_t ratesteps = 0;
    runclock::time_point nextlook {};  // at the watched file
    int ending = 0;                    // once st.ended: 0 as Esc, a stop signal, displaylost
    bool saving = false;               // a save of the moment asked, for the host's loop
    bool skipcode = false;             // typing a step: the scan code after a 0 is no digit
    runclock::time_point noteuntil {}; // a passing note (tellnote) is cleared then
};

// What a tick leaves the host to do.
struct ticked {
    bool show = false;           // present the screen and r.st
    bool ended = false;          // the run is over, with r.ending
    bool save = false;           // write the moment as a program file (event save)
    runclock::duration wait {};  // running under a limit: nothing is due before this
};

// A run of the machine m on s from st (its name, limit and step count), paused or
// not as c asks, the machine described in st.
runstate beginrun(const runstatus& st, const runcontrol& c, const machine& m, const screen& s);

ticked runtick(runstate& r, engine& e, machine& m, screen& s, std::span<const event> events);

// A new limit (steps per second, or nolimit), counted from now.
void setlimit(runstate& r, int64_t limit);

// Runs on to count and pauses there, as the pause at a count does, resuming a
// paused run; a count already reached does nothing.
ticked runto(runstate& r, uint64_t count);

// Going back and to any step, with the run's timeline (c.keep; without one these do
// nothing). seekto goes to count at full speed whatever the limit, from the nearest
// checkpoint, through a cycle where there is one (timeline.h), and pauses there; the
// ticks that follow make the way, about a tenth of a second each, so that keys are
// answered on the way ("p" stops it where it got to, paused; Esc ends the run).
// stepback is seekto one step back. restart puts the run at step 0 again and begins
// it as it began (paused if asked, the pause at a count armed again).
ticked seekto(runstate& r, uint64_t count);
ticked stepback(runstate& r);
ticked restart(runstate& r, machine& m, screen& s);
// The events of going back and to a step (host.h): back and restart as above; go
// starts the typing of a step, shown in st.entry, during which digits, Backspace,
// Enter (go there) and Esc (typing no more) are the typing's and reach no machine;
// save is left to the host's loop (ticked.save); picture is the host's own.
//
// A note for a few seconds in st.note (a saved file's name), unless a lasting one
// (the watched file's) is there.
void tellnote(runstate& r, const std::string& text);

// m and s were changed by hand (painted, the machine moved) while paused: the change
// is the run from this step on (edited in the timeline) and the status shows it.
void painted(runstate& r, const machine& m, const screen& s);
