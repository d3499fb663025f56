#include "report.h"

#include <charconv>
#include <cstdio>

#include "core/texts.h"

namespace {

std::string quoted(const std::string& s)
{
    std::string q = "\"";
    for (unsigned char ch : s) {
        if (ch == '"' || ch == '\\') {
            q += '\\';
            q += static_cast<char>(ch);
        } else if (ch < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", ch);
            q += buf;
        } else {
            q += static_cast<char>(ch);
        }
    }
    return q + "\"";
}

std::string num(uint64_t v)
{
    return std::to_string(v);
}

}  // namespace

outcome asthisrule(const outcome& o, const entry& e, const start& st)
{
    if (!e.canon)
        return o;
    outcome t = o;
    if (e.c.how.mirror) {
        const mirrorline line = mirrorof(st);
        if (line.column) {
            for (int x = 0; x < scrw; x++)
                t.cols[static_cast<size_t>(x)] = o.cols[static_cast<size_t>(mirrored(line, x))];
            t.hw.dx = -o.hw.dx;
        } else {
            for (int y = 0; y < scrh; y++)
                t.rows[static_cast<size_t>(y)] = o.rows[static_cast<size_t>(mirrored(line, y))];
            t.hw.dy = -o.hw.dy;
        }
    }
    // Symbol k of the canonical form is symbol symbol[k] here.
    for (size_t k = 0; k < e.c.how.symbol.size(); k++) {
        const int from = e.colors[k], to = e.colors[static_cast<size_t>(e.c.how.symbol[k])];
        t.counts[static_cast<size_t>(to)] = o.counts[static_cast<size_t>(from)];
    }
    return t;
}

std::string jsonline(const entry& e, const outcome& o, double seconds)
{
    std::string j = "{\"n\":" + num(e.n);
    if (e.index >= 0)
        j += ",\"index\":" + num(static_cast<uint64_t>(e.index));
    if (!e.file.empty())
        j += ",\"file\":" + quoted(e.file);
    if (e.hasrule) {
        j += ",\"rule\":" + quoted(pegg(e.r));
        std::string why;
        const std::string ant = antstring(e.r, &why);
        if (!ant.empty())
            j += ",\"ant\":" + quoted(ant);
    }
    if (e.canon) {
        j += ",\"canonical\":" + quoted(pegg(e.c.r));
        std::string as = e.c.how.mirror && e.c.how.renamed ? "mirror, renamed"
                         : e.c.how.mirror                  ? "mirror"
                         : e.c.how.renamed                 ? "renamed"
                                                           : "itself";
        j += ",\"as\":" + quoted(as);
    }
    if (o.cycled)
        j += ",\"outcome\":\"cycle\",\"mu\":" + num(o.mu) + ",\"lambda\":" + num(o.lambda);
    else
        j += ",\"outcome\":\"running\"";
    j += ",\"steps\":" + num(o.steps);
    j += ",\"wrap\":" + (o.wrap ? num(o.wrap) : std::string("null"));
    if (o.hw.found())
        j += ",\"highway\":{\"start\":" + num(o.hw.start) + ",\"period\":" + num(o.hw.period) +
             ",\"dx\":" + std::to_string(o.hw.dx) + ",\"dy\":" + std::to_string(o.hw.dy) + "}";
    else
        j += ",\"highway\":null";
    if (o.tracked && o.touched == 0) {
        j += ",\"touched\":0,\"bbox\":null";
    } else if (o.tracked) {
        j += ",\"touched\":" + num(o.touched);
        int x0 = scrw, x1 = -1, y0 = scrh, y1 = -1;
        for (int x = 0; x < scrw; x++)
            if (o.cols[static_cast<size_t>(x)]) {
                x0 = std::min(x0, x);
                x1 = x;
            }
        for (int y = 0; y < scrh; y++)
            if (o.rows[static_cast<size_t>(y)]) {
                y0 = std::min(y0, y);
                y1 = y;
            }
        j += ",\"bbox\":[" + std::to_string(x0) + "," + std::to_string(y0) + "," + std::to_string(x1) + "," +
             std::to_string(y1) + "]";
    } else {
        j += ",\"touched\":null,\"bbox\":null";
    }
    j += ",\"colors\":{";
    bool firstcolor = true;
    for (int c = 0; c < 256; c++)
        if (o.counts[static_cast<size_t>(c)]) {
            j += (firstcolor ? "\"" : ",\"") + std::to_string(c) + "\":" + num(o.counts[static_cast<size_t>(c)]);
            firstcolor = false;
        }
    char secs[32];
    std::snprintf(secs, sizeof secs, "%.6f", seconds);
    j += std::string("},\"seconds\":") + secs + ",\"version\":\"" + versiontext + "\"}\n";
    return j;
}

int64_t linenumber(const std::string& line)
{
    const std::string head = "{\"n\":";
    if (line.compare(0, head.size(), head) != 0 || line.size() < 2 || line[line.size() - 1] != '}')
        return -1;
    // The number as a sweep writes it: digits, no sign, no leading zero.
    const char* p = line.data() + head.size();
    if (*p < '0' || *p > '9' || (*p == '0' && p[1] >= '0' && p[1] <= '9'))
        return -1;
    int64_t n = -1;
    auto [end, ec] = std::from_chars(p, line.data() + line.size(), n);
    if (ec != std::errc() || (*end != ',' && *end != '}'))
        return -1;
    return n;
}
