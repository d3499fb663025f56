// host: what the run loop needs of a display and a keyboard, and nothing more.
//
// A host shows the 64,000-byte indexed screen through the default palette (turning
// colour values into RGB only when it presents) and hands the loop typed events:
//   key     a key code as DOS delivered it: a character code, or 0 followed by the
//           PC scan code for keys without one (Down arrow: 0, 80);
//   brk     Ctrl-C as DOS saw it: a break while the machine runs, the ordinary
//           code 3 while it is paused (the loop decides which);
//   closed  the user closed the display, which ends the run as Esc would;
//   stop    a stop signal came (code: which);
//   slower, faster  the speed limit one rung down or up (F11, F12, the mouse
//           wheel): keys DOS never delivered, so they reach the machine in no state.
//   lost    the display went away (its server ended): the run cannot go on.
//   back, restart  one step back, step 0 again (through the run's timeline);
//   goto    start typing a step to go to (digits, Backspace, Enter, Esc);
//   save    the moment written as a program file; picture, the screen as a PNG:
//           all keys DOS never delivered, like slower and faster.
//   paint   while paused, the block arg (paintrect) painted in colour code;
//   place   while paused, the machine moved to the pixel arg (x | y << 16);
//   heading, setstate  while paused, the machine's heading or state set to code:
//           the mouse's, which DOS never gave this program.
//   whole   the window's view back to the whole screen (the window's own).
// A host names its key presses as PC keys (doskeys.h), whose events eventsof gives,
// the same in every host. Nothing of a window system or terminal gets past a host. The hosts live in
// hosts/, one folder each; they depend on src/, never the other way round.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "../core/screen.h"
#include "speeds.h"

// What a host may show about the run (a title, a status line); status.h words it.
struct runstatus {
    const char* name = "";  // the program file's name, as given
    bool paused = false;
    uint64_t steps = 0;
    int64_t limit = nolimit;  // steps per second
    double rate = 0;          // steps per second measured while running, 0 not yet
    // The machine as it was presented: its pixel (folded into the screen), heading
    // (0 north, 1 east, 2 south, 3 west), state and the colour under it.
    int x = 0, y = 0, dir = 0, state = 0, colour = 0;
    uint64_t goal = UINT64_MAX;  // going to this step at full speed; UINT64_MAX: not
    bool entering = false;       // a step to go to is being typed: entry holds its digits
    char entry[24] = "";
    char note[160] = "";      // a word for the user: why the watched file did not load
    bool ended = false;       // the run is over (the page still shows it)
};

// What the user asked of the host on the command line.
struct hostoptions {
    enum drawing : uint8_t { detect, kitty, sixel, blocks };
    drawing graphics = detect;  // the terminal view's, where its guess is wrong
};

struct event {
    enum kind : uint8_t {
        key, brk, closed, stop, lost, slower, faster, back, restart, go, save, picture,
        paint, place, heading, setstate, whole
    };
    kind type = key;
    int code = 0;      // key: 0..255; stop: the signal number; paint: the colour
    uint64_t arg = 0;  // paint, place: where
    bool operator==(const event&) const = default;
};

// A block of the screen as a paint event carries it: columns x1..x2, rows y1..y2.
constexpr uint64_t paintrect(int x1, int y1, int x2, int y2)
{
    return uint64_t(uint16_t(x1)) | uint64_t(uint16_t(y1)) << 16 | uint64_t(uint16_t(x2)) << 32 |
           uint64_t(uint16_t(y2)) << 48;
}

class host {
public:
    virtual ~host() = default;
    // Into the graphics mode: the screen s (all colour 0) is shown.
    virtual void grafixmode(const screen& s) = 0;
    // Back to text: after this, what the program prints reaches the user's terminal.
    virtual void textmode() = 0;
    // The machine has moved on. Called between slices of steps, so it must cost
    // next to nothing when no frame is due; while st.paused it shows s at once.
    virtual void present(const screen& s, const runstatus& st) = 0;
    // Is an event waiting? Consumes nothing.
    virtual bool kbhit() = 0;
    // The next event, waiting for one if need be.
    virtual event nextevent() = 0;
    // Waits up to d for an event (the paced run's sleep); true if one waits then.
    virtual bool waitevent(std::chrono::microseconds d) = 0;
};

// What opening a host gives: the host, or why there is none. A host that is only
// unavailable (no display is named, none answers) leaves the next one to be tried;
// fatal means nothing should be (no thread could be started).
struct opened {
    std::unique_ptr<host> h;
    std::string why;
    bool fatal = false;
};
