#include "options.h"

#include <CLI/CLI.hpp>

#include <string_view>

#include "../cliopts.h"
#include "core/texts.h"

namespace {

// "--png=" with nothing after "=" would take the next argument as its value, and
// the program file named there would be overwritten.
void checkemptyvalues(int argc, char** argv)
{
    for (int i = 1; i < argc; i++) {
        std::string_view a = argv[i];
        if (a == "--")
            break;
        if (a.starts_with("--") && a.find('=') == a.size() - 1)
            throw CLI::ValidationError(std::string(a.substr(0, a.size() - 1)), "an empty value");
    }
}

// A file name: an empty one names nothing, and writing nothing is no success.
const CLI::Validator filename(
    [](std::string& v) { return v.empty() ? std::string("an empty name names no file") : std::string(); }, "");

// Messages quote arguments, which are escaped like every other word from outside.
std::string parsefailure(const CLI::App*, const CLI::Error& e)
{
    return escapeword(e.what()) + "\nRun with --help for more information.\n";
}

}  // namespace

int readoptions(int argc, char** argv, options& o, const std::function<refusal(const options&)>& check)
{
    CLI::App app{"Runs VELDRIFT program files without a display and writes what they made. "
                 "A name - is standard input as a program file and standard output as an output."};
    app.failure_message(parsefailure);
    app.set_version_flag("--version", std::string("veldrift-render ") + versiontext);
    app.add_option("programfile", o.files, "one or more program files")->required()->check(filename);
    app.add_option("--steps", o.steps, "steps to run after loading (default 0: the starting picture)")
        ->check(count(0));
    auto* png = app.add_option("--png", o.png, "write the final screen as an indexed PNG")->check(filename);
    auto* pngdir = app.add_option("--png-dir", o.pngdir, "write each program file's final screen as DIR/NAME.png")
                       ->check(filename);
    png->excludes(pngdir);
    app.add_option("--scale", o.scale, "enlarge the PNG and GIF pictures K times (1..16, default 1)")
        ->check(CLI::Range(1, 16));
    app.add_option("--raw", o.raw, "write the final screen as 64,000 raw bytes, row after row")->check(filename);
    auto* gif = app.add_option("--gif", o.gif, "write an animated GIF: the starting picture, a frame every K "
                                               "steps, the final screen")
                    ->check(filename);
    auto* every = app.add_option("--every", o.every, "steps between two GIF frames (needed by --gif and --gif-dir)")
                      ->check(count(1));
    auto* gifdir = app.add_option("--gif-dir", o.gifdir, "write each program file's animated GIF as DIR/NAME.gif "
                                                         "(needs --every)")
                       ->check(filename);
    gif->excludes(gifdir);
    gif->needs(every);
    gifdir->needs(every);
    app.add_option("--threads", o.threads, "run on N threads (default: one per core)")->check(count(1));
    app.add_flag("--state", o.state, "print x=, y=, dir=, state= and steps= on standard output");
    try {
        checkemptyvalues(argc, argv);
        app.parse(argc, argv);
        if (every->count() && !gif->count() && !gifdir->count())
            throw CLI::RequiresError("--every", "--gif or --gif-dir");
        if (refusal r = check(o); r.refused())
            throw CLI::ValidationError(r.option, r.why);
    } catch (const CLI::ParseError& e) {
        int rc = app.exit(e);
        return rc == 0 ? 0 : 2;
    }
    return -1;
}
