// The one place the host is chosen: a window when a display is reachable, then
// the terminal view when standard input and output are a terminal, then headless.
// Hosts left out of the build are passed over. No host, only when opening one is
// fatal (no thread can be started): the reason says why.
#pragma once
#include "../../src/run/host.h"

opened choosehost();

// True when a host left a thread behind in a library that may hold its locks for
// good (the window's, on a display that hung or broke).
bool hostleftbehind();
