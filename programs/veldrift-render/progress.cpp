#include "progress.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string decimal(stepcount n)
{
    std::string s;
    do {
        s += char('0' + int(n % 10));
        n /= 10;
    } while (n);
    return {s.rbegin(), s.rend()};
}

}  // namespace

std::string progressbar(stepcount done, stepcount total)
{
    constexpr int width = 40;
    double f = total ? std::min(static_cast<double>(done) / static_cast<double>(total), 1.0) : 1.0;
    int full = static_cast<int>(f * width);
    char percent[16];
    std::snprintf(percent, sizeof percent, "] %3d%%  ", static_cast<int>(f * 100));
    std::string bar = "[";
    bar.append(size_t(full), '#').append(size_t(width - full), '-');
    return bar + percent + decimal(done) + "/" + decimal(total) + " steps";
}
