// options: veldrift-rule's command line, read into a plain struct. The command-line
// library is compiled here alone, so the program's own code builds in seconds.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct options {
    std::string command;  // ant, turmite, describe, golly or import
    std::string text, file, out, picture, startarg;
    std::vector<int> colors;
    uint64_t steps = 0;

    // A random starting picture around the start, after --picture's.
    std::string souptext;  // "": none
};

// Reads the command line into o: -1 to go on, or the exit status when the process
// ends here, 0 after --help or --version, 2 a wrong command line (said on standard
// error).
int readoptions(int argc, char** argv, options& o);
