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

}  // namespace

std::string gollyrule(std::string_view stem)
{
    std::string name;
    for (char c : stem)
        name += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ? c : '-';
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0])))
        name = "VELDRIFT-" + name;
    return name;
}

std::string gollyexport(const machine& m, const screen& s, const std::string& name, uint64_t gen, gollyworld& out)
{
    numbered n = tablerule(m);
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

    // The rule file.
    std::string t = "@RULE " + name + "\n\n";
    t += "A VELDRIFT machine of " + std::to_string(ns) + (ns == 1 ? " state" : " states") + " on " +
         std::to_string(nc) + " colours, made by veldrift-rule.\nCell state c < " + std::to_string(nc) +
         " is symbol c; " + std::to_string(nc) + " + 4 (" + std::to_string(ns) +
         " c + s) + d is symbol c with the machine on it in state s facing d (0 north, 1 east, 2 south, 3 west).\n";
    t += "Colours (cell state: palette colour):";
    for (int c = 0; c < nc; c++)
        t.append(" ").append(std::to_string(c)).append(":").append(std::to_string(n.colors[c]));
    t += "\nStates (rule state: machine state):";
    for (int st = 0; st < ns; st++)
        t.append(" ").append(std::to_string(st)).append(":").append(std::to_string(n.states[st]));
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
    t += "\n@COLORS\n";
    for (int v = 0; v < cells; v++) {
        const uint8_t* rgb = v < nc ? vgapalette[n.colors[v]] : nullptr;
        t += std::to_string(v) + " " +
             (rgb ? std::to_string(rgb[0]) + " " + std::to_string(rgb[1]) + " " + std::to_string(rgb[2])
                  : std::string("255 255 255")) +
             "\n";
    }
    out.rule = t;

    // The pattern: every row of the screen, the machine's cell among them.
    rlewriter w;
    w.text = "#CXRLE Pos=-160,-100 Gen=" + std::to_string(gen) + "\n";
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
