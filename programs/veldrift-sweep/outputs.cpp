#include "outputs.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/texts.h"
#include "image/outfile.h"
#include "image/rawfile.h"
#include "rules/notation.h"

namespace {

// The final screen of e, from its canonical form's.
screen thisscreen(const screen& s, const entry& e, const setting& set)
{
    if (!e.canon)
        return s;
    uint8_t map[256];
    for (int c = 0; c < 256; c++)
        map[c] = static_cast<uint8_t>(c);
    for (size_t k = 0; k < e.c.how.symbol.size(); k++)
        map[e.colors[k]] = static_cast<uint8_t>(e.colors[static_cast<size_t>(e.c.how.symbol[k])]);
    const mirrorline line = mirrorof(set.st);
    screen t;
    for (int y = 0; y < scrh; y++)
        for (int x = 0; x < scrw; x++)
            t.pix[y * scrw + x] = map[s.pix[e.c.how.mirror ? mirroredpixel(line, x, y) : y * scrw + x]];
    return t;
}

// The words of a list joined by commas, as getline takes them apart: "" is one empty
// word, and a comma at the end adds none.
std::vector<std::string> commawords(const std::string& s)
{
    if (s.empty())
        return {""};
    std::vector<std::string> words;
    for (size_t pos = 0; pos < s.size();) {
        const size_t comma = std::min(s.find(',', pos), s.size());
        words.push_back(s.substr(pos, comma - pos));
        pos = comma + 1;
    }
    return words;
}

// FILTER: words that must all hold, from cycle, running, highway, wrap and all.
std::string checkfilter(const std::vector<std::string>& words)
{
    for (const std::string& w : words)
        if (w != "cycle" && w != "running" && w != "highway" && w != "wrap" && w != "all")
            return "a filter is cycle, running, highway, wrap or all, joined by commas; got " + escapeword(w);
    return "";
}

bool matches(const std::vector<std::string>& words, const outcome& o)
{
    for (const std::string& w : words) {
        if ((w == "cycle" && !o.cycled) || (w == "running" && o.cycled) || (w == "highway" && !o.hw.found()) ||
            (w == "wrap" && !o.wrap))
            return false;
    }
    return true;
}

}  // namespace

failure readoutputs(const options& o, outputs& to)
{
    if (!o.keep.empty()) {
        if (o.keep.size() != 2)
            return {"--keep: FILTER DIR", 2};
        to.keepwords = commawords(o.keep[0]);
        std::string err = checkfilter(to.keepwords);
        if (!err.empty())
            return {"--keep: " + err, 2};
        std::error_code ec;
        std::filesystem::create_directories(o.keep[1], ec);
        if (ec)
            return {escapeword(o.keep[1]) + ": " + ec.message(), 1};
    }
    if (!o.rawdir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(o.rawdir, ec);
        if (ec)
            return {escapeword(o.rawdir) + ": " + ec.message(), 1};
    }
    if (!o.sheetof.empty()) {
        for (const std::string& s : o.sheetof)
            for (const std::string& w : commawords(s))
                to.sheetwords.push_back(w);
        std::string err = checkfilter(to.sheetwords);
        if (!err.empty())
            return {"--sheet-of: " + err, 2};
    }
    return {};
}

failure openlines(const options& o, outputs& to)
{
    to.outpath = o.out.empty() ? o.resume : o.out;
    if (!to.outpath.empty() && to.outpath != "-") {
        to.out = std::fopen(to.outpath.c_str(), o.resume.empty() ? "w" : "a");
        if (!to.out)
            return {"cannot write " + escapeword(to.outpath) + ": " + std::strerror(errno), 1};
    }
    return {};
}

bool wantscreen(const options& o, const outputs& to)
{
    return !o.rawdir.empty() || (!o.sheet.empty() && to.cells.size() < o.sheetmax);
}

failure writerule(const options& o, const setting& set, const entry& e, const job& j, outputs& to)
{
    const outcome oc = asthisrule(j.o, e, set.st);
    const std::string line = jsonline(e, oc, j.seconds, set.mark);
    if (std::fputs(line.c_str(), to.out) == EOF || std::fflush(to.out) != 0)
        return {"cannot write " + escapeword(to.outpath.empty() ? "standard output" : to.outpath) + ": " +
                    std::strerror(errno),
                1};
    if (!to.keepwords.empty() && matches(to.keepwords, oc)) {
        const std::string name = (std::filesystem::path(o.keep[1]) / ("rule-" + std::to_string(e.n) + ".tm")).string();
        std::string text;
        if (!e.file.empty()) {
            std::ifstream in(e.file, std::ios::binary);
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } else {
            text = programtext(e.r, set.st, e.colors, set.picturetext, "rule: turmite " + pegg(e.r));
        }
        std::string err = writewhole(name, text.data(), text.size());
        if (!err.empty())
            return {err, 1};
    }
    if (!o.sheet.empty() && to.cells.size() < o.sheetmax && j.last && matches(to.sheetwords, oc)) {
        std::string label = std::to_string(e.n);
        std::string why;
        const std::string ant = e.hasrule ? antstring(e.r, &why) : "";
        if (!ant.empty())
            label += " " + ant;
        to.cells.push_back({thisscreen(*j.last, e, set), label});
    }
    if (!o.rawdir.empty() && j.last) {
        const screen last = thisscreen(*j.last, e, set);
        const std::string name = (std::filesystem::path(o.rawdir) / ("rule-" + std::to_string(e.n) + ".raw")).string();
        std::string err = writeraw(name.c_str(), last);
        if (!err.empty())
            return {err, 1};
    }
    return {};
}

failure closeoutputs(const options& o, outputs& to, failure result)
{
    if (to.out != stdout && std::fclose(to.out) != 0 && !result.status)
        result = {"cannot write " + escapeword(to.outpath) + ": " + std::strerror(errno), 1};
    if (!result.status && !o.sheet.empty()) {
        std::string err = writesheet(o.sheet, to.cells);
        if (!err.empty())
            result = {err, 1};
        else if (to.cells.empty())
            result = {"no rule went on the sheet: " + escapeword(o.sheet) + " is an empty sheet", 0};
    }
    return result;
}
