/*
 * Works on the JSON lines of earlier sweeps without running a rule. look streams each file through
 * flatten and the filter, and passes the lines that remain to the output, the summary and the
 * report page, which are finished in that order at the end. show finds one line by its number and
 * prints its rule as a program. Both get that program from programof, which needs a setting made
 * by settingof; show then lays the line's recorded start over it with startedas.
 */
#include "look.h"

#include <charconv>
#include <cstring>
#include <fstream>
#include <iostream>

#include "core/machine.h"
#include "core/texts.h"
#include "filter.h"
#include "image/outfile.h"
#include "outputs.h"
#include "reportpage.h"
#include "rules/notation.h"
#include "summary.h"

namespace {

// The start and picture of a sweep as the options say them, read as a sweep reads them.
failure settingof(const options& o, setting& set)
{
    // readinput takes a space before anything else, so this small one keeps it from loading
    // program files or waiting on standard input. The source it fills is thrown away; only the
    // start, colours and picture matter here.
    options given = o;
    given.space = "ant:2";
    given.sample = 0;
    source src;
    return readinput(given, src, set);
}

// The program file of a line's rule: the file it names, or its rule from set's start
// on set's picture; "" and why not.
std::string programof(const flatline& l, const setting& set, std::string& why)
{
    // A line that names a program file gives that file's bytes unchanged, and set is not used. Any
    // other line must carry its rule as a string.
    if (const jvalue* f = l.find("file"); f && f->k == jvalue::string) {
        std::ifstream prog(f->str, std::ios::binary);
        if (!prog) {
            why = "the program file " + escapeword(f->str) + " cannot be read: " + std::strerror(errno);
            return "";
        }
        return std::string(std::istreambuf_iterator<char>(prog), std::istreambuf_iterator<char>());
    }
    const jvalue* r = l.find("rule");
    if (!r || r->k != jvalue::string) {
        why = "it names no rule";
        return "";
    }
    // Lines hold their rule as pegg writes it, so it is read as a turmite even if the sweep was
    // given an ant string.
    const parsed p = parserule("turmite", r->str);
    if (!p.ok()) {
        why = p.error;
        return "";
    }
    return programtext(p.r, set.st, set.colors, set.picturetext, "rule: turmite " + pegg(p.r));
}

}  // namespace

failure look(const options& o)
{
    // What needs the runs themselves, or another mode.
    const std::pair<const char*, bool> runs[] = {{"--space", !o.space.empty()}, {"--sheet", !o.sheet.empty()},
                                                  {"--keep", !o.keep.empty()},   {"--raw", !o.rawdir.empty()},
                                                  {"--resume", !o.resume.empty()}, {"--shard", !o.shard.empty()},
                                                  {"--merge", !o.merge.empty()}, {"program files", !o.files.empty()}};
    // The first option in the table's order that was given is the one named.
    for (const auto& [what, given] : runs)
        if (given)
            return {std::string("--read runs nothing: it takes no ") + what, 2};
    if (failure f = checkclashes(o); f.status)
        return f;
    filter where;
    // Without --where the filter keeps root -1 and matches every line.
    if (!o.where.empty())
        if (std::string err = parsefilter(o.where, where); !err.empty())
            return {"--where: " + filtererror(o.where, err), 2};
    // With --summary alone no lines are written; with --summary and --output both are; with
    // neither a summary nor a report, the lines go to standard output.
    const bool lines = !o.out.empty() || (o.summary.empty() && o.summaryjson.empty() && o.report.empty());
    outfile out;
    if (lines)
        if (std::string err = outopen(out, o.out.empty() ? "-" : o.out); !err.empty())
            return {err, 1};
    summary sum;
    reportpage page;
    setting set;
    // Only the report page needs a start and a picture, for the programs it shows, so they are
    // read only for it.
    if (!o.report.empty()) {
        if (failure f = settingof(o, set); f.status) {
            // Every failure from here to the commit discards the output first, so a partial result
            // is not committed. This is also called when no lines were wanted and out was never
            // opened.
            outdiscard(out);
            return f;
        }
        if (std::string err = page.open(o.report, o.reportpage); !err.empty()) {
            outdiscard(out);
            return {err, 1};
        }
    }
    flatline members;
    for (const std::string& name : o.read) {
        std::ifstream in(name, std::ios::binary);
        if (!in) {
            outdiscard(out);
            return {"cannot read " + escapeword(name) + ": " + std::strerror(errno), 1};
        }
        uint64_t lineno = 0;
        for (std::string line; std::getline(in, line);) {
            lineno++;
            // One line that is not a JSON object, a blank one included, stops the whole read with
            // status 2, whereas show passes over such lines.
            if (!flatten(line, members)) {
                outdiscard(out);
                return {escapeword(name) + ": line " + std::to_string(lineno) + " is not a line of a sweep", 2};
            }
            // A line of no rule (what a sweep records of itself) stays as it is.
            const bool rule = members.find("n") != nullptr;
            // The filter is put only to lines that have an n. The others are copied through below,
            // and reach neither the summary nor the page.
            if (rule && !matches(where, members))
                continue;
            if (!rule) {
                line += '\n';
                if (lines)
                    outwrite(out, line.data(), line.size());
                continue;
            }
            sum.add(members);
            std::string why;
            if (page.on)
                if (std::string err = page.add(members, nullptr, programof(members, set, why)); !err.empty()) {
                    outdiscard(out);
                    return {err, 1};
                }
            line += '\n';
            if (lines)
                outwrite(out, line.data(), line.size());
        }
    }
    // The lines are committed before the summaries and the page are written, so a failure in one
    // of those leaves the output already in place.
    if (lines)
        if (std::string err = outcommit(out); !err.empty())
            return {err, 1};
    if (std::string err = writesummaries(o, sum); !err.empty())
        return {err, 1};
    if (!o.report.empty())
        if (std::string err = page.write(sum); !err.empty())
            return {err, 1};
    return {};
}

// The start and picture a line records (its settings), over what the command line
// gave: a start not given is the line's own; a picture must be the one the line was
// run on, since only its fingerprint is recorded.
static failure startedas(const flatline& members, const options& o, setting& set, const std::string& where)
{
    const jvalue* x = members.find("settings.start.0");
    const jvalue* y = members.find("settings.start.1");
    const jvalue* d = members.find("settings.start.2");
    // A --start on the command line wins. Otherwise all three parts must be there with the right
    // kinds, and a heading that is none of the four names leaves the start as it was.
    if (o.startarg.empty() && x && y && d && x->k == jvalue::number && y->k == jvalue::number &&
        d->k == jvalue::string)
        for (int h = 0; h < 4; h++)
            if (d->str == headingnames[h]) {
                set.st.x = static_cast<int16_t>(x->num);
                set.st.y = static_cast<int16_t>(y->num);
                set.st.dir = static_cast<int16_t>(h);
            }
    const jvalue* pic = members.find("settings.picture");
    // A null picture means the line was run on the blank screen, so there is no fingerprint to
    // compare.
    if (!pic || pic->k != jvalue::string)
        return {};
    if (!set.picture)
        return {escapeword(where) + " was run on a picture (" + echoword(pic->str) + "): give it with --picture", 2};
    // Both sides come from picturefingerprint, so this holds only while that hash stays as it was
    // when the line was written.
    if (picturefingerprint(*set.picture) != pic->str)
        return {"--picture: not the picture " + escapeword(where) + " was run on", 2};
    return {};
}

// Expects o.show to hold the number and the file name. The search stops at the first line with
// that number, even if a later one has it too.
failure show(const options& o)
{
    uint64_t want = 0;
    const std::string& num = o.show[0];
    auto [end, ec] = std::from_chars(num.data(), num.data() + num.size(), want);
    // The whole text has to be digits: 12x stops at the x, so end falls short, and -1 fails at
    // once because want is unsigned.
    if (ec != std::errc() || end != num.data() + num.size() || num.empty())
        return {"--show: expected N FILE, N a line's number, got " + echoword(num), 2};
    std::ifstream in(o.show[1], std::ios::binary);
    if (!in)
        return {"cannot read " + escapeword(o.show[1]) + ": " + std::strerror(errno), 1};
    flatline members;
    for (std::string line; std::getline(in, line);) {
        if (!flatten(line, members))
            continue;
        const jvalue* n = members.find("n");
        if (!n || n->k != jvalue::number || n->num != static_cast<long double>(want))
            continue;
        setting set;
        // A line that names a file needs no setting, as the program comes straight from that file,
        // so --start and --picture are not even read for it.
        if (failure f = members.find("file") ? failure{} : settingof(o, set); f.status)
            return f;
        // After settingof, so that the line's own start replaces the default one rather than being
        // overwritten by it.
        if (!members.find("file"))
            if (failure f = startedas(members, o, set, o.show[1] + ": line " + num); f.status)
                return f;
        std::string why;
        const std::string text = programof(members, set, why);
        // Status 1 when the named program file is at fault, 2 when the line's own rule is missing
        // or cannot be read.
        if (text.empty())
            return {escapeword(o.show[1]) + ": line " + num + ": " + why, members.find("file") ? 1 : 2};
        std::fwrite(text.data(), 1, text.size(), stdout);  // checked at the end, as all standard output is
        return {};
    }
    return {escapeword(o.show[1]) + " has no line " + num, 2};
}
