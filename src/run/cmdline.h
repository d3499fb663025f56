// cmdline: veldrift's command line, veldrift [OPTION...] PROGRAMFILE.
//
// With one argument it is the run as it always was: the argument names the
// program file even when it starts with "-" (only --help and --version are not). The options
// (before the file, after it, as --name VALUE or --name=VALUE; "--" ends them):
//   --speed N|max   start with a limit of N steps per second (max: none, the default)
//   --paused        start paused, as if "p" had been typed while the file loaded
//   --pause-at N    pause by itself when the step count reaches N
//   --watch         load the file afresh when it is saved, and start again
//   --graphics kitty|sixel|blocks   the terminal view's way of drawing
//   --rule TEXT     the program is the rule TEXT (an ant's letters, a turmite's
//                   notation, a rule name), with --colors C0,C1,... and --start
//                   X,Y,HEADING as the rule tool takes them; no PROGRAMFILE then.
//                   The caller turns it into a program (programparts::fromrule)
//   --help, --version
// A PROGRAMFILE of "-" is standard input, unless a file of that name can be read.
#pragma once
#include <cstdint>
#include <string>

#include "host.h"
#include "runloop.h"

struct cmdline {
    enum action { run, usage, help, version };
    action what = usage;     // usage: no program file, or more than one, or error
    std::string error;       // with usage: the one line that says what is wrong
    const char* file = nullptr;
    int64_t limit = nolimit;
    bool paused = false;
    uint64_t pauseat = never;
    bool watch = false;
    hostoptions hostopts;
    // --rule and what goes with it; rule empty: none given.
    std::string rule, colors, startat;
    bool hasrule = false;
};

cmdline parsecmdline(int argc, char** argv);
