/*
 * Declares the command line with CLI11, binding options straight to the fields of the caller's
 * options object, and then applies the rules that span several options. Checks on single values
 * and simple pairings run while CLI11 parses. The lambda given to parsewith runs afterwards: it
 * derives the soup and plane flags, refuses combinations that do not fit the chosen world, splits
 * the view text into numbers and hands the result to the caller's own check. A failure at either
 * stage is thrown as a CLI11 error, which parsewith turns into an exit status.
 */
#include "options.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <utility>

#include "../cliopts.h"
#include "core/texts.h"

// --view X,Y,W,H into o's view fields.
bool readview(options& o)
{
    const std::string& v = o.view;
    int64_t xy[2];
    // Width and height are parsed as unsigned, so from_chars itself refuses a minus sign there,
    // while X and Y may be negative: "-8,4,320,200" gives xy -8 and 4, wh 320 and 200, but
    // "0,0,-1,5" fails.
    uint64_t wh[2];
    const char* at = v.data();
    const char* end = v.data() + v.size();
    for (int i = 0; i < 4; i++) {
        auto [next, ec] = i < 2 ? std::from_chars(at, end, xy[i]) : std::from_chars(at, end, wh[i - 2]);
        // The first three numbers must each stop at a comma and the fourth at the end of the text,
        // so "1,2,3", "1,2,3,4," and "1, 2,3,4" are all refused.
        if (ec != std::errc() || (i < 3 && (next == end || *next != ',')) || (i == 3 && next != end))
            return false;
        at = next + 1;
    }
    if (wh[0] == 0 || wh[1] == 0)
        return false;
    // Stored after every check has passed, so a refused text leaves the four number fields as they
    // were.
    o.viewx = xy[0], o.viewy = xy[1], o.vieww = wh[0], o.viewh = wh[1];
    return true;
}

int readoptions(int argc, char** argv, options& o, const std::function<refusal(const options&)>& check)
{
    CLI::App app{"Runs VELDRIFT program files without a display and writes what they made. "
                 "A name - is standard input as a program file and standard output as an output."};
    app.set_version_flag("--version", std::string("veldrift-render ") + versiontext);
    app.add_option("programfile", o.files, "one or more program files")->required()->check(filename);
    // largecount rewrites the text ("1e6" becomes "1000000") before CLI11 converts it to a number.
    // That takes transform: check would run it on a copy and leave "1e6" for the conversion.
    app.add_option("--steps", o.steps, "steps to run after loading (default 0: the starting picture); "
                                       "1000000, 1,000,000 and 1e6 are alike")
        ->transform(largecount(0));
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
                      ->transform(largecount(1));
    auto* gifdir = app.add_option("--gif-dir", o.gifdir, "write each program file's animated GIF as DIR/NAME.gif "
                                                         "(needs --every)")
                       ->check(filename);
    gif->excludes(gifdir);
    // An interval is required by either GIF option. The reverse, that --every wants one of the
    // two, cannot be said with needs, which demands all it names, so the lambda below tests it.
    gif->needs(every);
    gifdir->needs(every);
    app.add_option("--threads", o.threads, "run on N threads (default: one per core)")->check(count(1));
    app.add_flag("--state", o.state, "print x=, y=, dir=, state= and steps= on standard output "
                                    "(with --world plane also colors= and any highway= or cycle=)");
    // GIF pacing and limits.
    auto* maxframes = app.add_option("--max-frames", o.maxframes, "let a GIF have up to N frames (default 10,000)")
                          ->transform(largecount(1));
    auto* delay = app.add_option("--delay", o.delay, "hundredths of a second each GIF frame stays (default 4)")
                      ->check(CLI::Range(0, 65535));
    // The per-step trace.
    auto* trace = app.add_option("--trace", o.trace, "write a row a step (or every --trace-every steps) to FILE: "
                                                     "position, heading, state, colour read, colour counts")
                      ->check(filename);
    auto* traceevery = app.add_option("--trace-every", o.traceevery, "a trace row every K steps (default 1)")
                           ->transform(largecount(1));
    auto* traceformat = app.add_option("--trace-format", o.traceformat, "text (the default) or binary")
                            ->check(CLI::IsMember({"text", "binary"}));
    // A random starting picture.
    auto* soup = app.add_option("--soup", o.souptext,
                                "a random picture of the rule's colours over the program file's, around the start: "
                                "SEED:DENSITY:WIDTHxHEIGHT, DENSITY the share not 0 (0 to 1)")
                     ->check(soupcheck(&o.soupof));
    traceevery->needs(trace);
    traceformat->needs(trace);
    app.add_option("--save-program", o.saveprogram,
                   "write the final moment (screen, position, heading, state, table) as a program file "
                   "that carries the run on")
        ->check(filename);
    // The unbounded plane.
    std::string worldname = "torus";
    app.add_option("--world", worldname, "where the machine runs: torus (the screen, wrapping; the default) or "
                                         "plane (unbounded, the screen placed at 0,0)")
        ->check(CLI::IsMember({"torus", "plane"}));
    auto* view = app.add_option("--view", o.view, "with --world plane: the PNG shows the cells X..X+W-1, "
                                                  "Y..Y+H-1 (default: the box of the cells touched)");
    auto* limit = app.add_option("--png-limit", o.pnglimit, "with --world plane: the PNG is at most N cells wide "
                                                            "and high, cut around the machine (default 4096)")
                      ->check(count(1));
    auto* memory = app.add_option("--memory", o.memory, "with --world plane: the MiB the plane may take "
                                                        "(default 1024)")
                       ->check(count(1));
    return parsewith(app, argc, argv, [&] {
        o.soup = soup->count() > 0;
        // Tests whether the option was given, not its value, so --delay 4 without a GIF is refused
        // even though 4 is the default.
        for (auto* opt : {every, maxframes, delay})
            if (opt->count() && !gif->count() && !gifdir->count())
                throw CLI::RequiresError(opt->get_name(), "--gif or --gif-dir");
        o.plane = worldname == "plane";
        for (auto* opt : {view, limit, memory})
            if (opt->count() && !o.plane)
                throw CLI::RequiresError(opt->get_name(), "--world plane");
        if (o.plane) {
            // An empty string stands for an option not given, which holds because the filename
            // check refuses empty names.
            for (auto [opt, what] : {std::pair{"--raw", &o.raw}, {"--gif", &o.gif}, {"--gif-dir", &o.gifdir},
                                     {"--save-program", &o.saveprogram}})
                if (!what->empty())
                    throw CLI::ValidationError(opt, "writes the 320 x 200 screen; with --world plane use --png");
            if (!o.trace.empty())
                throw CLI::ValidationError("--trace", "follows a run on the screen; not with --world plane");
        }
        // Comes after the --world test, so --view on the torus is answered with the missing option
        // and not with a complaint about its numbers.
        if (view->count() && !readview(o))
            throw CLI::ValidationError("--view", "expected X,Y,W,H: whole numbers, W and H at least 1, got " +
                                                     o.view);
        // Last, because the caller's check receives the whole of o and may look at the soup, plane
        // and view fields set just above.
        if (refusal r = check(o); r.refused())
            throw CLI::ValidationError(r.option, r.why);
    });
}
