#include "texts.h"

#include <cstdio>

std::string steptext(unsigned long long steps)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llu %s\n", steps, steps == 1 ? "step" : "steps");
    return buf;
}

std::string escapeword(std::string_view w)
{
    std::string out;
    out.reserve(w.size());
    for (unsigned char c : w) {
        if (c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string formattext(const char* fmt, std::initializer_list<std::string_view> words)
{
    std::string out;
    auto next = words.begin();
    for (const char* p = fmt; *p; p++) {
        if (p[0] == '%' && p[1] == 's' && next != words.end()) {
            out += escapeword(*next++);
            p++;
        } else {
            out += *p;
        }
    }
    return out;
}
