// The terminal host: the screen drawn with chafa in the terminal the program was
// started from, keys decoded from its escape sequences (termkeys.h). nullptr unless
// standard input and output are both terminals.
#pragma once
#include <memory>

#include "../../src/run/host.h"

std::unique_ptr<host> openterminal();
