// veldrift: the program itself.
//
// veldrift(argc, argv, p) is the whole program: start-up values, the command line
// (usage text, exit 2; --help and --version, exit 0), the program file
// (missing-file message, exit 1), the graphics mode, the loader (its message, and
// where it stopped on standard error, exit 1), the run loop, text mode and the
// closing banner (exit 0). A stop signal ends it with 128 + the signal, in text
// mode, without a banner; the display lost ends it with a line on standard error
// and 3. p.open chooses the host; it is called only once the file is open, and
// when it gives no host the reason is printed on standard error and the status is
// 1. p.tell, if set, also shows the usage and the file's errors to a user who may
// not see standard output.
#pragma once
#include <memory>
#include <string>

#include "host.h"

struct programparts {
    opened (*open)(const hostoptions&) = nullptr;
    void (*tell)(const std::string& text) = nullptr;
};

int veldrift(int argc, char** argv, const programparts& p);
