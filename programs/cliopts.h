// cliopts: what the programs' command lines check alike.
#pragma once
#include <CLI/CLI.hpp>

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/texts.h"

// A count: decimal digits only, fitting 64 bits, at least least. A sign or an
// overlong number would otherwise wrap or saturate to a huge count.
inline CLI::Validator count(int least)
{
    return CLI::Validator(
        [least](std::string& v) -> std::string {
            uint64_t n = 0;
            auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            if (ec != std::errc() || end != v.data() + v.size() || n < uint64_t(least))
                return "expected a whole number of at least " + std::to_string(least) + ", got " + v;
            return "";
        },
        least > 0 ? "POSITIVE" : "NONNEGATIVE");
}

// "--output=" with nothing after "=" would take the next argument as its value, and
// the program file named there would be overwritten.
inline void checkemptyvalues(int argc, char** argv)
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
inline const CLI::Validator filename(
    [](std::string& v) { return v.empty() ? std::string("an empty name names no file") : std::string(); }, "");

// Messages quote arguments, which are escaped and cut like every other word from
// outside.
inline std::string parsefailure(const CLI::App*, const CLI::Error& e)
{
    return echoword(e.what(), 1000) + "\nRun with --help for more information.\n";
}

// The command line parsed with the checks above: -1 to go on, or the exit status
// (0 after --help or --version, 2 a wrong command line, said on standard error).
// more runs after parsing and may throw a CLI::ParseError of its own.
template <class More>
int parsewith(CLI::App& app, int argc, char** argv, More more)
{
    app.failure_message(parsefailure);
    try {
        checkemptyvalues(argc, argv);
        app.parse(argc, argv);
        more();
    } catch (const CLI::ParseError& e) {
        int rc = app.exit(e);
        return rc == 0 ? 0 : 2;
    }
    return -1;
}
