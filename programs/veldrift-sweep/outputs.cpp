#include "outputs.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "core/soup.h"
#include "core/texts.h"
#include "image/outfile.h"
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

// The temporaries of a batch, for a stop to remove: set only while stops are held
// back, read only by the handler, on the one thread that takes stops.
constexpr size_t batchmost = 256;
const char* volatile pendingtemps[batchmost];
volatile sig_atomic_t npending = 0;

extern "C" void removebatch(int sig)
{
    for (sig_atomic_t i = 0; i < npending; i++)
        unlink(pendingtemps[i]);
    raise(sig);  // SA_RESETHAND: the stop as it would have been, once this returns
}

void catchstopsforbatch()
{
    struct sigaction sa {};
    sa.sa_handler = removebatch;
    sa.sa_flags = SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM}) {
        struct sigaction old {};
        // A stop that the shell ignores (a background job) stays ignored.
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            sigaction(sig, &sa, nullptr);
    }
}

// The batch on the disk, one sync of each folder's file system, and then each file
// under its name.
std::string placebatch(batch& b)
{
    holdstops held;
    std::string err;
    if (!b.files.empty())
        for (const std::string& dir : b.folders) {
            const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0 || syncfs(fd) != 0)
                err = echoword(dir) + ": " + std::strerror(errno);
            if (fd >= 0)
                close(fd);
        }
    for (outfile& f : b.files) {
        if (!err.empty())
            outdiscard(f);
        else
            err = outplace(f);
    }
    b.files.clear();
    npending = 0;
    return err;
}

// A file of --keep or --raw into the batch, or written at once when it is not a
// regular file's.
std::string addtobatch(batch& b, const std::string& name, const void* data, size_t n)
{
    if (b.files.size() >= batchmost)
        if (std::string err = placebatch(b); !err.empty())
            return err;
    holdstops held;
    b.files.reserve(batchmost);  // the handler holds pointers into the names
    outfile& f = b.files.emplace_back();
    std::string err = outopen(f, name);
    if (err.empty()) {
        outwrite(f, data, n);
        err = outclose(f);
    }
    if (!err.empty() || f.temp.empty()) {
        b.files.pop_back();
        return err;
    }
    pendingtemps[npending] = f.temp.c_str();
    npending = npending + 1;
    return "";
}

// A tile's outcome, in the sheet's capitals.
std::string tileoutcome(const outcome& o)
{
    const std::string cls = classof(o);
    if (cls == "walker")
        return "WALKER P" + std::to_string(o.hw.period);
    if (cls == "highway")
        return "HIGHWAY P" + std::to_string(o.hw.period) + " AT " + std::to_string(o.hw.start);
    if (o.cycled)
        return "CYCLE " + std::to_string(o.lambda) + " AT " + std::to_string(o.mu);
    return "RUNNING";
}

std::string nameof(const std::string& name)
{
    return name == "-" ? std::string("standard output") : echoword(name);
}

// Whether a file's name is one a sweep gives the files of --keep (ending .tm) or
// --raw (.raw): rule-N.
bool isrulefile(const std::string& n, const std::string& ending)
{
    return n.size() > 5 + ending.size() && n.starts_with("rule-") && n.ends_with(ending) &&
           n.find_first_not_of("0123456789", 5) == n.size() - ending.size();
}

// The files a folder of --keep or --raw already holds that the sweep could write
// (rule-N.tm, rule-N.raw).
std::vector<std::string> rulefiles(const std::string& dir, const std::string& ending)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (isrulefile(it->path().filename().string(), ending))
            names.push_back(it->path().string());
    }
    return names;
}

}  // namespace

failure checkclashes(const options& o)
{
    // What the sweep reads, all of it before it writes anything but the lines.
    placeset ins;
    for (const std::string& f : o.files)
        ins.add(f);
    for (const std::string& f : o.merge)
        ins.add(f);
    for (const std::string& f : o.read)
        ins.add(f);
    if (!o.picture.empty())
        ins.add(o.picture);
    // What it writes, by option: the lines (into the --resume file when no --output),
    // the sheet, and the files of --keep and --raw that are there already.
    const std::string lines = o.out.empty() ? o.resume : o.out;
    std::vector<std::pair<std::string, std::string>> outs;
    if (!lines.empty())
        outs.emplace_back(o.out.empty() ? "--resume" : "--output", lines);
    if (!o.sheet.empty())
        outs.emplace_back("--sheet", o.sheet);
    for (const auto& [opt, name] : {std::pair<const char*, const std::string&>{"--summary", o.summary},
                                    std::pair<const char*, const std::string&>{"--summary-json", o.summaryjson}})
        if (!name.empty() && name != "-")
            outs.emplace_back(opt, name);
    if (!o.resume.empty() && o.resume != lines)
        ins.add(o.resume);
    std::vector<place> places;
    for (const auto& [opt, name] : outs) {
        const place p = placeof(name);
        if (ins.holds(p))
            return {opt + ": would overwrite its input " + nameof(name), 2};
        for (size_t k = 0; k < places.size(); k++)
            if (places[k] == p)
                return {outs[k].first + " and " + opt + ": would both write " + nameof(name), 2};
        places.push_back(p);
    }
    for (const auto& p : places)
        ins.add(p);
    if (!o.resume.empty())
        ins.add(o.resume);
    const std::pair<const char*, std::string> dirs[] = {{"--keep", o.keep.size() == 2 ? o.keep[1] : ""},
                                                          {"--raw", o.rawdir}};
    for (const auto& [opt, dir] : dirs) {
        if (dir.empty())
            continue;
        const std::string ending = opt == std::string("--keep") ? ".tm" : ".raw";
        for (const std::string& f : rulefiles(dir, ending))
            if (ins.holds(placeof(f)))
                return {std::string(opt) + ": would overwrite " + nameof(f) + ", which the sweep reads or writes", 2};
        // An output not there yet under a name the folder's files take.
        for (size_t k = 0; k < outs.size(); k++) {
            const std::string& name = outs[k].second;
            const std::string base = std::filesystem::path(name).filename().string();
            if (isrulefile(base, ending) && placeof((std::filesystem::path(dir) / base).string()) == places[k])
                return {outs[k].first + " and " + opt + ": would both write " + nameof(name), 2};
        }
    }
    return {};
}

failure readoutputs(const options& o, outputs& to)
{
    if (failure f = checkclashes(o); f.status)
        return f;
    // A sheet that cannot be written (a folder, a missing folder) is told now, not
    // after the whole sweep: its temporary is made and removed. A FIFO or device is
    // opened only at the end, as a reader may wait on it.
    struct stat st;
    if (!o.sheet.empty() && o.sheet != "-" &&
        !(stat(o.sheet.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))) {
        outfile f;
        std::string err = outopen(f, o.sheet);
        outdiscard(f);
        if (!err.empty())
            return {err, 1};
    }
    if (!o.keep.empty()) {
        if (o.keep.size() != 2)
            return {"--keep: FILTER DIR", 2};
        if (std::string err = parsefilter(o.keep[0], to.keep); !err.empty())
            return {"--keep: " + filtererror(o.keep[0], err), 2};
        to.keeping = true;
        std::error_code ec;
        std::filesystem::create_directories(o.keep[1], ec);
        if (ec)
            return {echoword(o.keep[1]) + ": " + ec.message(), 1};
        to.kept.folders.push_back(o.keep[1]);
    }
    if (!o.rawdir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(o.rawdir, ec);
        if (ec)
            return {echoword(o.rawdir) + ": " + ec.message(), 1};
        to.kept.folders.push_back(o.rawdir);
    }
    if (!to.kept.folders.empty())
        catchstopsforbatch();
    for (const std::string& s : o.sheetof) {
        filter f;
        if (std::string err = parsefilter(s, f); !err.empty())
            return {"--sheet-of: " + filtererror(s, err), 2};
        to.sheet = both(to.sheet, f);
    }
    if (!o.where.empty())
        if (std::string err = parsefilter(o.where, to.where); !err.empty())
            return {"--where: " + filtererror(o.where, err), 2};
    to.summing = !o.summary.empty() || !o.summaryjson.empty() || !o.report.empty();
    if (!o.report.empty()) {
        if (std::string err = to.page.open(o.report, o.reportpage); !err.empty())
            return {err, 1};
        to.kept.folders.push_back((std::filesystem::path(o.report) / "thumbs").string());
        if (to.kept.folders.size() == 1)
            catchstopsforbatch();
    }
    return {};
}

failure openlines(const options& o, outputs& to)
{
    to.outpath = o.out.empty() ? o.resume : o.out;
    if (!to.outpath.empty() && to.outpath != "-") {
        to.out = std::fopen(to.outpath.c_str(), o.resume.empty() ? "w" : "a");
        if (!to.out)
            return {"cannot write " + echoword(to.outpath) + ": " + std::strerror(errno), 1};
    }
    return {};
}

bool wantscreen(const options& o, const outputs& to)
{
    return !o.rawdir.empty() || (!o.sheet.empty() && to.cells.size() < o.sheetmax) ||
           (to.page.on && to.page.thumbs < reportthumbs && to.page.count < reportrows);
}

failure writeline(outputs& to, const std::string& line)
{
    if (std::fputs(line.c_str(), to.out) == EOF || std::fflush(to.out) != 0) {
        const int err = errno;
        if (to.out == stdout) {  // told here, so not again by the check of standard output at the end
            __fpurge(stdout);
            clearerr(stdout);
        }
        errno = err;
        return {"cannot write " + echoword(to.outpath.empty() ? "standard output" : to.outpath) + ": " +
                    std::strerror(errno),
                1};
    }
    return {};
}

failure writerule(const options& o, const setting& set, const entry& e, const job& j, outputs& to)
{
    if (!j.err.empty())  // changed since it was checked: no line is better than a wrong one
        return {j.err, 1};
    if (j.nomemory)
        return {"rule " + std::to_string(e.n) + ": out of memory", 1};
    const outcome oc = asthisrule(*j.o, e, set.st);
    const traits tr = !e.canon || !e.c.how.mirror ? j.t : j.hasmirrort ? j.mirrort : mirroredtraits(j.t);
    std::string line = set.plane ? planejsonline(e, j, set.mark) : jsonline(e, oc, j.seconds, set.mark, &tr);
    if (set.soup)
        line = withsoups(line, j.soups);
    flatline members;
    if (to.where.root >= 0 || to.keep.root >= 0 || to.sheet.root >= 0 || to.summing)
        flatten(line, members);
    if (!matches(to.where, members))
        return {};
    if (to.summing)
        to.sum.add(members);
    if (failure f = writeline(to, line); f.status)
        return f;
    auto programof = [&] {
        std::string text;
        if (!e.file.empty()) {
            std::ifstream in(e.file, std::ios::binary);
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } else {
            std::string picture = set.picturetext;
            if (set.soup) {  // the first soup's, the run the line's own figures are of
                auto m = std::make_unique<machine>();
                startup(*m);
                setrule(e.r, set.st, e.colors, *m);
                picture += soupcommands(set.soupof, *m);
            }
            text = programtext(e.r, set.st, e.colors, picture, "rule: turmite " + pegg(e.r));
        }
        return text;
    };
    if (to.page.on) {
        const screen* shown = j.tile ? j.tile.get() : j.last.get();
        const screen thumb = shown ? thisscreen(*shown, e, set) : screen{};
        if (std::string err = to.page.add(members, shown ? &thumb : nullptr, programof()); !err.empty())
            return {err, 1};
        if (!to.page.thumbpath.empty())
            if (std::string err = addtobatch(to.kept, to.page.thumbpath, to.page.thumbpng.data(), to.page.thumbpng.size());
                !err.empty())
                return {err, 1};
    }
    if (to.keeping && matches(to.keep, members)) {
        const std::string name = (std::filesystem::path(o.keep[1]) / ("rule-" + std::to_string(e.n) + ".tm")).string();
        const std::string text = programof();
        std::string err = addtobatch(to.kept, name, text.data(), text.size());
        if (!err.empty())
            return {err, 1};
    }
    // One tile for each set of alike rules: the first that matches.
    const std::string form = e.canon ? e.c.key : "n:" + std::to_string(e.n);
    if (!o.sheet.empty() && to.cells.size() < o.sheetmax && j.last && matches(to.sheet, members) &&
        to.onsheet.insert(form).second) {
        std::string label = std::to_string(e.n);
        std::string why;
        const std::string ant = e.hasrule ? antstring(e.r, &why) : "";
        if (!ant.empty())
            label += " " + ant;
        else if (e.hasrule)
            label += " " + pegg(e.r);
        to.cells.push_back({thisscreen(j.tile ? *j.tile : *j.last, e, set), label, tileoutcome(oc)});
    }
    if (!o.rawdir.empty() && j.last) {
        const screen last = thisscreen(*j.last, e, set);
        const std::string name = (std::filesystem::path(o.rawdir) / ("rule-" + std::to_string(e.n) + ".raw")).string();
        std::string err = addtobatch(to.kept, name, last.pix, sizeof last.pix);
        if (!err.empty())
            return {err, 1};
    }
    return {};
}

std::string writesummaries(const options& o, const summary& sum)
{
    const std::pair<const std::string*, std::string> outs[] = {{&o.summary, sum.text()}, {&o.summaryjson, sum.json()}};
    for (const auto& [name, text] : outs) {
        if (name->empty())
            continue;
        if (*name == "-") {
            std::fwrite(text.data(), 1, text.size(), stdout);  // checked at the end, as all standard output is
            std::fflush(stdout);
            continue;
        }
        holdstops held;
        if (std::string err = writewhole(*name, text.data(), text.size()); !err.empty())
            return err;
    }
    return "";
}

failure closeoutputs(const options& o, outputs& to, failure result)
{
    if (to.out != stdout && std::fclose(to.out) != 0 && !result.status)
        result = {"cannot write " + echoword(to.outpath) + ": " + std::strerror(errno), 1};
    if (std::string err = placebatch(to.kept); !err.empty() && !result.status)
        result = {err, 1};
    if (!result.status && !o.sheet.empty()) {
        holdstops held;
        std::string err = writesheet(o.sheet, to.cells);
        if (!err.empty())
            result = {err, 1};
        else if (to.cells.empty())
            result = {"no rule went on the sheet: " + escapeword(o.sheet) + " is an empty sheet", 0};
    }
    if (result.status == 0 && to.summing)
        if (std::string err = writesummaries(o, to.sum); !err.empty())
            result = {err, 1};
    if (result.status == 0 && to.page.on) {
        holdstops held;
        if (std::string err = to.page.write(to.sum); !err.empty())
            result = {err, 1};
    }
    return result;
}
