#include "progsave.h"

#include <charconv>
#include <cstdint>
#include <vector>

namespace {

void word(std::string& out, int v)
{
    char buf[12];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// A table row's state word: a state word must begin with "0" to "6", so 7, 8 and 9
// go with a leading zero.
void stateword(std::string& out, int st)
{
    if (st >= 7 && st <= 9)
        out += '0';
    word(out, st);
}

// A rectangle of one colour still growing downwards: columns x1..x2 from row y1.
struct rect {
    int x1, x2, y1;
    uint8_t c;
};

void emit(std::string& out, const rect& r, int y2)
{
    if (r.x1 == r.x2 && r.y1 == y2) {
        out += "pixel ";
        word(out, r.x1);
        out += ' ';
        word(out, r.y1);
    } else {
        out += "block ";
        word(out, r.x1);
        out += ' ';
        word(out, r.y1);
        out += ' ';
        word(out, r.x2);
        out += ' ';
        word(out, y2);
    }
    out += ' ';
    word(out, r.c);
    out += '\n';
}

int commonest(const screen& s)
{
    uint32_t count[256] = {};
    for (uint8_t p : s.pix)
        ++count[p];
    int best = 0;
    for (int c = 1; c < 256; ++c)
        if (count[c] > count[best])
            best = c;
    return best;
}

void picture(std::string& out, const screen& s)
{
    int bg = commonest(s);
    if (bg != 0) {
        out += "block 0 0 319 199 ";
        word(out, bg);
        out += '\n';
    }
    // The runs of the row above, still open, in column order; a run of this row that
    // matches one exactly (same columns, same colour) extends it, the rest close.
    std::vector<rect> open, next;
    for (int y = 0; y <= scrh; ++y) {
        next.clear();
        size_t k = 0;
        for (int x = 0; y < scrh && x < scrw;) {
            uint8_t c = s.pix[y * scrw + x];
            int x1 = x;
            while (x < scrw && s.pix[y * scrw + x] == c)
                ++x;
            if (c == bg)
                continue;
            int x2 = x - 1;
            while (k < open.size() && open[k].x1 < x1)
                emit(out, open[k++], y - 1);
            if (k < open.size() && open[k].x1 == x1 && open[k].x2 == x2 && open[k].c == c)
                next.push_back(open[k++]);
            else
                next.push_back({x1, x2, y, c});
        }
        while (k < open.size())
            emit(out, open[k++], y - 1);
        open.swap(next);
    }
}

}  // namespace

std::string saveprogram(const machine& m, const screen& s)
{
    std::string out;
    out += "position ";
    word(out, m.x);
    out += ' ';
    word(out, m.y);
    out += "\nstate ";
    word(out, m.state);
    out += "\ndirection ";
    out += headingnames[m.dir & 3];
    out += '\n';

    bool any = false;
    for (int st = 0; st < nstates; ++st)
        for (int c = 0; c < ncolors; ++c) {
            if (m.turn[st][c] == 0 && m.output[st][c] == 0 && m.nextstate[st][c] == 0)
                continue;
            if (!any)
                out += "table\n";
            any = true;
            out += "  ";
            stateword(out, st);
            out += ' ';
            word(out, c);
            out += ' ';
            word(out, m.nextstate[st][c]);
            out += ' ';
            word(out, m.output[st][c]);
            out += ' ';
            word(out, m.turn[st][c]);
            out += '\n';
        }
    if (any)
        out += "endtable\n";

    picture(out, s);
    out += "end\n";
    return out;
}
