// cliopts: what the programs' command lines check alike.
#pragma once
#include <CLI/CLI.hpp>

#include <charconv>
#include <cstdint>
#include <string>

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
