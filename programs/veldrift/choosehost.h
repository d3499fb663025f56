// The one place the host is chosen: a window when a display is reachable, then
// the terminal view when standard input is a terminal and the controlling terminal
// can be drawn on (standard output may be a pipe), then headless. Hosts left out
// of the build are passed over.
#pragma once
#include <memory>
#include <string>

#include "../../src/run/host.h"

std::unique_ptr<host> choosehost(const hostoptions& o);

// For a user started from a desktop: the text in a message box too, when a display
// is reachable and standard output is no terminal. Nothing without the window host.
void tellonscreen(const std::string& text);
