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
//
// The program may also come from --rule (p.fromrule makes its text) or, for a
// PROGRAMFILE of "-" that names no file, from standard input, read to its end;
// the keys then come from the controlling terminal when there is one (and from the
// window's own keyboard in any case).
#pragma once
#include <memory>
#include <string>

#include "host.h"

struct programparts {
    opened (*open)(const hostoptions&) = nullptr;
    void (*tell)(const std::string& text) = nullptr;
    // --rule TEXT with its --colors and --start (either may be ""): the program file
    // text that runs it, or false and why not (one line or more, no "\n" at the end).
    // Null: this build takes no --rule.
    bool (*fromrule)(const std::string& rule, const std::string& colors, const std::string& start, std::string& text,
                     std::string& why) = nullptr;
};

int veldrift(int argc, char** argv, const programparts& p);
