// platform: the display and the keyboard, behind one narrow interface.
//
// The run loop sees only these verbs. A backend shows the 64,000-byte indexed
// screen through the default palette (turning colour values into RGB only when it
// presents) and hands keys over as DOS delivered them: a character code, or 0
// followed by the PC scan code for keys without one (Down arrow: 0, 80). Nothing of
// a window system or terminal gets past this file.
//
// One file per backend. openplatform is the one place a backend is chosen.
#pragma once
#include <cstdint>
#include <memory>

#include "../src/screen.h"

// What a backend may show about the run (a title, a status line).
struct runstatus {
    const char* name = "";  // the program file's name, as given
    bool paused = false;
    uint64_t steps = 0;
};

class platform {
public:
    virtual ~platform() = default;
    // Into the graphics mode: the screen s (all colour 0) is shown.
    virtual void grafixmode(const screen& s) = 0;
    // Back to text: after this, what the program prints reaches the user's terminal.
    virtual void textmode() = 0;
    // The machine has moved on. Called between slices of steps, so it must cost
    // next to nothing when no frame is due; while st.paused it shows s at once.
    virtual void present(const screen& s, const runstatus& st) = 0;
    // Is a key waiting? Consumes nothing.
    virtual bool kbhit() = 0;
    // The next key code, 0..255, waiting for one if need be. -1 when the run must
    // end: a stop signal came (stopsignal() says which), or, with stopsignal() 0,
    // the user closed the display, which ends the run as Esc would. A backend whose
    // display was closed also answers kbhit with true, so the loop comes to getch.
    virtual int getch() = 0;
};

// Chooses the backend for this process.
std::unique_ptr<platform> openplatform();
// An SDL2 window, when a display is reachable; nullptr when SDL's video cannot start.
std::unique_ptr<platform> openwindow();
// Keys as raw bytes on standard input, nothing shown.
std::unique_ptr<platform> openheadless();
// The screen drawn in the terminal; nullptr unless standard input and output
// are both terminals.
std::unique_ptr<platform> openterminal();

// SIGINT and SIGTERM: caught, remembered, and made visible to waiting backends.
void catchstops();
int stopsignal();  // the signal that asked the run to end, or 0
int stopfd();      // becomes readable once a stop signal came; -1 before catchstops

// Waits up to timeout ms (-1: until something comes) for bytes on standard input
// or a stop signal, and reads what came into buf: the count, 0 if none. Sets eof
// once standard input has ended; from then on it waits for a stop signal only.
int readinput(unsigned char* buf, int cap, int timeout, bool& eof);
