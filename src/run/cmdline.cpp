// A few options, parsed by hand: the library the renderer uses is optional in the
// build, and the one-argument run must keep its own usage text and statuses
// whether or not it is there.
#include "cmdline.h"

#include <string_view>

#include "../core/texts.h"

namespace {

std::string quoted(std::string_view w)
{
    std::string q = "'";  // built up, not "'" + ...: GCC 12 warns falsely about that
    q += escapeword(w);
    q += '\'';
    return q;
}

// Sets c.error, unless it is already set, and says the line is wrong.
void wrong(cmdline& c, const std::string& why)
{
    // The first complaint in line order is the one reported: "--speed 0 --bogus" tells of the
    // speed.
    if (c.error.empty())
        c.error = "veldrift: " + why;
}

// An unknown name falls through here without a complaint, so each name that takesvalue accepts
// needs a branch. When an option is repeated the later value replaces the earlier one, but an
// error already set stays.
void option(cmdline& c, std::string_view name, std::string_view value)
{
    if (name == "--speed") {
        // 0 is refused because nolimit is 0 and would lift the limit instead. The ceiling of 2^40
        // keeps the cast to int64_t exact.
        uint64_t n = 0;
        if (value == "max")
            c.limit = nolimit;
        else if (readcount(value, n) && n > 0 && n <= uint64_t(1) << 40)
            c.limit = static_cast<int64_t>(n);
        else
            wrong(c, "--speed takes steps per second (1 or more) or max, not " + quoted(value));
    } else if (name == "--pause-at") {
        uint64_t n = 0;
        if (readcount(value, n))
            c.pauseat = n;
        else
            wrong(c, std::string("--pause-at takes ") + counttext + ", not " + quoted(value));
    } else if (name == "--graphics") {
        if (value == "kitty")
            c.hostopts.graphics = hostoptions::kitty;
        else if (value == "sixel")
            c.hostopts.graphics = hostoptions::sixel;
        else if (value == "blocks")
            c.hostopts.graphics = hostoptions::blocks;
        else
            wrong(c, "--graphics takes kitty, sixel or blocks, not " + quoted(value));
    } else if (name == "--rule") {
        c.rule = value;
        // A flag of its own, since the text may be empty: --rule "" still counts as a rule given.
        c.hasrule = true;
    } else if (name == "--colors") {
        c.colors = value;
    } else if (name == "--start") {
        c.startat = value;
    }
}

// A name listed here makes the parser take the next argument as its value, so it must match the
// branches of option.
bool takesvalue(std::string_view name)
{
    return name == "--speed" || name == "--pause-at" || name == "--graphics" || name == "--rule" ||
           name == "--colors" || name == "--start";
}

bool isflag(std::string_view name)
{
    return name == "--paused" || name == "--watch" || name == "--help" || name == "--version";
}

}  // namespace

cmdline parsecmdline(int argc, char** argv)
{
    cmdline c;
    // One argument names the program file, whatever it looks like, as it always
    // has; only --help and --version are read as options there.
    if (argc == 2 && std::string_view(argv[1]) != "--help" && std::string_view(argv[1]) != "--version") {
        // Points into argv, which must outlive the result.
        c.file = argv[1];
        c.what = cmdline::run;
        return c;
    }
    int files = 0;
    bool options = true;
    bool help = false, version = false;
    for (int i = 1; i < argc; i++) {
        std::string_view a = argv[i];
        if (options && a == "--") {
            options = false;
            continue;
        }
        // A lone "-" and an empty argument are too short to be options and count as files; after
        // "--" everything does.
        if (!options || a.size() < 2 || a[0] != '-') {
            // The first name is kept but all are counted, since a count of two must leave the
            // action at usage.
            if (files++ == 0)
                c.file = argv[i];
            continue;
        }
        std::string_view name = a, value;
        bool given = false;
        // Splits at the first "=", so --rule=a=b has the value "a=b". With a single dash, -x=1
        // stays whole and is reported as unknown.
        if (size_t eq = a.find('='); eq != std::string_view::npos && a.substr(0, 2) == "--") {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
            given = true;
        }
        if (takesvalue(name)) {
            if (!given) {
                if (i + 1 >= argc) {
                    wrong(c, std::string(name) + " needs a value");
                    continue;
                }
                // The next argument is the value whatever it looks like: in "--speed --paused" the
                // speed is "--paused", which option refuses. Advancing i keeps the loop from
                // reading it again.
                value = argv[++i];
            }
            option(c, name, value);
        } else if (isflag(name) && !given) {
            // A flag written with a value, as in --paused=1, does not get here and is an unknown
            // option.
            help |= name == "--help";
            version |= name == "--version";
            c.paused |= name == "--paused";
            c.watch |= name == "--watch";
        } else {
            wrong(c, "unknown option " + quoted(a));
        }
    }
    // These checks wait until the whole line is read, so the order of the options does not matter.
    if (c.hasrule && files > 0)
        wrong(c, "--rule is the program: no PROGRAMFILE goes with it");
    if (!c.hasrule && !c.colors.empty())
        wrong(c, "--colors goes with --rule");
    if (!c.hasrule && !c.startat.empty())
        wrong(c, "--start goes with --rule");
    if (c.hasrule && c.watch)
        wrong(c, "--watch watches a PROGRAMFILE, not --rule");
    // Help, then version, win even over an error. A run needs no error and either one file or a
    // rule without a file; otherwise the initial usage stands, with an empty error when there were
    // no arguments.
    if (help)
        c.what = cmdline::help;
    else if (version)
        c.what = cmdline::version;
    else if (c.error.empty() && (files == 1 || (c.hasrule && files == 0)))
        c.what = cmdline::run;
    return c;
}
