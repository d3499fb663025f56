// veldrift: the program itself.
//
// veldrift(argc, argv, open) is the whole program: start-up values, the command
// line (usage text, exit 2), the program file (missing-file message, exit 1), the
// graphics mode, the loader (its message, exit 1), the run loop, text mode and the
// closing banner (exit 0). A stop signal ends it with 128 + the signal, in text
// mode, without a banner; the display lost ends it with a line on standard error
// and 3. open chooses the host; it is called only once the file is open, and when
// it gives no host the reason is printed on standard error and the status is 1.
#pragma once
#include <memory>

#include "host.h"

int veldrift(int argc, char** argv, opened (*open)());
