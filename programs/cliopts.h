// cliopts: what the programs' command lines check alike.
#pragma once
#include <CLI/CLI.hpp>

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/soup.h"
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

// A large count as people write one: plain digits, digits in groups of three
// parted by commas ("1,000,000"), or a number with a power of ten ("1e6",
// "2.5e9") that comes out whole. What could be read two ways is refused: "1,5"
// and "1.000" are a decimal comma or point in half the world, and "1.5e0" is no
// whole number. Gives false when s is none of these or does not fit 64 bits.
inline bool readlargecount(std::string_view s, uint64_t& n)
{
    using wide = unsigned __int128;
    const wide most = ~uint64_t(0);
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    wide v = 0;
    size_t i = 0;
    auto take = [&](size_t upto, size_t& got) {  // digits into v, at most upto of them
        for (got = 0; i < s.size() && digit(s[i]) && got < upto; i++, got++)
            if ((v = v * 10 + wide(s[i] - '0')) > most * 10)  // far too large; stays so
                v = most * 10 + 1;
    };
    size_t got;
    take(s.size(), got);
    if (got == 0)
        return false;
    if (i < s.size() && s[i] == ',') {
        if (got > 3)
            return false;
        while (i < s.size() && s[i] == ',') {
            i++;
            take(3, got);
            if (got != 3 || (i < s.size() && digit(s[i])))
                return false;
        }
    } else if (i < s.size() && (s[i] == '.' || s[i] == 'e' || s[i] == 'E')) {
        size_t fraction = 0;
        if (s[i] == '.') {
            i++;
            take(s.size(), fraction);
        }
        if (i == s.size() || (s[i] != 'e' && s[i] != 'E'))
            return false;  // "1.000": a point with no power of ten
        i++;
        if (i < s.size() && s[i] == '+')
            i++;
        size_t e = 0, edigits = 0;
        for (; i < s.size() && digit(s[i]) && e < 1000; i++, edigits++)
            e = e * 10 + size_t(s[i] - '0');
        if (edigits == 0 || i != s.size())
            return false;
        for (; fraction > e; fraction--, v /= 10)
            if (v % 10 != 0)
                return false;  // not whole
        for (e -= fraction; e > 0 && v != 0; e--)
            if ((v *= 10) > most)
                return false;
    }
    if (i != s.size() || v > most)
        return false;
    n = uint64_t(v);
    return true;
}

// A count checked as readlargecount reads it, at least least; the value is left in
// plain digits for the option to take.
inline CLI::Validator largecount(uint64_t least)
{
    return CLI::Validator(
        [least](std::string& v) -> std::string {
            uint64_t n = 0;
            if (!readlargecount(v, n) || n < least)
                return "expected a whole number of at least " + std::to_string(least) +
                       " (such as 1000000, 1,000,000 or 1e6), got " + v;
            v = std::to_string(n);
            return "";
        },
        least > 0 ? "POSITIVE" : "NONNEGATIVE");
}

// A soup's SEED:DENSITY:WIDTHxHEIGHT, read into recipe when one is given.
inline CLI::Validator soupcheck(souprecipe* recipe = nullptr)
{
    return CLI::Validator(
        [recipe](std::string& v) {
            souprecipe got;
            std::string why = readsoup(v, got);
            if (!why.empty())
                return why + ", got " + v;
            if (recipe)
                *recipe = got;
            return std::string();
        },
        "SEED:DENSITY:WxH");
}
