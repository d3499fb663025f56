/*
 * Words a runstatus as one line of text for a title or status line. tailof builds what follows the
 * name, in a fixed order, and parts says which pieces may be left out. titletext puts the base
 * name in front and statustext the whole name, while statusfit tries ever shorter tails until name
 * and tail fit the width. Names and notes go through escapeword first.
 */
#include "status.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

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
        // A comma goes in wherever a multiple of three digits is left: 12345 has three left at i =
        // 2, giving 12,345.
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

// The tail with or without its less useful parts.
struct parts {
    bool brand = true, speed = true, heading = true;
};

std::string tailof(const runstatus& st, parts p)
{
    std::string t = p.brand ? " - VELDRIFT - " : " - ";
    t += st.ended ? "ended" : st.paused ? "paused" : "running";
    t += " - " + grouped(st.steps) + (st.steps == 1 ? " step" : " steps");
    // A set limit is shown in place of the measured rate, which appears only while running and
    // once it is above 0.
    if (p.speed && st.limit != nolimit)
        t += " - limit " + grouped(static_cast<uint64_t>(st.limit)) + " steps/s";
    else if (p.speed && !st.paused && !st.ended && st.rate > 0)
        t += " - " + ratetext(st.rate);
    if (showmachine(st)) {
        char buf[96];
        // The mask keeps the index within 0..3.
        std::snprintf(buf, sizeof buf, " - x %d y %d%s%s state %d colour %d", st.x, st.y, p.heading ? " " : "",
                      p.heading ? headingnames[st.dir & 3] : "", st.state, st.colour);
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

std::string basename(const char* name)
{
    std::string_view n = name;
    // A name that ends in a slash is kept whole, as nothing would be left after it.
    if (size_t slash = n.rfind('/'); slash != std::string_view::npos && slash + 1 < n.size())
        n = n.substr(slash + 1);
    return escapeword(n);
}

}  // namespace

std::string statustail(const runstatus& st)
{
    return tailof(st, {});
}

std::string titletext(const runstatus& st)
{
    return basename(st.name) + statustail(st);
}

std::string statusfit(const runstatus& st, int width)
{
    const size_t w = static_cast<size_t>(std::max(width, 0));
    const std::string name = escapeword(st.name), base = basename(st.name);
    // The name in room columns: whole, or "..." and its end, no shorter than its base.
    auto named = [&](size_t room) -> std::string {
        if (name.size() <= room)
            return name;
        // For dir/ant.tm and a room of 9 this gives ...ant.tm; a room of 8 would cut into the base
        // name, so the result is empty and the caller tries a shorter tail.
        if (room >= base.size() + 3 && room > 3)
            return "..." + name.substr(name.size() - (room - 3));
        return "";
    };
    // The brand goes first, then the speed, then the heading.
    const parts steps[] = {{true, true, true}, {false, true, true}, {false, false, true}, {false, false, false}};
    for (const parts& p : steps) {
        std::string tail = tailof(st, p);
        if (tail.size() <= w) {
            std::string n = named(w - tail.size());
            if (!n.empty())
                return n + tail;
        }
    }
    // No room for the name: the tail alone, its leading " - " dropped.
    std::string tail = tailof(st, steps[3]).substr(3);
    // Cut from the right, so the run's state and step count are the last to go.
    if (tail.size() > w)
        tail.resize(w);
    return tail;
}

std::string statustext(const runstatus& st)
{
    return escapeword(st.name) + statustail(st);
}
