// The one place the host is chosen: a window when a display is reachable, then
// the terminal view when standard input and output are a terminal, then headless.
// Hosts left out of the build are passed over.
#pragma once
#include <memory>

#include "../../src/run/host.h"

std::unique_ptr<host> choosehost();
