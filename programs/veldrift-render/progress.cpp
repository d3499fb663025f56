/*
 * Builds the texts of a progress display: counts with commas, times in rough units, and a
 * 40-character bar that joins the two. Nothing is kept between calls and nothing is printed here;
 * the caller adds the "\r" and blanks out leftovers of a longer line.
 */
#include "progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

std::string grouped(stepcount n)
{
    // Built from the last digit backwards and reversed at the end: 1234567 is gathered as
    // "765,432,1". The do loop runs once for 0, giving "0".
    std::string s;
    int digits = 0;
    do {
        if (digits > 0 && digits % 3 == 0)
            s += ',';
        s += char('0' + int(n % 10));
        n /= 10;
        digits++;
    } while (n);
    return {s.rbegin(), s.rend()};
}

namespace {

// "1 day", "2 days"; the short units stay as they are.
std::string count(long long n, const char* name)
{
    std::string unit = name;
    // The size test spares " s", which would otherwise lose its only letter.
    if (n == 1 && unit.ends_with('s') && unit.size() > 2)
        unit.pop_back();
    return std::to_string(n) + unit;
}

}  // namespace

std::string duration(double seconds)
{
    const double s = std::max(0.0, std::round(seconds));
    struct unit {
        double seconds;
        const char* name;
    } units[] = {{86400 * 365.25, " years"}, {86400, " days"}, {3600, " h"}, {60, " min"}, {1, " s"}};
    if (s >= units[0].seconds) {  // in years, two units say nothing more
        const double most = 1e12;  // 2^64 steps at one a second take a twelfth of that
        const double years = s / units[0].seconds;
        // Checked before the casts below, so an infinite time ends here too.
        if (years >= most)
            return "more than " + grouped(stepcount(most)) + units[0].name;
        return grouped(stepcount(years)) + (stepcount(years) == 1 ? " year" : units[0].name);
    }
    for (size_t i = 1; i < std::size(units); i++) {
        if (s < units[i].seconds && i + 1 < std::size(units))
            continue;
        const auto big = static_cast<long long>(s / units[i].seconds);
        std::string text = count(big, units[i].name);
        if (i + 1 < std::size(units)) {
            // Cut, not rounded, and dropped when 0: 90061 s gives "1 day 1 h", 7205 s just "2 h".
            const auto small = static_cast<long long>((s - double(big) * units[i].seconds) / units[i + 1].seconds);
            if (small > 0) {
                // Appended, not " " + ...: g++ 12 warns wrongly (-Wrestrict) on that sum.
                text += ' ';
                text += count(small, units[i + 1].name);
            }
        }
        return text;
    }
    return "0 s";
}

std::string progressbar(stepcount done, stepcount total, double secondsleft)
{
    constexpr int width = 40;
    // An empty total counts as finished, and the cap at 1.0 keeps width - full from going negative
    // and becoming a huge size_t. 299 of 300 shows 39 marks and 99%.
    double f = total ? std::min(static_cast<double>(done) / static_cast<double>(total), 1.0) : 1.0;
    int full = static_cast<int>(f * width);
    char percent[16];
    std::snprintf(percent, sizeof percent, "] %3d%%  ", static_cast<int>(f * 100));
    std::string bar = "[";
    bar.append(size_t(full), '#').append(size_t(width - full), '-');
    bar += percent + grouped(done) + "/" + grouped(total) + " steps";
    if (secondsleft >= 0)
        bar += "  " + duration(secondsleft) + " left";
    return bar;
}
