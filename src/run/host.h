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
//   lost    the display went away (its server ended): the run cannot go on.
// Nothing of a window system or terminal gets past a host. The hosts live in
// hosts/, one folder each; they depend on src/, never the other way round.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "../core/screen.h"

// What a host may show about the run (a title, a status line).
struct runstatus {
    const char* name = "";  // the program file's name, as given
    bool paused = false;
    uint64_t steps = 0;
};

struct event {
    enum kind : uint8_t { key, brk, closed, stop, lost };
    kind type = key;
    int code = 0;  // key: 0..255; stop: the signal number
    bool operator==(const event&) const = default;
};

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
};

// What opening a host gives: the host, or why there is none. A host that is only
// unavailable (no display is named, none answers) leaves the next one to be tried;
// fatal means nothing should be (no thread could be started).
struct opened {
    std::unique_ptr<host> h;
    std::string why;
    bool fatal = false;
};
