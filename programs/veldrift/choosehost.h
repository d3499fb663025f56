// The one place the host is chosen: a window when a display is reachable, then
// the terminal view when standard input is a terminal and the controlling terminal
// can be drawn on (standard output may be a pipe), then headless. Hosts left out
// of the build are passed over. No host, only when opening one is fatal (no thread
// can be started): the reason says why.
#pragma once
#include <string>

#include "../../src/run/host.h"

opened choosehost(const hostoptions& o);

// True when a host left a thread behind in a library that may hold its locks for
// good (the window's, on a display that hung or broke).
bool hostleftbehind();

// For a user started from a desktop: the text in a message box too, when a display
// is reachable and standard output is no terminal. Nothing without the window host.
void tellonscreen(const std::string& text);
