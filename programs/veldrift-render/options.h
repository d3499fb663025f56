// options: veldrift-render's command line, read into a plain struct. The command-line
// library is compiled here alone, so the renderer's own code builds in seconds.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/soup.h"

struct options {
    std::vector<std::string> files;
    uint64_t steps = 0;
    std::string png, raw, gif, pngdir, gifdir;
    uint64_t every = 0;
    uint64_t threads = 0;  // 0: one per core
    int scale = 1;
    bool state = false;

    // GIF pacing, and the checks a long run is made to pass first.
    uint64_t maxframes = 0;  // 0: not given; then a GIF holds at most defaultmaxframes
    int delay = 4;           // hundredths of a second a GIF frame stays

    // The per-step trace.
    std::string trace;  // "": none
    uint64_t traceevery = 1;
    std::string traceformat = "text";  // or "binary"

    // A random starting picture around the start, over what the program file paints.
    std::string souptext;  // as given
    bool soup = false;
    souprecipe soupof;
    // --save-program: the final moment as a program file that carries the run on.
    std::string saveprogram;
    // The unbounded plane in place of the screen's torus (planerender.cpp).
    bool plane = false;              // --world plane
    std::string view;                // --view X,Y,W,H as given; "" for the touched box
    int64_t viewx = 0, viewy = 0;    // --view read
    uint64_t vieww = 0, viewh = 0;
    uint64_t pnglimit = 4096;        // --png-limit: the widest and tallest PNG of the plane, in cells
    uint64_t memory = 1024;          // --memory: MiB the plane may take
};

// The most frames a GIF may have without --max-frames: more are a mistake more often
// than not (--every 1 on a long run), and make a file no viewer plays.
inline constexpr uint64_t defaultmaxframes = 10000;

// Options that make no sense together: the option (or options) and why; no option,
// no refusal.
struct refusal {
    std::string option, why;
    bool refused() const { return !option.empty(); }
};

// Reads the command line into o and, once it is read, asks check whether the
// options make sense together; a refusal is told as a wrong command line is. Returns
// -1 to go on, or the exit status when the process ends here: 0 after --help or
// --version, 2 a wrong command line (said on standard error).
int readoptions(int argc, char** argv, options& o, const std::function<refusal(const options&)>& check);
