/*
 * Binds each command-line option to a field of the options struct, so that a field whose option is
 * left out keeps the default the struct gives it. Checks tied to one option refuse a bad word
 * during the parse, and transforms rewrite a number's text before it is converted. Rules that join
 * two options, here those about the plane, wait for a callback handed to parsewith, since they
 * need the whole line read. The text of filters, spaces and starts is only stored here;
 * readoutputs, for one, parses the filters later.
 */
#include "options.h"

#include <CLI/CLI.hpp>

#include "../cliopts.h"
#include "core/texts.h"

int readoptions(int argc, char** argv, options& o)
{
    CLI::App app{"Classifies turmites and ants by the thousand: each rule from the blank screen for up to N steps, "
                 "one JSON line a rule, in input order."};
    app.set_version_flag("--version", std::string("veldrift-sweep ") + versiontext);
    app.add_option("programfiles", o.files, "program files to run as they are (default: rules on standard input)")->check(filename);
    app.add_option("--space", o.space, "every rule of ant:N (2..N letters) or turmite:S,C (S states, C colours)");
    app.add_option("--turns", o.turns, "the turn letters of the space, from N, R, U, L (default LR)");
    app.add_option("--sample", o.sample, "draw K rules of the space at random")->check(count(1));
    app.add_option("--seed", o.seed, "the seed of the draw (default 0)")->check(count(0));
    // A transform, not a check, since the text itself must change: 1e7 has to become plain digits
    // before it can be stored in a uint64_t.
    app.add_option("--steps", o.steps, "the most steps a rule runs (default 10,000,000; 1e7 and 10,000,000 are alike)")
        ->transform(largecount(0));
    app.add_option("--picture", o.picture, "start on this program file's picture")->check(filename);
    app.add_option("--start", o.startarg, "X,Y,HEADING where the machine starts (default 160,100,north)");
    app.add_flag("--canonical", o.canonical, "run one of rules that behave alike (the default)");
    // Sets a field of its own and leaves o.canonical true, so o.canonical alone does not tell
    // whether this flag was given.
    app.add_flag("--no-canonical", o.nocanonical, "run every rule itself");
    app.add_option("--threads", o.threads, "threads to run on (default: one per core)")->check(count(1));
    app.add_option("-o,--output", o.out, "write the lines here (default: standard output)")->check(filename);
    // Without --output this file is also where the new lines go; with it, openlines appends to the
    // --output file instead.
    app.add_option("--resume", o.resume, "skip the rules already in FILE and append to it")->check(filename);
    app.add_option("--shard", o.shard, "run the I-th of N shares of the rules, I from 0");
    // Takes every word up to the next option, so a program file named straight after it counts as
    // one more file to merge.
    app.add_option("--merge", o.merge, "join the lines of these files in rule order")->expected(1, -1)->check(filename);
    app.add_option("--sheet", o.sheet, "draw the final screens into this PNG, labelled")->check(filename);
    app.add_option("--sheet-of", o.sheetof, "only the rules matching FILTER on the sheet");
    app.add_option("--sheet-max", o.sheetmax, "the most screens on the sheet (default 64)")->check(count(1));
    app.add_option("--raw", o.rawdir, "write each rule's final screen as DIR/rule-N.raw (64,000 bytes)")->check(filename);
    // Exactly one pair: without allow_extra_args(false) the vector would also swallow program
    // files named after DIR. The filename check sees both words, FILTER too.
    app.add_option("--keep", o.keep, "FILTER DIR: program files of the rules matching FILTER")->expected(2)->allow_extra_args(false)->check(filename);
    // Filters, summaries and the report.
    const CLI::Validator filled([](std::string& v) { return v.empty() ? std::string("an empty filter; 'all' takes every rule") : std::string(); }, "");
    // readoutputs takes an empty o.where as no filter given, so an empty word is refused here
    // rather than letting every rule through.
    app.add_option("--where", o.where, "only rules matching FILTER in every output (see FILTERS in the manual)")->check(filled);
    app.add_option("--sheet-at", o.sheetat, "the moment a tile shows: end (default), wrap or highway")
        ->check(CLI::IsMember({"end", "wrap", "highway"}));
    app.add_option("--summary", o.summary, "write a summary of the lines to FILE (-: standard output), as text")->check(filename);
    app.add_option("--summary-json", o.summaryjson, "write the summary to FILE (-: standard output), as JSON")->check(filename);
    app.add_option("--read", o.read, "run nothing: take the lines of these files of earlier sweeps")->expected(1, -1)->check(filename);
    app.add_option("--show", o.show, "N FILE: line N's rule as a program file, on standard output")->expected(2)->allow_extra_args(false);
    app.add_option("--report", o.report, "write an HTML page of the results, with thumbnails, into DIR")->check(filename);
    app.add_option("--report-page", o.reportpage, "the browser page the report's links open (default: the one built beside the programs)");
    // Each rule on random starting pictures.
    auto* soup = app.add_option("--soup", o.souptext, "run each rule on a random picture of its colours around the "
                                                      "start: SEED:DENSITY:WIDTHxHEIGHT, DENSITY the share not 0")
                     ->check(soupcheck());
    // Seeds count up from --soup's own, hence needs(soup): with SEED 5 and K 3, runsoups paints
    // seeds 5, 6 and 7.
    app.add_option("--soups", o.soups, "run each rule on K soups, seeds SEED to SEED + K - 1, and tally them "
                                       "(default 1)")
        ->transform(largecount(1))
        ->needs(soup);
    // The unbounded plane.
    std::string worldname = "torus";
    app.add_option("--world", worldname, "where each rule runs: torus (the screen, wrapping; the default) or plane "
                                         "(unbounded, the screen placed at 0,0; rules run as themselves)")
        ->check(CLI::IsMember({"torus", "plane"}));
    auto* memory = app.add_option("--memory", o.memory, "with --world plane: the MiB each thread's plane may take "
                                                        "(default 256)")
                       ->check(count(1));
    return parsewith(app, argc, argv, [&] {
        o.plane = worldname == "plane";
        // count() tells a typed --memory 256 from the default 256, which the value could not.
        if (memory->count() && !o.plane)
            throw CLI::RequiresError("--memory", "--world plane");
        // runjobs leaves its plane branch before the step that stores j.last, the screen --raw
        // writes.
        if (o.plane && !o.rawdir.empty())
            throw CLI::ValidationError("--raw", "writes the 320 x 200 screen; not with --world plane");
        if (o.plane && !o.sheet.empty())
            throw CLI::ValidationError("--sheet", "draws the 320 x 200 screens; not with --world plane");
        if (o.plane && !o.report.empty())
            throw CLI::ValidationError("--report", "shows the 320 x 200 screens; not with --world plane");
        // runjobs tests set.soup before set.plane, so with both set the rules would run on the
        // torus.
        if (o.plane && !o.souptext.empty())
            throw CLI::ValidationError("--soup", "paints the screen's torus; not with --world plane");
    });
}
