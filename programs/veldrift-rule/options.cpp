/*
 * Declares the five subcommands with CLI11, ties their options to the fields of the caller's
 * options struct, and parses argv into it. The rule text, --start and the number and range of
 * --colors get their real checks later, in makeprogram, once the rule itself has been read. The
 * name of the subcommand that was given ends up in o.command, which main uses to choose the work
 * to do.
 */
#include "options.h"

#include <CLI/CLI.hpp>

#include "../cliopts.h"
#include "core/texts.h"

int readoptions(int argc, char** argv, options& o)
{
    CLI::App app{"Writes VELDRIFT program files from rule strings and turmite notation, reads them back, and "
                 "exports worlds to Golly and imports its turmite patterns."};
    app.failure_message(parsefailure);  // before the subcommands, which take it over
    app.set_version_flag("--version", std::string("veldrift-rule ") + versiontext);
    app.require_subcommand(1);
    auto makers = {
        app.add_subcommand("ant", "a program file for an ant: L, R, N and U (or l, r, n, u), one letter a colour"),
        app.add_subcommand("turmite", "a program file for a turmite in relative or absolute notation"),
    };
    // Both subcommands write to the same fields of o. They cannot disturb each other, since
    // exactly one subcommand is accepted per run.
    for (CLI::App* sub : makers) {
        sub->add_option("rule", o.text, sub->get_name() == "ant" ? "the letters (either case), or LangtonsAnt_LETTERS"
                                                                  : "{{{write,turn,next},...},...}, or a "
                                                                    "Turmite_ or AbsoluteTurmite_ name")
            ->required();
        // The delimiter splits one argument into several numbers, so 0,4,7 fills o.colors with
        // three entries. An empty vector afterwards means the option was not given, and
        // makeprogram then takes the default colours.
        sub->add_option("--colors", o.colors, "the palette colours for the symbols 0, 1, 2, ... (0 first), one for each of the rule's colours")
            ->delimiter(',');
        sub->add_option("--start", o.startarg, "X,Y,HEADING where the machine starts (default 160,100,north)");
        sub->add_option("--picture", o.picture, "take the starting picture (pixel, block, line) from this file")->check(filename);
        sub->add_option("-o,--output", o.out, "write the program file here (default: standard output)")->check(filename);
        // A random starting picture.
        sub->add_option("--soup", o.souptext, "paint a random picture of the rule's colours around the start: "
                                              "SEED:DENSITY:WIDTHxHEIGHT, DENSITY the share not 0 (0 to 1)")
            ->check(soupcheck());
    }
    CLI::App* desc = app.add_subcommand("describe", "a program file's table as turmite notation and ant string");
    desc->add_option("programfile", o.file, "the program file")->required()->check(filename);
    CLI::App* gol = app.add_subcommand("golly", "the world after N steps as DIR/NAME.rule and DIR/NAME.rle, NAME from the table");
    gol->add_option("programfile", o.file, "the program file")->required()->check(filename);
    gol->add_option("--steps", o.steps, "steps to run first (default 0); 1000000, 1,000,000 and 1e6 are alike")
        ->transform(largecount(0));
    // Required here, unlike the other outputs: two files are written, so standard output cannot
    // stand in for the folder.
    gol->add_option("-o,--output", o.out, "the folder for NAME.rule and NAME.rle")->required()->check(filename);
    CLI::App* imp = app.add_subcommand("import", "a Golly turmite pattern (.rle or .mc) as a program file");
    imp->add_option("pattern", o.file, "the pattern; its rule by name, or NAME.rule beside it")->required()->check(filename);
    imp->add_option("-o,--output", o.out, "write the program file here (default: standard output)")->check(filename);
    int rc = parsewith(app, argc, argv, [] {});
    if (rc >= 0)
        return rc;
    // Reached only after a parse that goes on, so require_subcommand(1) guarantees that the list
    // of parsed subcommands has a front.
    o.command = app.get_subcommands().front()->get_name();
    return -1;
}
