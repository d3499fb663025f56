/*
 * Writes the outcome of a rule's run as one line of JSON, and reads the marks of such lines back.
 * File names, rules and input text go through quoted, whose escaping of quotes lets readline
 * search a line for a member by its bare text. The writers put sweep, of and settings in a fixed
 * order near the end, and readline depends on it, so the two sides must change together. An
 * outcome that came from a canonical form needs asthisrule first, or the line would show another
 * rule's colours and box. withsoups adds its tally to a finished line.
 */
#include "report.h"

#include <charconv>
#include <cstdio>
#include <utility>
#include <vector>

#include "core/texts.h"

namespace {

// The length of the well-formed UTF-8 sequence at s[i] (one not overlong, not a
// surrogate, at most U+10FFFF), or 0.
size_t utf8at(const std::string& s, size_t i)
{
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // C0, C1, F5 to FF and continuation bytes begin nothing well-formed and give 0. A lone C3 at
    // the end of s gives 0 too, as the size is tested before the next byte is read.
    const size_t n = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
    if (n == 0 || i + n > s.size())
        return 0;
    const unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
    // The second byte's bounds depend on the first: below them lies an overlong form (after E0,
    // F0), above them a surrogate (after ED) or a code past U+10FFFF (after F4). So E0 9F 80 gives
    // 0 and E0 A0 80 gives 3.
    const unsigned char lo = c == 0xe0 ? 0xa0 : c == 0xf0 ? 0x90 : 0x80;
    const unsigned char hi = c == 0xed ? 0x9f : c == 0xf4 ? 0x8f : 0xbf;
    if (c1 < lo || c1 > hi)
        return 0;
    for (size_t k = 2; k < n; k++)
        if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80)
            return 0;
    return n;
}

// A JSON string in well-formed UTF-8 whatever s holds (a file name can hold any
// bytes): controls, C0 and C1 alike, as \u escapes, and each byte that is not part
// of well-formed UTF-8 as U+FFFD, the replacement character.
std::string quoted(const std::string& s)
{
    std::string q = "\"";
    auto escape = [&](unsigned code) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", code);
        q += buf;
    };
    for (size_t i = 0; i < s.size();) {
        const unsigned char ch = static_cast<unsigned char>(s[i]);
        if (ch == '"' || ch == '\\') {
            q += '\\';
            q += static_cast<char>(ch);
            i++;
        } else if (ch < 0x20 || ch == 0x7f) {
            escape(ch);
            i++;
        } else if (ch < 0x80) {
            q += static_cast<char>(ch);
            i++;
        } else if (const size_t n = utf8at(s, i); n == 0) {
            // One byte is passed over, not the whole broken sequence, so that nothing readable is
            // lost: E2 82 and then a letter give two U+FFFD and the letter.
            escape(0xfffd);
            i++;
        } else if (ch == 0xc2 && static_cast<unsigned char>(s[i + 1]) <= 0x9f) {
            escape(static_cast<unsigned char>(s[i + 1]));  // a C1 control, U+0080..U+009F
            i += 2;
        } else {
            q.append(s, i, n);
            i += n;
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
    // The copy is written and o is read, so that columns or colours changing places do not
    // overwrite a value still to be read. The steps and the cycle's mu and lambda stay as copied.
    outcome t = o;
    if (e.c.how.mirror) {
        const mirrorline line = mirrorof(st);
        // A mirror line that is a column moves the columns and leaves the rows' marks as they are;
        // a row does the reverse.
        if (line.column) {
            for (int x = 0; x < scrw; x++)
                t.cols[static_cast<size_t>(x)] = o.cols[static_cast<size_t>(mirrored(line, x))];
        } else {
            for (int y = 0; y < scrh; y++)
                t.rows[static_cast<size_t>(y)] = o.rows[static_cast<size_t>(mirrored(line, y))];
        }
        // The first wrap and the highway are the mirror image's own: the torus is
        // not symmetric about the start, so the canonical form's do not map.
        t.wrap = o.mirror.wrap;
        t.hw = o.mirror.hw;
    }
    // Symbol k of the canonical form is symbol symbol[k] here.
    for (size_t k = 0; k < e.c.how.symbol.size(); k++) {
        // Counts are kept by palette colour. With colors {0, 4, 2} and symbol {0, 2, 1}, symbol 1
        // goes from 4 to 2 and symbol 2 from 2 to 4, so those two counts change places.
        const int from = e.colors[k], to = e.colors[static_cast<size_t>(e.c.how.symbol[k])];
        t.counts[static_cast<size_t>(to)] = o.counts[static_cast<size_t>(from)];
    }
    return t;
}

namespace {

// The highway's rotation and identity, inside its object.
std::string highwaytraits(const traits* t)
{
    if (!t || !t->highway)
        return "";
    char id[24];
    // A string of 16 hex digits, not a number: a reader that holds JSON numbers as doubles would
    // lose the low bits of a large id.
    std::snprintf(id, sizeof id, "%016llx", static_cast<unsigned long long>(t->id));
    return ",\"rotation\":" + std::to_string(t->rotation) + ",\"id\":\"" + id + "\"";
}

// The class and the counting pass's figures.
std::string looktraits(const outcome& o, const traits* t)
{
    if (!t)
        return "";
    return std::string(",\"class\":\"") + classof(o) + "\",\"counted\":" + num(t->counted) +
           ",\"visits\":" + num(t->visits) + ",\"returns\":" + num(t->returns) +
           ",\"symmetric\":" + num(t->symmetric);
}

}  // namespace

std::string jsonline(const entry& e, const outcome& o, double seconds, const sweepmark& mark, const traits* t)
{
    // linenumber looks for exactly this beginning, so n must stay the first member.
    std::string j = "{\"n\":" + num(e.n);
    if (e.hasindex)
        j += ",\"index\":" + num(e.index);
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
             ",\"dx\":" + std::to_string(o.hw.dx) + ",\"dy\":" + std::to_string(o.hw.dy) + highwaytraits(t) + "}";
    else
        j += ",\"highway\":null";
    // With nothing touched the search below would leave its starting values, a box turned inside
    // out, so the box is null. An untracked run has null for both, since 0 would say that it
    // touched nothing.
    if (o.tracked && o.touched == 0) {
        j += ",\"touched\":0,\"bbox\":null";
    } else if (o.tracked) {
        j += ",\"touched\":" + num(o.touched);
        // The first marked column sets both ends, as any x is below scrw. Columns 3 and 5 marked
        // give x0 = 3 and x1 = 5: the box includes its last column and row.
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
    // Colours with a count of 0 are left out, so a missing key means 0.
    for (int c = 0; c < 256; c++)
        if (o.counts[static_cast<size_t>(c)]) {
            j += (firstcolor ? "\"" : ",\"") + std::to_string(c) + "\":" + num(o.counts[static_cast<size_t>(c)]);
            firstcolor = false;
        }
    j += '}';
    j += looktraits(o, t);
    char secs[32];
    std::snprintf(secs, sizeof secs, "%.6f", seconds);
    // readline wants of right after sweep's value and settings right after of's number: a member
    // put between them would leave the mark or the settings unread.
    j += ",\"sweep\":\"" + mark.id + "\",\"of\":" + num(mark.of);
    if (!mark.settings.empty())
        j += ",\"settings\":" + mark.settings;
    j += std::string(",\"seconds\":") + secs + ",\"version\":\"" + versiontext + "\"}\n";
    return j;
}

std::string errorline(const entry& e, const sweepmark& mark)
{
    // Begins and ends as jsonline's lines do, so linenumber and readline take it like them.
    std::string j = "{\"n\":" + num(e.n) + ",\"input\":" + quoted(e.input) + ",\"error\":" + quoted(e.error);
    j += ",\"sweep\":\"" + mark.id + "\",\"of\":" + num(mark.of);
    if (!mark.settings.empty())
        j += ",\"settings\":" + mark.settings;
    return j + ",\"version\":\"" + versiontext + "\"}\n";
}

namespace {

// The members of a flat JSON object as a sweep writes its settings, each name with
// its value's text, in order: values hold no object, and a comma within a string
// or an array is not between members.
std::vector<std::pair<std::string, std::string>> members(const std::string& object)
{
    std::vector<std::pair<std::string, std::string>> out;
    if (object.size() < 2)
        return out;
    // Walks between the outer braces. {"steps":2000,"start":[1,2]} gives steps with 2000 and start
    // with [1,2], whose comma is at depth 1. Names lose their quotes, string values keep them.
    size_t i = 1;
    while (i < object.size() - 1) {
        const size_t colon = object.find(':', i);
        if (colon == std::string::npos)
            break;
        std::string name = object.substr(i, colon - i);
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
            name = name.substr(1, name.size() - 2);
        size_t k = colon + 1;
        bool instring = false;
        int depth = 0;
        for (; k < object.size() - 1; k++) {
            const char c = object[k];
            if (instring) {
                // Skips the escaped character, so that an escaped quote does not end the string.
                if (c == '\\')
                    k++;
                else if (c == '"')
                    instring = false;
            } else if (c == '"') {
                instring = true;
            } else if (c == '[') {
                depth++;
            } else if (c == ']') {
                depth--;
            } else if (c == ',' && depth == 0) {
                break;
            }
        }
        out.emplace_back(name, object.substr(colon + 1, k - colon - 1));
        i = k + 1;
    }
    return out;
}

}  // namespace

std::string settingsdiffer(const sweepmark& there, const sweepmark& here)
{
    const auto a = members(there.settings), b = members(here.settings);
    auto find = [](const auto& list, const std::string& name) -> std::string {
        for (const auto& [n, v] : list)
            if (n == name)
                return v;
        // Cannot be mistaken for a value: a string's text still has its quotes.
        return "none";
    };
    std::string out;
    auto differ = [&](const std::string& name, const std::string& x, const std::string& y) {
        if (x != y)
            out += (out.empty() ? "" : ", ") + name + " " + x + " against " + y;
    };
    if (!there.settings.empty() && !here.settings.empty()) {
        for (const auto& [n, v] : a)
            differ(n, v, find(b, n));
        // Names on both sides were compared above; what remains are those that only the line
        // joined to has.
        for (const auto& [n, v] : b)
            if (find(a, n) == "none")
                differ(n, "none", v);
    }
    if (!there.version.empty() && !here.version.empty())
        differ("version", there.version, here.version);
    return out;
}

std::string jsonstring(const std::string& s)
{
    return quoted(s);
}

int64_t linenumber(const std::string& line)
{
    const std::string head = "{\"n\":";
    // The line must come without its newline. The closing brace lies after the number, which keeps
    // the reads of p[1] and *end within the line.
    if (line.compare(0, head.size(), head) != 0 || line.size() < 2 || line[line.size() - 1] != '}')
        return -1;
    // The number as a sweep writes it: digits, no sign, no leading zero.
    const char* p = line.data() + head.size();
    if (*p < '0' || *p > '9' || (*p == '0' && p[1] >= '0' && p[1] <= '9'))
        return -1;
    int64_t n = -1;
    // A number too large for int64_t sets ec and gives -1, as does 1.5, where a point follows the
    // digits.
    auto [end, ec] = std::from_chars(p, line.data() + line.size(), n);
    if (ec != std::errc() || (*end != ',' && *end != '}'))
        return -1;
    return n;
}

lineof readline(const std::string& line)
{
    lineof l;
    l.n = linenumber(line);
    // From here on an early return keeps n and leaves the id empty: a whole line, but without a
    // mark.
    if (l.n < 0)
        return l;
    // The last such member: any earlier text is in a quoted string, where a quote
    // is escaped.
    const std::string key = ",\"sweep\":\"";
    const size_t at = line.rfind(key);
    if (at == std::string::npos)
        return l;
    // In ,"sweep":"ab12","of":104 from is at the a and to at the quote after the 2, where the text
    // of "of" must begin. An empty id counts as no mark.
    const size_t from = at + key.size(), to = line.find('"', from);
    const std::string of = "\",\"of\":";
    if (to == std::string::npos || to == from || line.compare(to, of.size(), of) != 0)
        return l;
    uint64_t count = 0;
    const char* p = line.data() + to + of.size();
    auto [end, ec] = std::from_chars(p, line.data() + line.size(), count);
    if (ec != std::errc() || end == p || (*end != ',' && *end != '}'))
        return l;
    l.mark.id = line.substr(from, to - from);
    l.mark.of = count;
    const std::string settings = ",\"settings\":{";
    if (line.compare(static_cast<size_t>(end - line.data()), settings.size(), settings) == 0) {
        // The pattern ends with the opening brace, hence the - 1: the copy has both braces, as
        // members() expects.
        const size_t open = static_cast<size_t>(end - line.data()) + settings.size() - 1;
        const size_t close = line.find('}', open);
        if (close != std::string::npos)
            l.mark.settings = line.substr(open, close - open + 1);
    }
    const std::string version = ",\"version\":\"";
    if (const size_t v = line.rfind(version); v != std::string::npos && v > to) {
        const size_t vfrom = v + version.size(), vto = line.find('"', vfrom);
        if (vto != std::string::npos)
            l.mark.version = line.substr(vfrom, vto - vfrom);
    }
    return l;
}

void souptally::add(const outcome& o)
{
    runs++;
    cycles += o.cycled;
    // Counted apart from the cycles, so a run still going at its end can also be a highway.
    if (o.hw.found()) {
        highways++;
        by[{o.hw.period, o.hw.dx, o.hw.dy}]++;
    }
}

std::string withsoups(const std::string& line, const souptally& t)
{
    // Running is what the cycles leave: 10 runs with 3 cycles give 7.
    std::string j = ",\"soups\":{\"runs\":" + num(t.runs) + ",\"cycle\":" + num(t.cycles) +
                    ",\"running\":" + num(t.runs - t.cycles) + ",\"highway\":" + num(t.highways) + ",\"highways\":[";
    bool first = true;
    // The map's order, by period, then dx, then dy, makes the list the same whatever order the
    // runs were added in.
    for (const auto& [hw, n] : t.by) {
        j += first ? "" : ",";
        first = false;
        j += "{\"period\":" + num(std::get<0>(hw)) + ",\"dx\":" + std::to_string(std::get<1>(hw)) +
             ",\"dy\":" + std::to_string(std::get<2>(hw)) + ",\"runs\":" + num(n) + "}";
    }
    j += "]}";
    const size_t end = line.rfind('}');  // the line's own closing brace, before its newline
    // The tally goes in before that brace, so the line still ends in a brace and its newline and
    // can be read back.
    return line.substr(0, end) + j + line.substr(end);
}
