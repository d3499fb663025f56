#include "golly.h"

#include <cctype>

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
        fore[static_cast<size_t>(v)] = v < nc ? back[static_cast<size_t>(v)] : code(statecolour((v - nc) / 4 % ns, ns));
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
        const rgb c = v < nc ? colours[static_cast<size_t>(v)]
                             : mix(colours[static_cast<size_t>((v - nc) / 4 / ns)], statecolour((v - nc) / 4 % ns, ns));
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
