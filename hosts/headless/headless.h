// The headless host: nothing is shown, and each byte on standard input is one key
// code (27 Esc, 112 "p", 0 then 80 the Down arrow; 3 is a key like any other).
// When standard input ends no key will ever come again: kbhit stays false until a
// stop signal, and nextevent waits for one. A terminal on standard input is read
// without line editing or echo from grafixmode to textmode.
#pragma once
#include <memory>

#include "../../src/run/host.h"

std::unique_ptr<host> openheadless();
