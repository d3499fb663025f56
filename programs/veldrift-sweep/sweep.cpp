// veldrift-sweep: classifies rules by the thousand. Each rule runs from the blank
// screen (or a starting picture) for up to N steps, a thread per core, and gets one
// JSON line, in input order, flushed as it is written, so a killed run keeps every
// line before the rules in flight and --resume carries on from there.
//
// Rules that behave alike (mirror images, states or colours renamed) run once as
// their canonical form, and each is reported as itself.
//
// Exit status: 0 done, 1 a file could not be read or written, 2 a wrong command
// line or input.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "../loadfile.h"
#include "core/progfile.h"
#include "core/texts.h"
#include "engine/world.h"
#include "image/outfile.h"
#include "image/rawfile.h"
#include "options.h"
#include "report.h"
#include "sheet.h"
#include "sweep/classify.h"
#include "sweep/space.h"

namespace {

struct failure {
    std::string what;
    int status = 0;
};

void say(const std::string& what)
{
    std::fputs(("veldrift-sweep: " + what + "\n").c_str(), stderr);
}

// The run a set of alike rules shares.
struct job {
    entry e;  // the first rule that asked for it; it runs e.c.r, or e.file as loaded
    outcome o;
    double seconds = 0;
    std::unique_ptr<screen> last;  // the final screen, while a sheet may want it
    bool wantscreen = false;
    std::atomic<bool> done{false};
};

// What every run starts from.
struct setting {
    start st;
    std::vector<int> colors;
    std::unique_ptr<screen> picture;  // null: the blank screen
    std::string picturetext;          // its commands, for the kept program files
    uint64_t steps = 0;
};

// What a thread of the pool runs its jobs in, made once: the worlds of a group and
// the classifier's workspace.
struct threadwork {
    std::vector<std::unique_ptr<world>> worlds;
    workspace classifying;
};

// Jobs run together: their cycle searches side by side (classifymany). Each is timed
// as its share of the group's time.
void runjobs(threadwork& work, const setting& set, job* const js[], int k)
{
    while (work.worlds.size() < static_cast<size_t>(k))
        work.worlds.push_back(std::make_unique<world>());
    world* w[lockstep];
    outcome o[lockstep];
    for (int i = 0; i < k; i++) {
        job& j = *js[i];
        w[i] = work.worlds[i].get();
        startup(w[i]->m);
        clearscreen(w[i]->s);
        if (!j.e.file.empty()) {
            loadfile(j.e.file, *w[i]);  // read once already, when the input was checked
        } else {
            setrule(j.e.c.r, set.st, set.colors, w[i]->m);
            if (set.picture)
                w[i]->s = *set.picture;
        }
    }
    const auto t0 = std::chrono::steady_clock::now();
    classifymany(work.classifying, w, k, set.steps, o);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / k;
    for (int i = 0; i < k; i++) {
        job& j = *js[i];
        j.o = o[i];
        j.seconds = seconds;
        if (j.wantscreen)
            j.last = std::make_unique<screen>(w[i]->s);
    }
}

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

// The rules to run, one at a time in input order.
struct source {
    const options* o = nullptr;
    space sp;
    bool fromspace = false;
    std::vector<uint64_t> drawn;      // a sample's space numbers, in the order drawn
    std::vector<rule> given;          // rules read from standard input
    std::vector<std::string> files;   // program files
    uint64_t count = 0, next = 0;
};

// K distinct numbers below count, in the order drawn: the same for the same seed on
// every machine (the generator's output is fixed by the standard; the range is cut
// by multiplying, not by a library distribution).
std::vector<uint64_t> drawsample(uint64_t k, uint64_t count, uint64_t seed)
{
    std::vector<uint64_t> out;
    if (k >= count) {
        for (uint64_t i = 0; i < count; i++)
            out.push_back(i);
        return out;
    }
    std::mt19937_64 gen(seed);
    std::set<uint64_t> seen;
    while (out.size() < k) {
        const uint64_t v = static_cast<uint64_t>((static_cast<unsigned __int128>(gen()) * count) >> 64);
        if (seen.insert(v).second)
            out.push_back(v);
    }
    return out;
}

// Which share of --shard I/N a rule falls in: alike rules stay together, so each
// canonical form runs in one share only.
uint64_t shareof(const entry& e)
{
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    const std::string& key = e.canon ? e.c.key : std::to_string(e.n);
    for (unsigned char ch : key)
        h = (h ^ ch) * 1099511628211ull;
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ull;
    return h ^ (h >> 32);
}

failure readinput(const options& o, source& src, setting& set)
{
    src.o = &o;
    if (!o.space.empty()) {
        std::string err = parsespace(o.space, o.turns, src.sp);
        if (!err.empty())
            return {err, 2};
        src.fromspace = true;
        if (o.sample) {
            src.drawn = drawsample(o.sample, src.sp.count, o.seed);
            src.count = src.drawn.size();
        } else {
            src.count = src.sp.count;
        }
    } else if (!o.files.empty()) {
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
        uint64_t lineno = 0;
        while (std::getline(std::cin, line)) {
            lineno++;
            size_t a = line.find_first_not_of(" \t\r"), b = line.find_last_not_of(" \t\r");
            if (a == std::string::npos || line[a] == '#')
                continue;
            std::string text = line.substr(a, b - a + 1);
            parsed p = parserule(text[0] == '{' ? "turmite" : "ant", text);
            if (!p.ok())
                return {"standard input, line " + std::to_string(lineno) + ": " + p.error + ", at character " +
                            std::to_string(p.at + 1) + ": " + escapeword(text),
                        2};
            src.given.push_back(p.r);
        }
        src.count = src.given.size();
    }
    if (o.sample && o.space.empty())
        return {"--sample draws from a --space", 2};
    if (!o.startarg.empty() && !parsestart(o.startarg, set.st))
        return {"--start: expected X,Y,HEADING with X 0..319, Y 0..199 and north, east, south or west, got " +
                    escapeword(o.startarg),
                2};
    set.colors = defaultcolors();
    set.steps = o.steps;
    if (!o.picture.empty()) {
        auto w = std::make_unique<world>();
        std::string err = loadfile(o.picture, *w, &set.picturetext);
        if (!err.empty())
            return {err, 1};
        set.picture = std::make_unique<screen>(w->s);
        set.picturetext = picturecommands(set.picturetext);
    }
    return {};
}

// Whether the picture looks the same mirrored across the start's line of heading,
// and whether it is blank.
bool mirrorsafe(const setting& set)
{
    if (!set.picture)
        return true;
    const mirrorline line = mirrorof(set.st);
    for (int y = 0; y < scrh; y++)
        for (int x = 0; x < scrw; x++)
            if (set.picture->pix[y * scrw + x] != set.picture->pix[mirroredpixel(line, x, y)])
                return false;
    return true;
}

bool blankpicture(const setting& set)
{
    if (!set.picture)
        return true;
    for (uint8_t p : set.picture->pix)
        if (p)
            return false;
    return true;
}

bool nextentry(source& src, entry& e, bool canon, bool mirror, bool rename, const setting& set)
{
    if (src.next >= src.count)
        return false;
    e = entry{};
    e.n = src.next++;
    if (!src.files.empty()) {
        e.file = src.files[e.n];
        return true;
    }
    if (src.fromspace) {
        const uint64_t i = src.drawn.empty() ? e.n : src.drawn[e.n];
        e.index = static_cast<int64_t>(i);
        e.r = ruleat(src.sp, i);
    } else {
        e.r = src.given[e.n];
    }
    e.hasrule = true;
    e.colors = set.colors;
    e.colors.resize(static_cast<size_t>(std::max(e.r.colors, 1)));
    e.canon = canon;
    e.c = canonicalform(e.r, canon && mirror, canon && rename);
    if (!canon) {
        e.c.r = e.r;
        e.c.key = std::to_string(e.n);
    }
    return true;
}

// The lines of a file that are whole and numbered, by number; a torn last line
// (a run killed while writing it) is cut off when cut is set.
failure readlines(const std::string& path, std::map<int64_t, std::string>& lines, bool cut)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {"cannot read " + escapeword(path) + ": " + std::strerror(errno), 1};
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t pos = 0, whole = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos)
            break;
        std::string line = text.substr(pos, nl - pos);
        const int64_t n = linenumber(line);
        if (n < 0)
            return {escapeword(path) + ": line " + std::to_string(lines.size() + 1) + " is not a line of a sweep", 2};
        lines.emplace(n, line + "\n");
        pos = nl + 1;
        whole = pos;
    }
    if (cut && whole < text.size() && truncate(path.c_str(), static_cast<off_t>(whole)) != 0)
        return {"cannot cut the torn last line of " + escapeword(path) + ": " + std::strerror(errno), 1};
    return {};
}

failure merge(const options& o)
{
    std::map<int64_t, std::string> lines;
    for (const std::string& f : o.merge) {
        failure r = readlines(f, lines, false);
        if (r.status)
            return r;
    }
    std::string all;
    for (auto& [n, line] : lines)
        all += line;
    if (o.out.empty() || o.out == "-") {
        if (std::fwrite(all.data(), 1, all.size(), stdout) != all.size() || std::fflush(stdout) != 0)
            return {"cannot write to standard output", 1};
        return {};
    }
    std::string err = writewhole(o.out, all.data(), all.size());
    return {err, err.empty() ? 0 : 1};
}

std::string duration(double s)
{
    const long t = static_cast<long>(s + 0.5);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", t / 3600, t / 60 % 60, t % 60);
    return buf;
}

failure sweep(const options& o)
{
    source src;
    setting set;
    failure f = readinput(o, src, set);
    if (f.status)
        return f;
    std::vector<std::string> keepwords, sheetwords;
    if (!o.keep.empty()) {
        if (o.keep.size() != 2)
            return {"--keep: FILTER DIR", 2};
        keepwords = commawords(o.keep[0]);
        std::string err = checkfilter(keepwords);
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
                sheetwords.push_back(w);
        std::string err = checkfilter(sheetwords);
        if (!err.empty())
            return {"--sheet-of: " + err, 2};
    }
    uint64_t shard = 0, shards = 1;
    if (!o.shard.empty()) {
        const size_t slash = o.shard.find('/');
        auto rd = [](std::string_view s, uint64_t& v) {
            auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
            return ec == std::errc() && end == s.data() + s.size();
        };
        if (slash == std::string::npos || !rd(std::string_view(o.shard).substr(0, slash), shard) ||
            !rd(std::string_view(o.shard).substr(slash + 1), shards) || shards == 0 || shard >= shards)
            return {"--shard: expected I/N with 0 <= I < N, got " + escapeword(o.shard), 2};
    }

    std::set<int64_t> done;
    std::string outpath = o.out;
    if (!o.resume.empty()) {
        if (outpath.empty())
            outpath = o.resume;
        if (std::filesystem::exists(o.resume)) {
            std::map<int64_t, std::string> lines;
            failure r = readlines(o.resume, lines, true);
            if (r.status)
                return r;
            for (auto& [n, line] : lines)
                done.insert(n);
        }
    }
    FILE* out = stdout;
    if (!outpath.empty() && outpath != "-") {
        out = std::fopen(outpath.c_str(), o.resume.empty() ? "w" : "a");
        if (!out)
            return {"cannot write " + escapeword(outpath) + ": " + std::strerror(errno), 1};
    }

    const bool canon = o.canonical && !o.nocanonical;
    const bool mirror = mirrorsafe(set), rename = blankpicture(set);
    const unsigned nthreads = o.threads ? o.threads : std::max(1u, std::thread::hardware_concurrency());

    // The jobs waiting for a thread, and the lines waiting for their job, in order.
    std::mutex mu;
    std::condition_variable wake, finished;
    std::deque<std::shared_ptr<job>> queue;
    bool closing = false;
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < nthreads; t++)
        pool.emplace_back([&] {
            threadwork work;
            for (;;) {
                // as many waiting jobs as run side by side, or fewer when too few wait
                // for every thread to have a full group
                std::shared_ptr<job> js[lockstep];
                job* group[lockstep];
                int k = 0;
                {
                    std::unique_lock lock(mu);
                    wake.wait(lock, [&] { return closing || !queue.empty(); });
                    if (queue.empty())
                        return;
                    const size_t take = std::clamp<size_t>(queue.size() / nthreads, 1, lockstep);
                    while (static_cast<size_t>(k) < take) {
                        js[k] = queue.front();
                        group[k] = js[k].get();
                        queue.pop_front();
                        k++;
                    }
                }
                runjobs(work, set, group, k);
                {
                    std::lock_guard lock(mu);
                    for (int i = 0; i < k; i++)
                        js[i]->done = true;
                }
                finished.notify_all();
            }
        });

    std::unordered_map<std::string, std::shared_ptr<job>> runs;
    std::deque<std::pair<entry, std::shared_ptr<job>>> pending;
    std::vector<sheetcell> cells;
    const size_t window = static_cast<size_t>(nthreads) * 64;
    const bool progress = isatty(STDERR_FILENO);
    const auto t0 = std::chrono::steady_clock::now();
    auto lastshown = t0;
    uint64_t written = 0, mine = 0;  // lines written; rules in this share
    failure result;
    entry e;
    bool more = true;
    for (;;) {
        while (more && pending.size() < window) {
            more = nextentry(src, e, canon, mirror, rename, set);
            if (!more)
                break;
            if (shards > 1 && shareof(e) % shards != shard)
                continue;
            mine++;
            if (done.count(static_cast<int64_t>(e.n)))
                continue;
            const std::string key = e.file.empty() ? e.c.key : "file:" + std::to_string(e.n);
            std::shared_ptr<job>& j = runs[key];
            const bool wantscreen = !o.rawdir.empty() || (!o.sheet.empty() && cells.size() < o.sheetmax);
            // A run's final screen is let go once no line waits for it (64 KB each,
            // for every run of a space); a later rule alike that needs it runs again.
            if (!j || (wantscreen && j->done && !j->last)) {
                j = std::make_shared<job>();
                j->e = e;
                j->wantscreen = wantscreen;
                std::lock_guard lock(mu);
                queue.push_back(j);
                wake.notify_one();
            }
            pending.emplace_back(e, j);
        }
        if (pending.empty())
            break;
        auto& [pe, pj] = pending.front();
        {
            std::unique_lock lock(mu);
            finished.wait(lock, [&] { return pj->done.load(); });
        }
        const outcome oc = asthisrule(pj->o, pe, set.st);
        const std::string line = jsonline(pe, oc, pj->seconds);
        if (std::fputs(line.c_str(), out) == EOF || std::fflush(out) != 0) {
            result = {"cannot write " + escapeword(outpath.empty() ? "standard output" : outpath) + ": " +
                          std::strerror(errno),
                      1};
            break;
        }
        written++;
        if (!keepwords.empty() && matches(keepwords, oc)) {
            const std::string name = (std::filesystem::path(o.keep[1]) / ("rule-" + std::to_string(pe.n) + ".tm")).string();
            std::string text;
            if (!pe.file.empty()) {
                std::ifstream in(pe.file, std::ios::binary);
                text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            } else {
                text = programtext(pe.r, set.st, pe.colors, set.picturetext, "rule: turmite " + pegg(pe.r));
            }
            std::string err = writewhole(name, text.data(), text.size());
            if (!err.empty()) {
                result = {err, 1};
                break;
            }
        }
        if (!o.sheet.empty() && cells.size() < o.sheetmax && pj->last && matches(sheetwords, oc)) {
            std::string label = std::to_string(pe.n);
            std::string why;
            const std::string ant = pe.hasrule ? antstring(pe.r, &why) : "";
            if (!ant.empty())
                label += " " + ant;
            cells.push_back({thisscreen(*pj->last, pe, set), label});
        }
        if (!o.rawdir.empty() && pj->last) {
            const screen last = thisscreen(*pj->last, pe, set);
            const std::string name = (std::filesystem::path(o.rawdir) / ("rule-" + std::to_string(pe.n) + ".raw")).string();
            std::string err = writeraw(name.c_str(), last);
            if (!err.empty()) {
                result = {err, 1};
                break;
            }
        }
        // The map of runs holds one reference and this line another.
        if (pj.use_count() <= 2)
            pj->last.reset();
        pending.pop_front();
        const auto now = std::chrono::steady_clock::now();
        if (progress && (now - lastshown > std::chrono::milliseconds(250) || (!more && pending.empty()))) {
            lastshown = now;
            const double secs = std::chrono::duration<double>(now - t0).count();
            const double rate = written / std::max(secs, 1e-9);
            const uint64_t total = more ? src.count / shards : mine;  // about, for a share, until all are read
            std::string line2 = "\r" + std::to_string(written + done.size()) + "/" + std::to_string(total) +
                                " rules, " + std::to_string(static_cast<long>(rate)) + " rules/s";
            if (total > written + done.size() && rate > 0)
                line2 += ", " + duration(static_cast<double>(total - written - done.size()) / rate) + " left";
            std::fputs((line2 + "   ").c_str(), stderr);
        }
    }
    if (progress)
        std::fputs("\n", stderr);
    {
        std::lock_guard lock(mu);
        closing = true;
        queue.clear();
    }
    wake.notify_all();
    for (std::thread& t : pool)
        t.join();
    if (out != stdout && std::fclose(out) != 0 && !result.status)
        result = {"cannot write " + escapeword(outpath) + ": " + std::strerror(errno), 1};
    if (!result.status && !o.sheet.empty()) {
        std::string err = writesheet(o.sheet, cells);
        if (!err.empty())
            result = {err, 1};
    }
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    options o;
    if (int rc = readoptions(argc, argv, o); rc >= 0)
        return rc;
    failure f = o.merge.empty() ? sweep(o) : merge(o);
    if (!f.what.empty()) {
        std::string what = f.what;
        if (what.back() == '\n')
            what.pop_back();
        say(what);
    }
    return f.status;
}
