// veldrift-rule: program files from the field's rule strings, and back.
//
//   ant STRING, turmite NOTATION   a program file that runs the rule
//   describe FILE                  the file's table in the short forms
//   golly FILE --steps N -o DIR    the world after N steps as a rule file and a
//                                  pattern for the cellular-automaton workbench
//   import PATTERN [-o FILE]       the workbench's turmite pattern as a program file
//
// Exit status: 0 done, 1 a file could not be read, loaded or written, 2 a wrong
// command line, a rule that this machine or the workbench cannot hold, or a pattern
// that is no one machine on the screen.
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../loadfile.h"
#include "core/progfile.h"
#include "core/soup.h"
#include "core/stdoutcheck.h"
#include "core/texts.h"
#include "engine/jump.h"
#include "engine/world.h"
#include "image/outfile.h"
#include "rules/golly.h"
#include "rules/notation.h"
#include "options.h"

namespace {

// A failure: what to say on standard error and the exit status.
struct failure {
    std::string what;
    int status;
};

void say(const std::string& what)
{
    std::fputs(("veldrift-rule: " + what + "\n").c_str(), stderr);
}

// Writes text to path whole or not at all (src/image/outfile.h).
std::string writefile(const std::string& path, const std::string& text)
{
    std::string err = writewhole(path, text.data(), text.size());
    return err.empty() ? err : "cannot write " + err;
}

// An output that would overwrite the file it is made from: refused before anything
// is read, so a slip of the command line loses nothing.
std::string overwrites(const std::string& out, const std::string& in)
{
    placeset ins;
    ins.add(in);
    return in != "-" && out != "-" && ins.holds(placeof(out)) ? "would overwrite " + echoword(in) : "";
}

// The notation's error with the text and a caret under the place; of a long text,
// the stretch around the place.
std::string notationerror(const std::string& kind, const std::string& text, const parsed& p)
{
    constexpr size_t before = 60, most = 200;
    size_t from = p.at > before && text.size() > most ? p.at - before : 0;
    while (from > 0 && (static_cast<unsigned char>(text[from]) & 0xc0) == 0x80)
        from--;
    const std::string shown = (from ? "..." : "") + echoword(std::string_view(text).substr(from), most);
    return "bad " + kind + ": " + p.error + ", at character " + std::to_string(p.at + 1) + "\n  " + shown +
           "\n  " + std::string(p.at - from + (from ? 3 : 0), ' ') + "^";
}

// The soup as picture commands, for the machine the program file loads, so that it
// is the soup veldrift-render --soup paints on the file made without it.
std::string soupcommands(const std::string& souptext, const rule& r, const start& st, const std::vector<int>& colors)
{
    souprecipe recipe;
    readsoup(souptext, recipe);  // checked with the command line
    auto m = std::make_unique<machine>();
    startup(*m);
    setrule(r, st, colors, *m);
    return soupcommands(recipe, *m);
}

failure makeprogram(const std::string& kind, const options& o)
{
    parsed p = parserule(kind, o.text);
    if (!p.ok())
        return {notationerror(kind, o.text, p), 2};
    const rule& r = p.r;
    start st;
    if (!o.startarg.empty() && !parsestart(o.startarg, st))
        return {"--start: expected X,Y,HEADING with X 0..319, Y 0..199 and north, east, south or west, got " +
                    echoword(o.startarg),
                2};
    std::vector<int> colors = o.colors.empty() ? defaultcolors() : o.colors;
    // Every colour given is checked, the ones past the rule's count too: a colour
    // more than the rule has is a slip of the command line, not something to drop.
    for (int c : o.colors)
        if (c < 0 || c > 255)
            return {"--colors: " + std::to_string(c) + " is not a palette colour (0..255)", 2};
    if (colors.size() < static_cast<size_t>(r.colors) ||
        (!o.colors.empty() && colors.size() > static_cast<size_t>(r.colors)))
        return {"--colors: the rule has " + std::to_string(r.colors) + " colours, but " +
                    std::to_string(colors.size()) + (colors.size() == 1 ? " is given" : " are given"),
                2};
    colors.resize(static_cast<size_t>(r.colors));
    for (size_t i = 0; i < colors.size(); i++) {
        if (colors[i] >= ncolors)
            return {"--colors: " + std::to_string(colors[i]) + " has no column in the table (0..63)", 2};
        for (size_t k = 0; k < i; k++)
            if (colors[k] == colors[i])
                return {"--colors: " + std::to_string(colors[i]) + " stands for two symbols", 2};
    }
    if (colors[0] != 0)
        return {"--colors: the first colour stands for the blank screen, so it is 0", 2};

    if (!o.picture.empty() && !o.out.empty())
        if (std::string why = overwrites(o.out, o.picture); !why.empty())
            return {"--output: " + why, 2};
    std::string picture;
    if (!o.picture.empty()) {
        auto w = std::make_unique<world>();
        std::string text;
        std::string err = loadfile(o.picture, *w, &text);
        if (!err.empty())
            return {err, 1};
        picture = picturecommands(text);
        // The commands copied must paint what the file paints.
        auto check = std::make_unique<world>();
        std::string copy = picture + "end\n";
        startup(check->m);
        clearscreen(check->s);
        loadprogram(copy.data(), copy.size(), check->m, check->s);
        if (std::memcmp(check->s.pix, w->s.pix, sizeof w->s.pix) != 0)
            return {"--picture: the picture of " + echoword(o.picture) + " cannot be copied command by command", 1};
    }
    if (!o.souptext.empty())
        picture += soupcommands(o.souptext, r, st, colors);
    std::string text = programtext(r, st, colors, picture, "rule: " + kind + " " + o.text);
    if (o.out.empty() || o.out == "-") {
        std::fwrite(text.data(), 1, text.size(), stdout);  // checked at the end, as all standard output is
        return {"", 0};
    }
    std::string err = writefile(o.out, text);
    return {err, err.empty() ? 0 : 1};
}

failure describe(const options& o)
{
    auto w = std::make_unique<world>();
    std::string err = loadfile(o.file, *w);
    if (!err.empty())
        return {err, 1};
    numbered n = tablerule(w->m);
    if (n.r.states == 0)
        return {"the table uses more than 64 states or colours, more than the notation's table holds here", 2};
    std::string t = "turmite: " + pegg(n.r) + "\n";
    std::string why;
    std::string ant = antstring(n.r, &why);
    t += ant.empty() ? "ant: none: " + why + "\n" : "ant: " + ant + "\n";
    std::string name = gollyname(n.r, &why);
    t += name.empty() ? "golly: none: " + why + "\n" : "golly: " + name + "\n";
    // Appended a piece at a time: g++ 12 warns wrongly (-Wrestrict) on " " + a number here.
    t += "colours:";
    for (int c : n.colors)
        (t += ' ') += std::to_string(c);
    t += "\nstates:";
    for (int s : n.states)
        (t += ' ') += std::to_string(s);
    if (n.renumbered)
        t += "\nnumbered: in the order the machine meets them from its start, symbol i is colour i of the list";
    t += "\nstart: " + std::to_string(w->m.x) + "," + std::to_string(w->m.y) + "," +
         (w->m.dir >= 0 && w->m.dir < 4 ? headingnames[w->m.dir] : std::to_string(w->m.dir)) + " in state " +
         std::to_string(n.startstate) + "\n";
    std::fputs(t.c_str(), stdout);
    return {"", 0};
}

failure golly(const options& o)
{
    auto w = std::make_unique<world>();
    std::string err = loadfile(o.file, *w);
    if (!err.empty())
        return {err, 1};
    // Through a cycle at once, as veldrift-render does: any number of steps of a
    // cycling machine costs no more than its cycle.
    runjump(w->e, w->m, w->s, o.steps);
    gollyworld g;
    err = gollyexport(w->m, w->s, o.steps, g);
    if (!err.empty())
        return {echoword(o.file) + ": " + err, 2};
    // The names come from the table, so they are known only now; nothing is written
    // before both are checked.
    for (const char* ext : {".rule", ".rle"})
        if (std::string why = overwrites((std::filesystem::path(o.out) / (g.name + ext)).string(), o.file);
            !why.empty())
            return {"--output: " + why, 2};
    std::error_code ec;
    std::filesystem::create_directories(o.out, ec);
    if (ec)
        return {echoword(o.out) + ": " + ec.message(), 1};
    for (auto [ext, text] : {std::pair{".rule", &g.rule}, {".rle", &g.pattern}}) {
        err = writefile((std::filesystem::path(o.out) / (g.name + ext)).string(), *text);
        if (!err.empty())
            return {err, 1};
    }
    std::fputs((g.name + "\n").c_str(), stdout);
    return {"", 0};
}

// The whole of a file, or why not.
std::string readwhole(const std::string& path, std::string& text)
{
    constexpr size_t most = size_t(1) << 28;  // far past any pattern the screen holds
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return echoword(path) + ": " + std::strerror(errno);
    char buf[65536];
    for (size_t k; (k = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() < most;)
        text.append(buf, k);
    const bool bad = std::ferror(f) != 0;
    std::fclose(f);
    if (bad)
        return echoword(path) + ": cannot be read";
    if (text.size() >= most)
        return echoword(path) + ": larger than any pattern of the screen";
    return "";
}

failure import(const options& o)
{
    if (!o.out.empty())
        if (std::string why = overwrites(o.out, o.file); !why.empty())
            return {"--output: " + why, 2};
    std::string text;
    if (std::string err = readwhole(o.file, text); !err.empty())
        return {err, 1};
    gollypattern p;
    if (std::string err = readgollypattern(text, p); !err.empty())
        return {echoword(o.file) + ": not a pattern that veldrift-rule reads: " + err, 1};
    // The rule file beside the pattern, named by the rule; a name that could lead
    // elsewhere (a / or ..) names none.
    std::string ruletext;
    if (gollyfilename(p.rule)) {
        const std::string beside = (std::filesystem::path(o.file).parent_path() / (p.rule + ".rule")).string();
        if (std::filesystem::is_regular_file(beside))
            if (std::string err = readwhole(beside, ruletext); !err.empty())
                return {err, 1};
    }
    std::string program;
    if (std::string err = gollyimport(p, ruletext, "golly: rule " + echoword(p.rule) + ", from Golly", program);
        !err.empty())
        return {echoword(o.file) + ": " + err, 2};
    if (o.out.empty() || o.out == "-") {
        std::fwrite(program.data(), 1, program.size(), stdout);  // checked at the end
        return {"", 0};
    }
    std::string err = writefile(o.out, program);
    return {err, err.empty() ? 0 : 1};
}

}  // namespace

int main(int argc, char** argv)
{
    options o;
    if (int rc = readoptions(argc, argv, o); rc >= 0)
        return finishstdout("veldrift-rule", rc);
    failure f;
    if (o.command == "describe")
        f = describe(o);
    else if (o.command == "golly")
        f = golly(o);
    else if (o.command == "import")
        f = import(o);
    else
        f = makeprogram(o.command, o);
    if (!f.what.empty()) {
        std::string what = f.what;
        if (!what.empty() && what.back() == '\n')
            what.pop_back();
        say(what);
    }
    return finishstdout("veldrift-rule", f.status);
}
