// options: veldrift-sweep's command line, read into a plain struct. The command-line
// library is compiled here alone, so the sweep's own code builds in seconds.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct options {
    std::string space, turns = "LR", picture, startarg, out, resume, shard, sheet, rawdir;
    std::vector<std::string> keep, sheetof, files, merge;
    uint64_t steps = 10000000, sample = 0, seed = 0, sheetmax = 64;
    bool canonical = true, nocanonical = false;
    unsigned threads = 0;
    // What the outputs take and how the results are looked at.
    std::string where, sheetat = "end", summary, summaryjson, report, reportpage;
    std::vector<std::string> read, show;

    // Each rule on random starting pictures: --soup's, with seeds SEED, SEED + 1, ...
    std::string souptext;  // "": none
    uint64_t soups = 1;

    // The unbounded plane in place of the screen's torus (plane.cpp).
    bool plane = false;     // --world plane
    uint64_t memory = 256;  // --memory: MiB each thread's plane may take
};

// Reads the command line into o: -1 to go on, or the exit status when the process
// ends here, 0 after --help or --version, 2 a wrong command line (said on standard
// error).
int readoptions(int argc, char** argv, options& o);
