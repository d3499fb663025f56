// veldrift-render: the batch renderer. Loads a program file, runs it for a number of
// steps with no display, and writes what it saw: a PNG, the raw screen, the state.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <string>

#include "machine.h"
#include "pngfile.h"
#include "progfile.h"
#include "screen.h"
#include "texts.h"

namespace {

struct options {
    std::string programfile;
    uint64_t steps = 0;
    std::string png, raw;
    bool state = false;
};

bool writeraw(const std::string& path, const screen& s)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(s.pix, 1, sizeof s.pix, f) == sizeof s.pix;
    // fclose comes first so that the file is closed even after a short write; buffered bytes may
    // fail only there.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    options o;
    CLI::App app{"Runs a VELDRIFT program file without a display and writes what it made."};
    app.set_version_flag("--version", std::string("veldrift-render ") + versiontext);
    app.add_option("programfile", o.programfile, "the program file")->required();
    app.add_option("--steps", o.steps, "steps to run after loading (default 0: the starting picture)");
    app.add_option("--png", o.png, "write the final screen as an indexed PNG");
    app.add_option("--raw", o.raw, "write the final screen as 64,000 raw bytes, row after row");
    app.add_flag("--state", o.state, "print x=, y=, dir=, state= and steps= on standard output");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // exit prints the help, version or error text and gives 0 for the first two; real errors
        // become 2, apart from the 1 of later failures.
        int rc = app.exit(e);
        return rc == 0 ? 0 : 2;
    }

    auto m = std::make_unique<machine>();
    auto s = std::make_unique<screen>();
    // Must come before loadprogram: startup zeroes the whole machine and would wipe what was
    // loaded.
    startup(*m);
    clearscreen(*s);
    FILE* f = openprogram(o.programfile.c_str());
    if (!f) {
        std::fputs(formattext(missingfile, {o.programfile}).c_str(), stderr);
        return 1;
    }
    loadresult res = loadprogram(f, *m, *s);
    // Closed before the result is tested, so that the failure path does not leave it open.
    std::fclose(f);
    if (!res.ok()) {
        std::fputs(res.line1.c_str(), stderr);
        std::fputs(res.line2.c_str(), stderr);
        return 1;
    }
    // With the default of 0 steps this changes nothing, and the picture is written as loaded.
    runsteps(*m, *s, o.steps);

    // An empty path means the option was not given. The PNG goes first, so a failed raw write
    // leaves it in place.
    if (!o.png.empty()) {
        std::string err = writepng(o.png.c_str(), *s);
        if (!err.empty()) {
            std::fprintf(stderr, "veldrift-render: %s\n", err.c_str());
            return 1;
        }
    }
    if (!o.raw.empty() && !writeraw(o.raw, *s)) {
        std::fprintf(stderr, "veldrift-render: cannot write %s\n", o.raw.c_str());
        return 1;
    }
    // Reached only once the requested files are written; steps is the count asked for.
    if (o.state)
        std::printf("x=%d y=%d dir=%d state=%d steps=%llu\n", m->x, m->y, m->dir, m->state,
                    static_cast<unsigned long long>(o.steps));
    return 0;
}
