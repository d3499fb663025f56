#include "status.h"

#include <cstdio>

#include "../core/machine.h"
#include "../core/texts.h"

bool showmachine(const runstatus& st)
{
    return !st.ended && (st.paused || (st.limit != nolimit && st.limit < watchablelimit));
}

std::string grouped(uint64_t n)
{
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); i++) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

namespace {

std::string ratetext(double rate)
{
    char buf[32];
    if (rate >= 10e6)
        std::snprintf(buf, sizeof buf, "%.0f M", rate / 1e6);
    else if (rate >= 1e6)
        std::snprintf(buf, sizeof buf, "%.1f M", rate / 1e6);
    else
        return grouped(static_cast<uint64_t>(rate + 0.5)) + " steps/s";
    return std::string(buf) + " steps/s";
}

}  // namespace

std::string statustail(const runstatus& st)
{
    std::string t = " - VELDRIFT - ";
    t += st.ended ? "ended" : st.paused ? "paused" : "running";
    t += " - " + grouped(st.steps) + (st.steps == 1 ? " step" : " steps");
    if (st.limit != nolimit)
        t += " - limit " + grouped(static_cast<uint64_t>(st.limit)) + " steps/s";
    else if (!st.paused && !st.ended && st.rate > 0)
        t += " - " + ratetext(st.rate);
    if (showmachine(st)) {
        char buf[96];
        std::snprintf(buf, sizeof buf, " - x %d y %d %s state %d colour %d", st.x, st.y,
                      headingnames[st.dir & 3], st.state, st.colour);
        t += buf;
    }
    if (st.goal != UINT64_MAX)
        t += " - going to step " + grouped(st.goal);
    if (st.entering)
        t += std::string(" - go to step: ") + st.entry + "_";
    if (st.note[0])
        t += std::string(" - ") + escapeword(st.note);
    return t;
}

std::string statustext(const runstatus& st)
{
    return escapeword(st.name) + statustail(st);
}
