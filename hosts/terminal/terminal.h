// The terminal host: the screen drawn with chafa in the terminal the program was
// started from, keys decoded from its escape sequences (termkeys.h). nullptr unless
// standard input is a terminal and standard output or the controlling terminal
// can be drawn on; o.graphics names the way of drawing, or leaves it to chafa's guess.
#pragma once
#include <memory>

#include "../../src/run/host.h"

std::unique_ptr<host> openterminal(const hostoptions& o);
