#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "../../src/run/veldrift.h"
#include "choosehost.h"
#include "rulearg.h"

int main(int argc, char** argv)
{
    programparts p;
    p.open = choosehost;
    p.tell = tellonscreen;
    p.fromrule = programofrule;
    int status;
    // A host that starts a thread where none can be had (the user's process limit
    // reached) may throw; that ends the program like any other failure, with why.
    try {
        status = veldrift(argc, argv, p);
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "veldrift: cannot go on: %s\n", e.what());
        status = 1;
    }
    // The exit handlers of a library whose locks a thread left behind holds would wait
    // for it for ever: everything is written, so the process ends without them.
    if (hostleftbehind()) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
