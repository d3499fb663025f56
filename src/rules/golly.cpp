#include "golly.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "../core/palette.h"
#include "notation.h"

namespace {

constexpr int maxcells = 256;  // the workbench's cell states, 0..255
constexpr char nbname[4] = {'a', 'b', 'c', 'd'};  // "any" variables, one per neighbour

// The pattern's word for cell state v: "." for 0, A..X for 1..24, then a prefix
// letter p..y for each further 24.
std::string cellword(int v)
{
    if (v == 0)
        return ".";
    if (v <= 24)
        return std::string(1, static_cast<char>('A' + v - 1));
    return std::string{static_cast<char>('p' + (v - 25) / 24), static_cast<char>('A' + (v - 25) % 24)};
}

// Appends runs to pattern text, breaking lines at about 70 characters.
struct rlewriter {
    std::string text, line;
    void put(long count, const std::string& word)
    {
        std::string item = (count > 1 ? std::to_string(count) : "") + word;
        if (line.size() + item.size() > 70) {
            text += line + "\n";
            line.clear();
        }
        line += item;
    }
    std::string done()
    {
        put(1, "!");
        return text + line + "\n";
    }
};

struct rgb {
    uint8_t r, g, b;
    bool operator==(const rgb&) const = default;
};

// The colour of machine state st of ns: hues around the wheel, yellow first, in
// whole numbers so that every platform writes the same file.
rgb statecolour(int st, int ns)
{
    const int h = (256 + st * 1536 / ns) % 1536, f = h % 256;
    const uint8_t up = static_cast<uint8_t>(f), down = static_cast<uint8_t>(255 - f);
    switch (h / 256) {
    case 0: return {255, up, 0};
    case 1: return {down, 255, 0};
    case 2: return {0, 255, up};
    case 3: return {0, down, 255};
    case 4: return {up, 0, 255};
    default: return {255, 0, down};
    }
}

rgb mix(rgb a, rgb b)
{
    return {static_cast<uint8_t>((a.r + b.r + 1) / 2), static_cast<uint8_t>((a.g + b.g + 1) / 2),
            static_cast<uint8_t>((a.b + b.b + 1) / 2)};
}

int distance(rgb a, rgb b)
{
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

// State st's colour on the colour under it: its hue, or that hue darker or lighter,
// whichever stands out, so that a machine never vanishes into its own colour.
rgb machinecolour(int st, int ns, rgb under)
{
    const rgb hue = statecolour(st, ns);
    const rgb dark{static_cast<uint8_t>(hue.r / 2), static_cast<uint8_t>(hue.g / 2), static_cast<uint8_t>(hue.b / 2)};
    const rgb light = mix(hue, {255, 255, 255});
    rgb best = hue;
    for (rgb c : {hue, dark, light}) {
        if (distance(c, under) >= 200)
            return c;
        if (distance(c, under) > distance(best, under))
            best = c;
    }
    return best;
}

// The turmite's icon, heading north; the others are it turned. 15 x 15; the 31 x 31
// icon is it doubled inside a border, the 7 x 7 one of its own.
constexpr const char* bug15[15] = {
    ".....#...#.....", "......#.#......", "......###......", "......###......", "..#...###...#..",
    "...#.#####.#...", "....#######....", "..#..#####..#..", "...#.#####.#...", "....#######....",
    "......###......", ".....#####.....", ".....#####.....", "......###......", "...............",
};
constexpr const char* bug7[7] = {"...#...", "..###..", ".#####.", "...#...", "..###..", "..###..", "......."};

// Whether the icon of size n (7, 15 or 31) heading d has the turmite at (x, y).
bool onbug(int n, int d, int x, int y)
{
    for (int k = 0; k < d; k++) {  // a quarter turn back, clockwise, per heading
        const int t = x;
        x = y;
        y = n - 1 - t;
    }
    if (n == 7)
        return bug7[y][x] == '#';
    if (n == 31) {
        if (x == 0 || y == 0)
            return false;
        x = (x - 1) / 2;
        y = (y - 1) / 2;
    }
    return bug15[y][x] == '#';
}

// @ICONS: an XPM of each size, one icon per cell state from 1 on: a colour's icon
// filled with it, a machine cell's the turmite in its state's colour on the colour
// under it, facing its heading.
std::string icons(const std::vector<rgb>& colours, int nc, int ns)
{
    const int cells = nc * (1 + 4 * ns);
    std::vector<rgb> used;
    auto code = [&](rgb c) {
        for (size_t i = 0; i < used.size(); i++)
            if (used[i] == c)
                return i;
        used.push_back(c);
        return used.size() - 1;
    };
    std::vector<size_t> back(static_cast<size_t>(cells)), fore(static_cast<size_t>(cells));
    for (int v = 0; v < cells; v++) {
        const int c = v < nc ? v : (v - nc) / 4 / ns;
        back[static_cast<size_t>(v)] = code(colours[static_cast<size_t>(c)]);
        fore[static_cast<size_t>(v)] =
            v < nc ? back[static_cast<size_t>(v)]
                   : code(machinecolour((v - nc) / 4 % ns, ns, colours[static_cast<size_t>(c)]));
    }
    static const std::string chars =
        ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789#$%&*+-/:;<=>?@[]^_`{|}~";
    const size_t base = chars.size(), width = used.size() <= base ? 1 : 2;
    auto word = [&](size_t i) {
        return width == 1 ? std::string(1, chars[i]) : std::string{chars[i / base], chars[i % base]};
    };
    static const char hex[] = "0123456789ABCDEF";
    std::string t = "@ICONS\n";
    for (int n : {31, 15, 7}) {
        t += "\nXPM\n/* width height num_colors chars_per_pixel */\n\"" + std::to_string(n) + " " +
             std::to_string(n * (cells - 1)) + " " + std::to_string(used.size()) + " " + std::to_string(width) +
             "\"\n/* colors */\n";
        for (size_t i = 0; i < used.size(); i++) {
            ((t += '"') += word(i)) += " c #";
            for (uint8_t b : {used[i].r, used[i].g, used[i].b})
                (t += hex[b >> 4]) += hex[b & 15];
            t += "\"\n";
        }
        for (int v = 1; v < cells; v++) {
            t += "/* icon for state " + std::to_string(v) + " */\n";
            const int d = v < nc ? 0 : (v - nc) % 4;
            for (int y = 0; y < n; y++) {
                t += '"';
                for (int x = 0; x < n; x++)
                    t += word(v >= nc && onbug(n, d, x, y) ? fore[static_cast<size_t>(v)] : back[static_cast<size_t>(v)]);
                t += "\"\n";
            }
        }
    }
    return t;
}

uint64_t fnv1a(std::string_view text)
{
    uint64_t h = 14695981039346656037ull;
    for (char c : text)
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return h;
}

}  // namespace

std::string gollytablename(const numbered& n)
{
    std::string why;
    std::string name = gollyname(n.r, &why);
    if (!name.empty())
        return name;
    // No name of the workbench's own holds it: one made from the whole table, which
    // two tables share only if their notations' 64-bit hashes do.
    static const char hex[] = "0123456789abcdef";
    std::string h;
    for (uint64_t v = fnv1a(pegg(n.r)), k = 0; k < 16; k++, v >>= 4)
        h.insert(h.begin(), hex[v & 15]);
    return "Veldrift_" + std::to_string(n.r.states) + "s" + std::to_string(n.r.colors) + "c_" + h;
}

std::string gollyexport(const machine& m, const screen& s, uint64_t gen, gollyworld& out)
{
    numbered n = contentrule(m);
    const rule& r = n.r;
    if (r.states == 0)
        return "the table uses more than 64 states or colours";
    const int nc = r.colors, ns = r.states;
    const int cells = nc * (1 + 4 * ns);
    if (cells > maxcells)
        return "the world needs " + std::to_string(nc) + " x (1 + 4 x " + std::to_string(ns) +
               ") = " + std::to_string(cells) + " cell states, more than the workbench's 256";
    if (m.x < 0 || m.x >= scrw || m.y < 0 || m.y >= scrh)
        return "the machine is at (" + std::to_string(m.x) + ", " + std::to_string(m.y) +
               "), off the screen, where the pattern has no cell for it";
    int sym[256];
    for (int c = 0; c < 256; c++)
        sym[c] = symbolof(n, c);
    for (int i = 0; i < scrsize; i++)
        if (sym[s.pix[i]] < 0)
            return "pixel (" + std::to_string(i % scrw) + ", " + std::to_string(i / scrw) + ") has colour " +
                   std::to_string(s.pix[i]) + ", which the table does not use";
    auto machinecell = [&](int c, int st, int d) { return nc + 4 * (ns * c + st) + d; };
    const std::string name = gollytablename(n);
    out.name = name;

    // The rule file: made from the numbered table and its colours alone.
    std::string t = "@RULE " + name + "\n\n";
    t += "A turmite of " + std::to_string(ns) + (ns == 1 ? " state" : " states") + " on " + std::to_string(nc) +
         " colours, written by veldrift-rule.\nCell state c < " + std::to_string(nc) + " is colour c; " +
         std::to_string(nc) + " + 4 (" + std::to_string(ns) +
         " c + s) + d is colour c with the turmite on it in state s facing d (0 north, 1 east, 2 south, 3 west).\n";
    t += "Table: " + pegg(r) + "\n";
    t += "Colours (cell state: palette colour):";
    for (int c = 0; c < nc; c++)
        t.append(" ").append(std::to_string(c)).append(":").append(std::to_string(n.colors[c]));
    t += "\n\n@TABLE\nn_states:" + std::to_string(cells) + "\nneighborhood:vonNeumann\nsymmetries:none\n";
    std::string all;
    for (int v = 0; v < cells; v++)
        all.append(v ? "," : "").append(std::to_string(v));
    for (char v : nbname)
        t += std::string("var ") + v + "={" + all + "}\n";
    t += "# The machine leaves the colour it writes.\n";
    for (int c = 0; c < nc; c++)
        for (int st = 0; st < ns; st++)
            for (int d = 0; d < 4; d++)
                t += std::to_string(machinecell(c, st, d)) + ",a,b,c,d," + std::to_string(r.act[st][c].write) + "\n";
    // A neighbour at side p (0 N, 1 E, 2 S, 3 W) comes in heading the other way.
    t += "# The machine comes in from a neighbour: C,N,E,S,W,C'.\n";
    for (int c = 0; c < nc; c++)
        for (int p = 0; p < 4; p++) {
            const int heading = (p + 2) % 4;
            for (int c2 = 0; c2 < nc; c2++)
                for (int st = 0; st < ns; st++) {
                    const action& a = r.act[st][c2];
                    const int from = (heading - a.turn + 8) % 4;  // its heading before the turn
                    t += std::to_string(c);
                    for (int q = 0, k = 0; q < 4; q++)
                        t.append(",").append(q == p ? std::to_string(machinecell(c2, st, from))
                                                    : std::string(1, nbname[k++]));
                    t.append(",").append(std::to_string(machinecell(c, a.next, heading))).append("\n");
                }
        }
    // The colours as the program's palette has them; a machine cell the colour under
    // it half tinted with its state's colour, its icon telling the heading.
    std::vector<rgb> colours;
    for (int c = 0; c < nc; c++) {
        const uint8_t* p = vgapalette[n.colors[static_cast<size_t>(c)]];
        colours.push_back({p[0], p[1], p[2]});
    }
    t += "\n@COLORS\n";
    for (int v = 0; v < cells; v++) {
        const rgb under = colours[static_cast<size_t>(v < nc ? v : (v - nc) / 4 / ns)];
        const rgb c = v < nc ? under : mix(under, machinecolour((v - nc) / 4 % ns, ns, under));
        t += std::to_string(v) + " " + std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + "\n";
    }
    t += "\n" + icons(colours, nc, ns);
    out.rule = t;

    // The pattern: every row of the screen, the machine's cell among them.
    rlewriter w;
    w.text = "#CXRLE Pos=-160,-100 Gen=" + std::to_string(gen) + "\n";
    // What the rule's numbers stand for in this program, for the way back.
    w.text += "#C veldrift colours:";
    // Appended a piece at a time: g++ 12 warns wrongly (-Wrestrict) on " " + a number here.
    for (int c : n.colors)
        (w.text += ' ') += std::to_string(c);
    w.text += " states:";
    for (int st : n.states)
        (w.text += ' ') += std::to_string(st);
    w.text += "\n";
    w.text += "x = 320, y = 200, rule = " + name + ":T320,200\n";
    long blankrows = 0;
    for (int y = 0; y < scrh; y++) {
        int cell[scrw];
        int last = -1;
        for (int x = 0; x < scrw; x++) {
            cell[x] = sym[s.pix[y * scrw + x]];
            if (x == m.x && y == m.y)
                cell[x] = machinecell(cell[x], n.startstate, m.dir);
            if (cell[x])
                last = x;
        }
        if (y > 0)
            blankrows++;
        if (last < 0)
            continue;
        if (blankrows)
            w.put(blankrows, "$");
        blankrows = 0;
        for (int x = 0; x <= last;) {
            int run = 1;
            while (x + run <= last && cell[x + run] == cell[x])
                run++;
            w.put(run, cellword(cell[x]));
            x += run;
        }
    }
    out.pattern = w.done();
    return "";
}

namespace {

// Beyond this a coordinate is far off enough to refuse, and sums of two stay in range.
constexpr int64_t far = int64_t(1) << 40;

// Appends a cell state's run to out; "" or why not.
std::string putrun(gollypattern& out, int64_t x, int64_t y, int64_t n, int v)
{
    if (v == 0)
        return "";
    if (n > scrw || out.cells.size() + static_cast<size_t>(n) > static_cast<size_t>(scrsize))
        return "the pattern has more cells than the 320 x 200 screen";
    for (int64_t k = 0; k < n; k++)
        out.cells.push_back({x + k, y, v});
    return "";
}

bool startswith(std::string_view s, std::string_view head)
{
    return s.substr(0, head.size()) == head;
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// The line that starts at at, without its '\n'; at moves past it.
std::string_view nextline(std::string_view text, size_t& at)
{
    size_t end = text.find('\n', at);
    std::string_view line = text.substr(at, end == std::string_view::npos ? text.size() - at : end - at);
    at = end == std::string_view::npos ? text.size() : end + 1;
    return line;
}

// A whole number at s[i..], a sign allowed, bounded by far; false if there is none.
bool readnumber(std::string_view s, size_t& i, int64_t& v)
{
    bool minus = i < s.size() && s[i] == '-';
    if (minus || (i < s.size() && s[i] == '+'))
        i++;
    size_t from = i;
    v = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) && v < far)
        v = v * 10 + (s[i++] - '0');
    if (v >= far)
        return false;
    v = minus ? -v : v;
    return i > from;
}

// The rule's name and grid from "NAME:GRID".
void setrule(gollypattern& out, std::string_view rule)
{
    rule = trim(rule);
    size_t colon = rule.find(':');
    out.rule = std::string(trim(rule.substr(0, colon)));
    out.grid = colon == std::string_view::npos ? "" : std::string(trim(rule.substr(colon + 1)));
}

std::string readrle(std::string_view text, gollypattern& out)
{
    int64_t x0 = 0, y0 = 0, w = 0, h = 0;
    bool pos = false, header = false;
    size_t at = 0;
    while (at < text.size()) {
        std::string_view line = nextline(text, at);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (startswith(line, "#CXRLE")) {
            size_t p = line.find("Pos=");
            if (p != std::string_view::npos) {
                size_t i = p + 4;
                if (!readnumber(line, i, x0) || i >= line.size() || line[i++] != ',' || !readnumber(line, i, y0))
                    return "a #CXRLE line's Pos= is not X,Y";
                pos = true;
            }
        } else if (startswith(line, "#C") || startswith(line, "#c")) {
            out.notes.emplace_back(trim(line.substr(2)));
        } else if (startswith(line, "#r")) {
            setrule(out, line.substr(2));
        } else if (line.empty() || line[0] == '#') {
        } else {
            // x = W, y = H, rule = NAME: the rule runs to the line's end, as a bounded
            // grid's suffix holds a comma.
            size_t rp = line.find("rule");
            std::string_view sizes = line.substr(0, rp);
            if (rp != std::string_view::npos) {
                size_t eq = line.find('=', rp);
                if (eq == std::string_view::npos)
                    return "the header line's rule has no '='";
                setrule(out, line.substr(eq + 1));
            }
            for (std::string_view item = sizes; !item.empty();) {
                size_t comma = item.find(',');
                std::string_view part = trim(item.substr(0, comma));
                item = comma == std::string_view::npos ? std::string_view() : item.substr(comma + 1);
                if (part.empty())
                    continue;
                size_t eq = part.find('=');
                std::string_view key = trim(part.substr(0, eq));
                std::string_view value = eq == std::string_view::npos ? std::string_view() : trim(part.substr(eq + 1));
                size_t i = 0;
                int64_t* v = key == "x" ? &w : key == "y" ? &h : nullptr;
                if (!v || !readnumber(value, i, *v) || i != value.size() || *v < 0)
                    return "the header line is not \"x = W, y = H, rule = NAME\"";
            }
            header = true;
            break;
        }
    }
    if (!header)
        return "no header line (x = W, y = H, rule = NAME)";
    if (!pos) {
        // As the workbench places a pattern without one on a bounded grid.
        x0 = -(w / 2);
        y0 = -(h / 2);
    }
    int64_t x = 0, y = 0;
    for (size_t i = at; i < text.size();) {
        const char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            i++;
            continue;
        }
        if (c == '!')
            return "";
        int64_t n = 1;
        if (std::isdigit(static_cast<unsigned char>(c)) && (!readnumber(text, i, n) || n < 1))
            return "a run's count is too large";
        if (i >= text.size())
            break;
        const char k = text[i++];
        int v = -1;
        if (k == '$') {
            y = std::min(y + n, far);
            x = 0;
            continue;
        }
        if (k == 'b' || k == '.')
            v = 0;
        else if (k == 'o')
            v = 1;
        else if (k >= 'A' && k <= 'X')
            v = k - 'A' + 1;
        else if (k >= 'p' && k <= 'y' && i < text.size() && text[i] >= 'A' && text[i] <= 'X')
            v = 24 * (k - 'p' + 1) + (text[i++] - 'A') + 1;
        if (v < 0 || v > 255)
            return std::string("a character that is no cell state: ") + k;
        if (std::string why = putrun(out, x0 + x, y0 + y, n, v); !why.empty())
            return why;
        x = std::min(x + n, far);
    }
    return "the pattern has no end (!)";
}

std::string readmc(std::string_view text, gollypattern& out)
{
    struct node {
        int level;
        int64_t kids[4];
    };
    std::vector<node> nodes{{0, {0, 0, 0, 0}}};
    size_t at = 0;
    while (at < text.size()) {
        std::string_view line = nextline(text, at);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line[0] == '[')
            continue;
        if (startswith(line, "#R")) {
            setrule(out, line.substr(2));
            continue;
        }
        if (startswith(line, "#C") || startswith(line, "#D")) {
            out.notes.emplace_back(trim(line.substr(2)));
            continue;
        }
        if (line[0] == '#')
            continue;
        if (line[0] == '.' || line[0] == '*' || line[0] == '$')
            return "a two-state macrocell file, which no turmite's rule makes";
        node n{};
        size_t i = 0;
        int64_t level = 0;
        bool ok = readnumber(line, i, level) && level >= 1 && level <= 40;
        for (int q = 0; q < 4 && ok; q++) {
            while (i < line.size() && line[i] == ' ')
                i++;
            ok = readnumber(line, i, n.kids[q]) && n.kids[q] >= 0 &&
                 (level == 1 ? n.kids[q] <= 255 : n.kids[q] < static_cast<int64_t>(nodes.size()) &&
                                                      (n.kids[q] == 0 || nodes[static_cast<size_t>(n.kids[q])].level == level - 1));
        }
        if (!ok)
            return "node " + std::to_string(nodes.size()) + " is not \"level nw ne sw se\" of earlier nodes: " +
                   std::string(line.substr(0, 60));
        n.level = static_cast<int>(level);
        nodes.push_back(n);
    }
    if (nodes.size() < 2)
        return "no nodes";
    std::string why;
    // The root of level k covers columns -2^(k-1) .. 2^(k-1)-1 and, as the workbench
    // keeps y pointing up inside, rows one lower.
    auto walk = [&](auto& self, int64_t i, int64_t x, int64_t y) -> void {
        if (i == 0 || !why.empty())
            return;
        const node& n = nodes[static_cast<size_t>(i)];
        const int64_t half = int64_t(1) << (n.level - 1);
        for (int q = 0; q < 4 && why.empty(); q++) {
            const int64_t qx = x + (q & 1) * half, qy = y + (q >> 1) * half;
            if (n.level > 1)
                self(self, n.kids[q], qx, qy);
            else
                why = putrun(out, qx, qy, 1, static_cast<int>(n.kids[q]));
        }
    };
    const int64_t size = int64_t(1) << nodes.back().level;
    walk(walk, static_cast<int64_t>(nodes.size() - 1), -size / 2, -size / 2 + 1);
    return why;
}

// The line that begins with head, after it; npos-free: "" when there is none.
std::string_view lineafter(std::string_view text, std::string_view head)
{
    for (size_t at = 0; at < text.size();) {
        std::string_view line = nextline(text, at);
        if (startswith(line, head))
            return trim(line.substr(head.size()));
    }
    return {};
}

// The numbers of "0:0 1:15" or "0 15", the part after each ':' if there is one;
// false if any is not a number.
bool numbers(std::string_view s, std::vector<int>& v)
{
    v.clear();
    for (size_t i = 0; i < s.size();) {
        if (s[i] == ' ') {
            i++;
            continue;
        }
        int64_t n = 0;
        if (!readnumber(s, i, n))
            return false;
        if (i < s.size() && s[i] == ':') {
            i++;
            if (!readnumber(s, i, n))
                return false;
        }
        if (i < s.size() && s[i] != ' ')
            return false;
        v.push_back(static_cast<int>(std::clamp<int64_t>(n, -1, 1 << 20)));
    }
    return true;
}

// count distinct values in lo..hi, the first 0 when first0.
bool fits(const std::vector<int>& v, size_t count, bool first0, int lo, int hi)
{
    if (v.size() != count || (first0 && v[0] != 0))
        return false;
    for (size_t i = 0; i < v.size(); i++) {
        if (v[i] < lo || v[i] > hi)
            return false;
        for (size_t k = 0; k < i; k++)
            if (v[k] == v[i])
                return false;
    }
    return true;
}

std::string stateword(int s)
{
    // A state word must begin with 0..6, so 7, 8 and 9 take a leading zero.
    return (s >= 7 && s <= 9 ? "0" : "") + std::to_string(s);
}

}  // namespace

std::string readgollypattern(std::string_view text, gollypattern& out)
{
    out = {};
    return startswith(text, "[M2]") ? readmc(text, out) : readrle(text, out);
}

bool gollyfilename(std::string_view rule)
{
    return !rule.empty() && std::all_of(rule.begin(), rule.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    });
}

std::string gollyimport(const gollypattern& p, std::string_view ruletext, const std::string& source,
                        std::string& program)
{
    // The table: from the name of one of the workbench's turmite families, else from
    // the rule file beside the pattern, ours (its table in the notation) or one with
    // such a name.
    parsed q;
    const std::string_view ours = lineafter(ruletext, "Table: ");
    std::string_view inner = lineafter(ruletext, "@RULE");
    if (isrulename(p.rule)) {
        q = parsename(p.rule);
        if (!q.ok())
            return "rule " + p.rule + ": " + q.error;
    } else if (!ours.empty()) {
        q = parseturmite(ours);
        if (!q.ok())
            return p.rule + ".rule: its table: " + q.error;
    } else if (isrulename(inner)) {
        q = parsename(inner);
        if (!q.ok())
            return p.rule + ".rule: rule " + std::string(inner) + ": " + q.error;
    } else if (!ruletext.empty()) {
        return p.rule + ".rule is no turmite rule that veldrift-rule reads: neither one it wrote nor one of "
                        "Golly's LangtonsAnt_, Turmite_ or AbsoluteTurmite_ rules";
    } else {
        return "rule " + (p.rule.empty() ? std::string("(none)") : p.rule) +
               " is not one of Golly's square-grid turmites (LangtonsAnt_, Turmite_, AbsoluteTurmite_), and no " +
               (gollyfilename(p.rule) ? p.rule : std::string("NAME")) + ".rule that veldrift-rule wrote is beside the pattern";
    }
    const rule& r = q.r;
    // An absolute turmite's cell holds its state and no heading: state 4 s + 0 of
    // the machine, heading north, moves as it does.
    const bool absolute = r.absolute;
    const int nc = r.colors, ns = absolute ? r.states / 4 : r.states;
    const int cells = nc * (1 + (absolute ? 1 : 4) * ns);

    if (!p.grid.empty() && p.grid != "T320,200" && p.grid != "t320,200")
        return "the pattern is on the grid " + p.grid + ", and VELDRIFT's screen is the 320 x 200 torus T320,200";
    int64_t minx = far, miny = far, maxx = -far, maxy = -far;
    int machines = 0;
    gollycell turmite{};
    for (const gollycell& c : p.cells) {
        if (c.v >= cells)
            return "cell state " + std::to_string(c.v) + " at (" + std::to_string(c.x) + ", " + std::to_string(c.y) +
                   ") is not one of the rule's " + std::to_string(cells);
        minx = std::min(minx, c.x), maxx = std::max(maxx, c.x);
        miny = std::min(miny, c.y), maxy = std::max(maxy, c.y);
        if (c.v >= nc) {
            machines++;
            turmite = c;
        }
    }
    if (machines == 0)
        return "the pattern has no turmite";
    if (machines > 1)
        return "the pattern has " + std::to_string(machines) + " turmites, and a machine is one";
    const int64_t w = maxx - minx + 1, h = maxy - miny + 1;
    if (w > scrw || h > scrh)
        return "the pattern is " + std::to_string(w) + " x " + std::to_string(h) +
               " cells, larger than the 320 x 200 screen";
    // Where the workbench's 320 x 200 torus has it: (-160, -100) is the screen's
    // corner. A pattern of the plane outside that window is moved in, centred.
    int64_t dx = 160, dy = 100;
    if (p.grid.empty() && (minx < -160 || maxx > 159 || miny < -100 || maxy > 99)) {
        dx = (scrw - w) / 2 - minx;
        dy = (scrh - h) / 2 - miny;
    }
    auto wrap = [](int64_t v, int64_t n) { return static_cast<int>(((v % n) + n) % n); };

    // The palette colours and machine states the numbers stand for: as the pattern
    // says (our exports do), else as our rule file says, else the defaults.
    std::vector<int> colours, states, v;
    for (const std::string& note : p.notes) {
        std::string_view n = note;
        if (!startswith(n, "veldrift colours:"))
            continue;
        size_t at = n.find(" states:");
        // A table may write colours past its columns and enter states past its rows
        // (which act as the all-0 rule): the numbers of the machine's 16 bits.
        if (at != std::string_view::npos && numbers(n.substr(17, at - 17), v) &&
            fits(v, static_cast<size_t>(nc), true, 0, 255)) {
            colours = v;
            if (!absolute && numbers(n.substr(at + 8), v) && fits(v, static_cast<size_t>(ns), false, -32768, 32767))
                states = v;
        }
    }
    if (colours.empty() && numbers(lineafter(ruletext, "Colours (cell state: palette colour):"), v) &&
        fits(v, static_cast<size_t>(nc), true, 0, 255))
        colours = v;
    if (colours.empty()) {
        colours = defaultcolors();
        colours.resize(static_cast<size_t>(nc));
    }
    if (states.empty())
        for (int s = 0; s < r.states; s++)
            states.push_back(s);

    // The machine's state and heading; the colour under it is the picture's.
    int k = turmite.v - nc, st = 0, d = 0;
    if (absolute) {
        st = 4 * (k % ns);
    } else {
        d = k % 4;
        st = k / 4 % ns;
    }
    std::string t = "position " + std::to_string(wrap(turmite.x + dx, scrw)) + " " +
                    std::to_string(wrap(turmite.y + dy, scrh)) + "\n";
    t += "state " + std::to_string(states[static_cast<size_t>(st)]) + "\n";
    t += std::string("direction ") + headingnames[d] + "\n";
    t += "table\n";
    for (int s = 0; s < r.states; s++)
        for (int j = 0; j < nc; j++) {
            // A state or colour with no row in the tables has the all-0 rule already.
            const int row = states[static_cast<size_t>(s)], col = colours[static_cast<size_t>(j)];
            if (row < 0 || row >= nstates || col >= ncolors)
                continue;
            const action& a = r.act[s][j];
            t += "  " + stateword(states[static_cast<size_t>(s)]) + " " + std::to_string(colours[static_cast<size_t>(j)]) +
                 " " + std::to_string(states[static_cast<size_t>(a.next)]) + " " +
                 std::to_string(colours[static_cast<size_t>(a.write)]) + " " + std::to_string(a.turn) + "\n";
        }
    t += "endtable\n";
    // The picture, a row's run of one colour at a time.
    std::vector<uint8_t> pix(static_cast<size_t>(scrsize), 0);
    for (const gollycell& g : p.cells) {
        int sym = g.v;
        if (g.v >= nc)
            sym = absolute ? (g.v - nc) / ns : (g.v - nc) / 4 / ns;
        pix[static_cast<size_t>(wrap(g.y + dy, scrh) * scrw + wrap(g.x + dx, scrw))] =
            static_cast<uint8_t>(colours[static_cast<size_t>(sym)]);
    }
    for (int y = 0; y < scrh; y++)
        for (int x = 0; x < scrw;) {
            const uint8_t col = pix[static_cast<size_t>(y * scrw + x)];
            int run = 1;
            while (x + run < scrw && pix[static_cast<size_t>(y * scrw + x + run)] == col)
                run++;
            if (col && run == 1)
                t += "pixel " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(col) + "\n";
            else if (col)
                t += "block " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(x + run - 1) + " " +
                     std::to_string(y) + " " + std::to_string(col) + "\n";
            x += run;
        }
    t += "end\n\n" + source + "\n";
    program = t;
    return "";
}
