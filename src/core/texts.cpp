#include "texts.h"

#include <algorithm>
#include <cstdio>

#ifndef VELDRIFT_VERSION
#error "VELDRIFT_VERSION: the build gives the project's version"
#endif

const char* const versiontext = VELDRIFT_VERSION;

const char* const usagetext[6] = {
    "VELDRIFT version " VELDRIFT_VERSION "   by the VELDRIFT developers\n",
    "Usage: \n",
    "\n",
    "   veldrift programfile\n\n",
    "Where 'programfile' is a text file containing the turing\n",
    "machine initialization program.\n",
};

const char* const versionline = "veldrift " VELDRIFT_VERSION "\n";

const char* const bannerline1 = "VELDRIFT  version " VELDRIFT_VERSION "    by the VELDRIFT developers\n";

std::string steptext(unsigned long long steps)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llu %s\n", steps, steps == 1 ? "step" : "steps");
    return buf;
}

namespace {

void hexbyte(std::string& out, unsigned char c)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02x", c);
    out += buf;
}

// The length of the well-formed UTF-8 sequence at w[i] that encodes a character a
// terminal prints (not a C1 control, U+0080..U+009F), or 0.
size_t printable(std::string_view w, size_t i)
{
    unsigned char c = static_cast<unsigned char>(w[i]);
    size_t n = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
    if (n == 0 || i + n > w.size())
        return 0;
    unsigned char c1 = static_cast<unsigned char>(w[i + 1]);
    // The second byte's range rules out overlong forms, surrogates and code points
    // past U+10FFFF.
    unsigned char lo = c == 0xe0 ? 0xa0 : c == 0xf0 ? 0x90 : 0x80;
    unsigned char hi = c == 0xed ? 0x9f : c == 0xf4 ? 0x8f : 0xbf;
    if (c1 < lo || c1 > hi)
        return 0;
    for (size_t k = 2; k < n; k++)
        if ((static_cast<unsigned char>(w[i + k]) & 0xc0) != 0x80)
            return 0;
    if (c == 0xc2 && c1 <= 0x9f)
        return 0;  // a C1 control
    return n;
}

}  // namespace

std::string escapeword(std::string_view w)
{
    std::string out;
    out.reserve(w.size());
    for (size_t i = 0; i < w.size();) {
        unsigned char c = static_cast<unsigned char>(w[i]);
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
            i++;
        } else if (size_t n = c >= 0x80 ? printable(w, i) : 0) {
            out.append(w.substr(i, n));
            i += n;
        } else {
            hexbyte(out, c);
            i++;
        }
    }
    return out;
}

std::string echoword(std::string_view w, size_t most)
{
    // Cut before escaping, at a character's start, so that no escape or UTF-8
    // sequence is split; the escaped text is at most four times as long.
    size_t keep = std::min(w.size(), most);
    while (keep < w.size() && keep > 0 && (static_cast<unsigned char>(w[keep]) & 0xc0) == 0x80)
        keep--;
    std::string out = escapeword(w.substr(0, keep));
    if (keep < w.size())
        out += "... (" + std::to_string(w.size()) + " bytes)";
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
