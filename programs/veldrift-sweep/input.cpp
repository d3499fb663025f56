/*
 * Turns the command line's choice of rules into a source that hands out one entry at a time, and
 * the start, steps, colours, picture and soup into a setting. readinput has to run first: it fills
 * both, and alikeforms, markof and nextentry work from what it left there. nextentry advances the
 * source's own counter, so entries come once each and in input order. packrule and towaiting
 * shrink an entry while it waits, and unpackrule and fromwaiting bring it back. markof hashes the
 * input and the settings into the id that ties lines to their sweep.
 */
#include "input.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <random>
#include <set>

#include "../loadfile.h"
#include "core/texts.h"
#include "engine/world.h"

namespace {

// K distinct numbers below count, in the order drawn: the same for the same seed on
// every machine (the generator's output is fixed by the standard; the range is cut
// by multiplying, not by a library distribution).
std::vector<uint64_t> drawsample(uint64_t k, uint64_t count, uint64_t seed)
{
    std::vector<uint64_t> out;
    // Asking for as many as there are, or more, gives every number in rising order and leaves the
    // seed out of it. Without this case the loop below could not end for k above count, as it
    // waits for k different numbers.
    if (k >= count) {
        for (uint64_t i = 0; i < count; i++)
            out.push_back(i);
        return out;
    }
    std::mt19937_64 gen(seed);
    std::set<uint64_t> seen;
    while (out.size() < k) {
        // The 128-bit product's upper half is always below count: with count 10, a draw of 2^63
        // gives 5 and the largest draw gives 9.
        const uint64_t v = static_cast<uint64_t>((static_cast<unsigned __int128>(gen()) * count) >> 64);
        // A number drawn before is dropped and another draw made; the set only spots repeats,
        // while out keeps the order drawn.
        if (seen.insert(v).second)
            out.push_back(v);
    }
    return out;
}

// Whether the picture looks the same mirrored across the start's line of heading,
// and whether it is blank.
bool mirrorsafe(const setting& set)
{
    if (!set.picture)
        return true;
    const mirrorline line = mirrorof(set.st);
    // Every pixel is held against its mirror partner, and a single difference is enough to keep
    // mirror images apart.
    for (int y = 0; y < scrh; y++)
        for (int x = 0; x < scrw; x++)
            if (set.picture->pix[y * scrw + x] != set.picture->pix[mirroredpixel(line, x, y)])
                return false;
    return true;
}

// A picture that was given but holds only 0 counts as blank, just as no picture does, so it does
// not stop colours from being renamed.
bool blankpicture(const setting& set)
{
    if (!set.picture)
        return true;
    for (uint8_t p : set.picture->pix)
        if (p)
            return false;
    return true;
}

// A fingerprint of text (FNV-1a), as 16 hex digits.
std::string fingerprint(const std::string& text)
{
    uint64_t h = 1469598103934665603ull;
    // Read as unsigned so that bytes from 128 up are not sign-extended, which would change the
    // upper bits of the hash.
    for (unsigned char ch : text)
        h = (h ^ ch) * 1099511628211ull;
    // 16 digits and the closing zero; the width pads small values with zeros, so the length is
    // fixed.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return hex;
}

}  // namespace

std::string picturefingerprint(const screen& s)
{
    // The length is passed along because pixels of 0 are ordinary data here and would otherwise
    // end the string.
    return fingerprint(std::string(reinterpret_cast<const char*>(s.pix), sizeof s.pix));
}

// One source of rules is taken, in this order: a space, then program files, then standard input,
// which is read to its end. Status 2 stands for a wrong option and 1 for a file that would not
// load. On a failure src and set may be partly filled.
failure readinput(const options& o, source& src, setting& set)
{
    if (!o.space.empty()) {
        std::string err = parsespace(o.space, o.turns, src.sp);
        if (!err.empty())
            return {echoword(err, 1000), 2};  // it quotes what it was given
        src.fromspace = true;
        if (o.sample) {
            src.drawn = drawsample(o.sample, src.sp.count, o.seed);
            src.count = src.drawn.size();
        } else {
            src.count = src.sp.count;
        }
    } else if (!o.files.empty()) {
        // The files are loaded here only to find a bad one before anything runs. The world is
        // dropped afterwards and just the names are kept.
        auto w = std::make_unique<world>();
        for (const std::string& f : o.files) {
            std::string err = loadfile(f, *w);
            if (!err.empty())
                return {err, 1};
        }
        src.files = o.files;
        src.count = o.files.size();
    } else {
        std::string line;
        while (std::getline(std::cin, line)) {
            // Blanks at both ends and a trailing carriage return are cut: two spaces, LR and a
            // return give a=2, b=3 and a text of length 2. Blank lines and # lines are skipped, so
            // no text in given is empty, and nextentry and markof rely on that when they look at
            // text[0].
            size_t a = line.find_first_not_of(" \t\r"), b = line.find_last_not_of(" \t\r");
            if (a == std::string::npos || line[a] == '#')
                continue;
            src.given.push_back(line.substr(a, b - a + 1));
        }
        src.given.shrink_to_fit();
        src.count = src.given.size();
    }
    if (o.sample && o.space.empty())
        return {"--sample draws from a --space", 2};
    if (!o.startarg.empty() && !parsestart(o.startarg, set.st))
        return {"--start: expected X,Y,HEADING with X 0..319, Y 0..199 and north, east, south or west, got " +
                    echoword(o.startarg),
                2};
    set.colors = defaultcolors();
    set.steps = o.steps;
    if (!o.picture.empty()) {
        // The picture is whatever the loaded program leaves on the world's screen, copied out
        // before the world goes. picturetext first receives the file's text and is then cut down
        // to its picture commands.
        auto w = std::make_unique<world>();
        std::string err = loadfile(o.picture, *w, &set.picturetext);
        if (!err.empty())
            return {err, 1};
        set.picture = std::make_unique<screen>(w->s);
        set.picturetext = picturecommands(set.picturetext);
    }
    if (!o.souptext.empty()) {
        set.soup = true;
        readsoup(o.souptext, set.soupof);  // checked with the command line
        set.soups = o.soups;
    }
    return {};
}

alike alikeforms(const options& o, const setting& set)
{
    // On the plane every rule runs as itself: a mirror image there is not the screen's.
    const bool canon = o.canonical && !o.nocanonical && !set.soup && !o.plane;
    return {canon, mirrorsafe(set), blankpicture(set)};
}

// Finds the smallest top left corner that holds every action that is not blank. If row 0 last has
// one in column 1 and row 2 in column 4, with nothing beyond, rows is 3, cols is 5 and 15 cells
// are kept, the blank row 1 among them. A wholly blank table packs to no cells.
packedrule packrule(const rule& r)
{
    packedrule p;
    p.states = r.states;
    p.colors = r.colors;
    p.absolute = r.absolute;
    static const action blank[ncolors] = {};
    auto isblank = [](const action& a) { return a.write == 0 && a.turn == 0 && a.next == 0; };
    for (int s = 0; s < nstates; s++)
        if (std::memcmp(r.act[s], blank, sizeof blank) != 0) {
            p.rows = s + 1;
            // Starts at the width reached so far, since a column already inside the corner cannot
            // widen it.
            for (int c = p.cols; c < ncolors; c++)
                if (!isblank(r.act[s][c]))
                    p.cols = c + 1;
        }
    p.cells.reserve(static_cast<size_t>(p.rows * p.cols));
    for (int s = 0; s < p.rows; s++)
        p.cells.insert(p.cells.end(), r.act[s], r.act[s] + p.cols);
    return p;
}

void unpackrule(const packedrule& p, rule& r)
{
    r.states = p.states;
    r.colors = p.colors;
    r.absolute = p.absolute;
    // Clears what r held before, as the copy below writes only the packed corner. All zero bytes
    // are the blank action that packrule left out.
    std::memset(r.act, 0, sizeof r.act);
    for (int s = 0; s < p.rows; s++)
        std::copy_n(&p.cells[static_cast<size_t>(s * p.cols)], p.cols, r.act[s]);
}

// Moves the strings and colours out of e, so the caller must not count on them afterwards. Without
// a rule both packed rules stay empty.
waitingentry towaiting(entry&& e)
{
    waitingentry w;
    w.n = e.n;
    w.hasindex = e.hasindex;
    w.index = e.index;
    w.file = std::move(e.file);
    w.hasrule = e.hasrule;
    if (e.hasrule)
        w.r = packrule(e.r);
    w.colors = std::move(e.colors);
    w.canon = e.canon;
    if (e.hasrule)
        w.cr = packrule(e.c.r);
    w.how = std::move(e.c.how);
    w.key = std::move(e.c.key);
    w.input = std::move(e.input);
    w.error = std::move(e.error);
    return w;
}

void fromwaiting(const waitingentry& w, entry& e)
{
    e.n = w.n;
    e.hasindex = w.hasindex;
    e.index = w.index;
    e.file = w.file;
    e.hasrule = w.hasrule;
    // Done even when there is no rule: an empty pack clears the table, so a reused e keeps nothing
    // of its last rule.
    unpackrule(w.r, e.r);
    e.colors = w.colors;
    e.canon = w.canon;
    unpackrule(w.cr, e.c.r);
    e.c.how = w.how;
    e.c.key = w.key;
    e.input = w.input;
    e.error = w.error;
}

bool nextentry(source& src, entry& e, const alike& forms, const setting& set)
{
    if (src.next >= src.count)
        return false;
    e = entry{};
    // The number is used up before the rule is read, so a rule that cannot be read still has its
    // own n and later ones do not shift.
    e.n = src.next++;
    if (!src.files.empty()) {
        e.file = src.files[e.n];
        return true;
    }
    if (src.fromspace) {
        // With drawn holding 7 and 2, entry 1 is rule 2 of the space; with no sample the entry's
        // number is the index itself.
        const uint64_t i = src.drawn.empty() ? e.n : src.drawn[e.n];
        e.hasindex = true;
        e.index = i;
        e.r = ruleat(src.sp, i);
    } else {
        const std::string& text = src.given[e.n];
        // An opening brace marks the turmite notation; anything else is read as an ant string.
        parsed p = parserule(text[0] == '{' ? "turmite" : "ant", text);
        if (!p.ok()) {
            e.input = text;
            // p.at counts from 0 and the message from 1, within the trimmed text.
            e.error = p.error + ", at character " + std::to_string(p.at + 1);
            return true;
        }
        e.r = p.r;
    }
    e.hasrule = true;
    e.colors = set.colors;
    // One colour for each of the rule's own and at least one; a rule with more than the default
    // list has gets zeros for the rest.
    e.colors.resize(static_cast<size_t>(std::max(e.r.colors, 1)));
    e.canon = forms.canon;
    e.c = canonicalform(e.r, forms.canon && forms.mirror, forms.canon && forms.rename);
    // With forms not counted alike, the rule stands for itself and its key is its entry number,
    // which no other entry of this source shares.
    if (!forms.canon) {
        e.c.r = e.r;
        e.c.key = std::to_string(e.n);
    }
    return true;
}

// Needs src and set as readinput filled them. Changing the text hashed here, even its order,
// changes the id of the same sweep.
sweepmark markof(const options& o, const source& src, const setting& set)
{
    // Everything a line's figures hang on, written out and hashed (FNV-1a): a shard,
    // the threads and the outputs chosen change none of them.
    std::string what = "steps " + std::to_string(set.steps) + "\nstart " + std::to_string(set.st.x) + "," +
                       std::to_string(set.st.y) + "," + std::to_string(set.st.dir) +
                       "\ncanonical " + (alikeforms(o, set).canon ? "1" : "0") + "\n";
    if (src.fromspace)
        what += "space " + o.space + " " + o.turns + " sample " + std::to_string(o.sample) + " seed " +
                std::to_string(o.seed) + "\n";
    for (const std::string& f : src.files)
        what += "file " + f + "\n";
    for (const std::string& text : src.given) {
        const parsed p = parserule(text[0] == '{' ? "turmite" : "ant", text);
        // A rule that can be read goes in as pegg writes it, so two spellings that read as the
        // same rule count the same; one that cannot goes in as its raw text.
        what += (p.ok() ? "rule " + pegg(p.r) : "unread " + text) + "\n";
    }
    if (set.picture)
        what.append(reinterpret_cast<const char*>(set.picture->pix), sizeof set.picture->pix);
    // Soup and plane add their parts only when asked for, so other sweeps hash the same text as if
    // these options were not there.
    if (set.soup)
        what += "soup " + o.souptext + " soups " + std::to_string(set.soups) + "\n";
    if (o.plane)
        what += "world plane\n";
    sweepmark mark;
    mark.id = fingerprint(what);
    mark.of = src.count;
    // The settings as the line gives them: none holds a quote or a backslash (the
    // space and the turns were checked, the rest are numbers and names).
    // Appended a piece at a time: g++ 12 warns wrongly (-Wrestrict) on a literal
    // joined to a string here.
    std::string& t = mark.settings;
    // startedas in look.cpp reads these names back, with the start's x, y and heading at places 0,
    // 1 and 2, so the two must change together.
    t = "{\"steps\":";
    t += std::to_string(set.steps);
    t += ",\"start\":[";
    t += std::to_string(set.st.x);
    t += ",";
    t += std::to_string(set.st.y);
    t += ",\"";
    t += headingnames[set.st.dir & 3];
    t += "\"],\"picture\":";
    // A string here means the sweep ran on a picture, null that it ran on the blank screen;
    // startedas tells them apart by the kind of the value.
    if (set.picture) {
        t += "\"";
        t += picturefingerprint(*set.picture);
        t += "\"";
    } else {
        t += "null";
    }
    t += ",\"alike\":";
    t += alikeforms(o, set).canon ? "\"once\"" : "\"each\"";
    if (src.fromspace) {
        mark.settings += ",\"space\":\"" + o.space + "\",\"turns\":\"" + o.turns + "\"";
        if (o.sample)
            mark.settings += ",\"sample\":" + std::to_string(o.sample) + ",\"seed\":" + std::to_string(o.seed);
    }
    if (set.soup) {  // the soup was checked as the command line was read
        t += ",\"soup\":\"";
        t += o.souptext;
        t += "\",\"soupcount\":";
        t += std::to_string(set.soups);
    }
    if (o.plane)
        t += ",\"world\":\"plane\"";
    mark.settings += "}";
    return mark;
}
