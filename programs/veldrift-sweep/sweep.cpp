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
//
// Here: the share of the rules this run writes and the order of the lines. The
// rest, one job a file: options (the command line), input (the rules and what they
// start from), pool (the threads that run them), outputs (what is written of each),
// report (its JSON line), sheet (the contact sheet).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/stdoutcheck.h"
#include "core/texts.h"
#include "image/outfile.h"
#include "input.h"
#include "look.h"
#include "options.h"
#include "outputs.h"
#include "pool.h"
#include "report.h"

namespace {

void say(const std::string& what)
{
    std::fputs(("veldrift-sweep: " + what + "\n").c_str(), stderr);
}

// Which of the input's rules this run writes lines for: its share of --shard I/N,
// less those the --resume file has already.
struct share {
    uint64_t shard = 0, shards = 1;
    std::vector<uint64_t> done;  // the rules' numbers, in order
};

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

// Whether text can be the start of a line a sweep was killed while writing:
// {"n":DIGITS..., or less of it, and not a whole object (a line is written with its
// newline, so one without it is some other file's).
bool tornline(std::string_view text)
{
    constexpr std::string_view head = "{\"n\":";
    if (text.size() <= head.size())
        return head.starts_with(text);
    if (!text.starts_with(head) || text.find('\n') != std::string_view::npos)
        return false;
    return text[head.size()] >= '0' && text[head.size()] <= '9' && !text.ends_with('}');
}

// Lines joined from files, by number, each with where it came from; or, for a
// resume, their numbers alone, so that a long file costs 16 bytes a line.
struct joined {
    struct placed {
        std::string line, file;
        uint64_t lineno = 0;
    };
    std::map<int64_t, placed> lines;
    bool numbersonly = false;
    std::vector<std::pair<uint64_t, uint64_t>> numbers;  // when numbersonly: each line's n and line number
    sweepmark mark;  // the sweep they are of: the first line's, or the one given
    std::string from = "this run";  // where mark came from
};

// Each line of a file that ends in a newline, given to each with its number, read a
// piece at a time; what follows the last newline is left in tail, and whole is
// where it begins. Read without streams, whose failures (a folder, an unreadable
// file) would otherwise be exceptions.
template <class f>
failure eachline(const std::string& path, f each, std::string& tail, uint64_t& whole)
{
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        return {"cannot read " + escapeword(path) + ": " + std::strerror(errno), 1};
    struct stat st;
    if (fstat(fileno(in), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(in);
        return {"cannot read " + escapeword(path) + ": " + std::strerror(EISDIR), 1};
    }
    char buf[1 << 16];
    size_t got;
    uint64_t lineno = 0;
    whole = 0;
    failure result;
    while (!result.status && (got = std::fread(buf, 1, sizeof buf, in)) > 0) {
        tail.append(buf, got);
        size_t pos = 0;
        for (size_t nl; (nl = tail.find('\n', pos)) != std::string::npos; pos = nl + 1) {
            result = each(tail.substr(pos, nl - pos), ++lineno);
            if (result.status)
                break;
            whole += nl + 1 - pos;
        }
        tail.erase(0, pos);
    }
    const int err = std::ferror(in) ? errno : 0;
    std::fclose(in);
    if (err && !result.status)
        return {"cannot read " + escapeword(path) + ": " + std::strerror(err), 1};
    return result;
}

// The lines of a file that are whole and numbered, added to into; every one must be
// of into's sweep (of the first line read, when into has none yet), below its count
// of rules, and new. A torn last line (a run killed while writing it) is cut off
// when cut is set.
failure readlines(const std::string& path, joined& into, bool cut)
{
    auto one = [&](const std::string& line, uint64_t lineno) -> failure {
        const std::string where = escapeword(path) + ": line " + std::to_string(lineno);
        const lineof l = readline(line);
        if (l.n < 0)
            return {where + " is not a line of a sweep", 2};
        if (l.mark.id.empty())
            return {where + " does not say which sweep it is of", 2};
        if (into.mark.id.empty()) {
            into.mark = l.mark;
            into.from = where;
        }
        // Settings first, which can say what differs; then the input.
        if (std::string d = settingsdiffer(l.mark, into.mark); !d.empty())
            return {where + " is of another sweep: " + d + " of " + into.from, 2};
        if (l.mark.id != into.mark.id || l.mark.of != into.mark.of)
            return {where + " is of another sweep (other input or settings)", 2};
        if (static_cast<uint64_t>(l.n) >= l.mark.of)
            return {where + ": rule " + std::to_string(l.n) + " is not among the sweep's " +
                        std::to_string(l.mark.of) + " rules",
                    2};
        if (into.numbersonly) {
            into.numbers.emplace_back(static_cast<uint64_t>(l.n), lineno);
            return {};
        }
        auto [it, added] = into.lines.emplace(l.n, joined::placed{line + "\n", path, lineno});
        if (!added)
            return {where + ": rule " + std::to_string(l.n) + " again, after " + escapeword(it->second.file) +
                        ": line " + std::to_string(it->second.lineno),
                    2};
        return {};
    };
    std::string tail;
    uint64_t whole = 0;
    if (failure f = eachline(path, one, tail, whole); f.status)
        return f;
    if (into.numbersonly) {
        std::sort(into.numbers.begin(), into.numbers.end());
        for (size_t i = 1; i < into.numbers.size(); i++)
            if (into.numbers[i].first == into.numbers[i - 1].first)
                return {escapeword(path) + ": line " + std::to_string(into.numbers[i].second) + ": rule " +
                            std::to_string(into.numbers[i].first) + " again, after " + escapeword(path) +
                            ": line " + std::to_string(into.numbers[i - 1].second),
                        2};
    }
    if (cut && !tail.empty()) {
        // Only what a killed sweep leaves is cut: the start of a line after whole
        // lines. Text with no line ended (a settings file, a picture) is no sweep's,
        // and cutting it would destroy it.
        if (!tornline(tail))
            return {echoword(path) + ": its last line is not ended and not the start of a line of a sweep; "
                                       "not resuming into it",
                    2};
        if (truncate(path.c_str(), static_cast<off_t>(whole)) != 0)
            return {"cannot cut the torn last line of " + echoword(path) + ": " + std::strerror(errno), 1};
    }
    return {};
}

// The numbers below the sweep's count of rules that j has no line for, as ranges
// ("3, 7-9, 12"), the first few: found between the numbers it has, so that a count
// in the billions costs no more than the lines.
std::string missing(const joined& j)
{
    std::string out;
    int ranges = 0;
    uint64_t lack = 0, next = 0;  // next: the first number not yet accounted for
    auto gap = [&](uint64_t from, uint64_t to) {  // from..to-1 have no line
        if (from >= to)
            return;
        lack += to - from;
        if (ranges++ < 8)
            out += (out.empty() ? "" : ", ") + std::to_string(from) +
                   (to - 1 > from ? "-" + std::to_string(to - 1) : "");
        else if (ranges == 9)
            out += ", ...";
    };
    for (const auto& [n, l] : j.lines) {
        gap(next, static_cast<uint64_t>(n));
        next = static_cast<uint64_t>(n) + 1;
    }
    gap(next, j.mark.of);
    return lack ? std::to_string(lack) + " of the sweep's " + std::to_string(j.mark.of) + " rules have no line: " + out
                : "";
}

failure merge(const options& o)
{
    if (failure f = checkclashes(o); f.status)
        return f;
    joined lines;
    for (const std::string& f : o.merge) {
        failure r = readlines(f, lines, false);
        if (r.status)
            return r;
    }
    if (std::string lack = missing(lines); !lack.empty())
        return {lack, 2};
    std::string all;
    for (auto& [n, l] : lines.lines)
        all += l.line;
    if (o.out.empty() || o.out == "-") {
        std::fwrite(all.data(), 1, all.size(), stdout);  // checked at the end, as all standard output is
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

failure readshare(const options& o, const sweepmark& mark, share& sh)
{
    if (!o.shard.empty()) {
        const size_t slash = o.shard.find('/');
        auto rd = [](std::string_view s, uint64_t& v) {
            auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
            return ec == std::errc() && end == s.data() + s.size();
        };
        if (slash == std::string::npos || !rd(std::string_view(o.shard).substr(0, slash), sh.shard) ||
            !rd(std::string_view(o.shard).substr(slash + 1), sh.shards) || sh.shards == 0 || sh.shard >= sh.shards)
            return {"--shard: expected I/N with 0 <= I < N, got " + echoword(o.shard), 2};
    }
    if (!o.resume.empty() && std::filesystem::exists(o.resume)) {
        joined lines;
        lines.mark = mark;
        lines.mark.version = versiontext;
        lines.numbersonly = true;
        failure r = readlines(o.resume, lines, true);
        if (r.status)
            return r;
        sh.done.reserve(lines.numbers.size());
        for (auto& [n, lineno] : lines.numbers)
            sh.done.push_back(n);  // in order
    }
    return {};
}

// The progress line on standard error, when it is a terminal: the rules done of
// all, the rate and the time left, four times a second and once at the end.
struct progress {
    bool on = isatty(STDERR_FILENO);
    std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now(), lastshown = t0;
};

// written lines written, of total, resumed more already in the file; last: the end.
void showprogress(progress& pr, uint64_t written, uint64_t resumed, uint64_t total, bool last)
{
    const auto now = std::chrono::steady_clock::now();
    if (!pr.on || (now - pr.lastshown <= std::chrono::milliseconds(250) && !last))
        return;
    pr.lastshown = now;
    const double secs = std::chrono::duration<double>(now - pr.t0).count();
    const double rate = written / std::max(secs, 1e-9);
    std::string line = "\r";  // appended: g++ 12 warns wrongly (-Wrestrict) on "\r" + a number here
    line += std::to_string(written + resumed) + "/" + std::to_string(total) + " rules, " +
            std::to_string(static_cast<long>(rate)) + " rules/s";
    if (total > written + resumed && rate > 0)
        line += ", " + duration(static_cast<double>(total - written - resumed) / rate) + " left";
    std::fputs((line + "   ").c_str(), stderr);
}

// The runs kept for rules alike still to come, by canonical form: the latest made
// only, so that the memory stays flat however many rules the input holds. A rule
// whose form's run was let go runs it again, with the same line: a verdict is the
// rule's and N's alone.
struct keptruns {
    std::unordered_map<std::string, std::shared_ptr<job>> byform;
    std::deque<std::string> order;  // byform's keys, the oldest first
    size_t most = 0;

    // The run of form key, or a null one to be made.
    std::shared_ptr<job>& at(const std::string& key)
    {
        auto [it, added] = byform.try_emplace(key);
        if (added) {
            order.push_back(key);
            letgo();
        }
        return byform[key];
    }
    // The oldest let go while there are too many; one a line still waits for is
    // kept, as the newest (fewer lines wait than the most kept, so this ends).
    void letgo()
    {
        while (byform.size() > most) {
            std::string key = std::move(order.front());
            order.pop_front();
            auto it = byform.find(key);
            if (it->second && it->second.use_count() > 1)
                order.push_back(std::move(key));
            else
                byform.erase(it);
        }
    }
};

// The rules of the input in this share, run on the pool and written in input order,
// each as soon as its job is done. Rules alike share one job. A rule waiting for
// its job costs some hundred bytes, its job a few kilobytes, and a screen 64 KB
// more while the lines want screens: at most far rules wait, or near while screens
// are wanted. far lets the threads run on past a group at the front that takes
// seconds; near keeps the screens waiting to some megabytes a thread.
// unread: the rules that could not be read, each given a line that says why.
failure runall(const options& o, source& src, const setting& set, const share& sh, pool& jobs, size_t near,
               size_t far, outputs& to, uint64_t& unread)
{
    const alike forms = alikeforms(o, set);
    keptruns runs;
    // A kept run is some hundred bytes: 2^16 of them, whole spaces of a few states
    // and colours, cost some tens of megabytes.
    runs.most = std::max<size_t>(size_t{1} << 16, 2 * far);
    std::deque<std::pair<waitingentry, std::shared_ptr<job>>> pending;
    progress pr;
    uint64_t written = 0, mine = 0;  // lines written; rules in this share
    failure result;
    entry e, pe;  // the rule read, and the one whose line is written
    bool more = true;
    for (;;) {
        while (more && pending.size() < (wantscreen(o, to) ? near : far)) {
            more = nextentry(src, e, forms, set);
            if (!more)
                break;
            if (sh.shards > 1 && shareof(e) % sh.shards != sh.shard)
                continue;
            mine++;
            if (std::binary_search(sh.done.begin(), sh.done.end(), e.n))
                continue;
            if (!e.error.empty()) {  // no run: its line says why
                pending.emplace_back(towaiting(std::move(e)), nullptr);
                continue;
            }
            // Program files run each alone: none is kept for another.
            std::shared_ptr<job> alone;
            std::shared_ptr<job>& j = e.file.empty() ? runs.at(e.c.key) : alone;
            const bool screen = wantscreen(o, to);
            // A run's final screen is let go once no line waits for it (64 KB each,
            // for every run of a space); a later rule alike that needs it runs again.
            if (!j || (screen && j->done && !j->last)) {
                j = std::make_shared<job>();
                j->file = e.file;
                if (e.file.empty())
                    j->r = packrule(e.c.r);
                j->wantscreen = screen;
                // Absolute turmites have no mirror form (canonicalform takes none).
                j->wantmirror = forms.canon && forms.mirror && e.file.empty() && !e.c.r.absolute;
                j->tileat = o.sheetat == "wrap" ? moment::wrap : o.sheetat == "highway" ? moment::highway : moment::end;
                jobs.add(j);
            }
            pending.emplace_back(towaiting(std::move(e)), j);
        }
        if (pending.empty())
            break;
        fromwaiting(pending.front().first, pe);
        const std::shared_ptr<job>& pj = pending.front().second;
        if (!pj) {
            result = writeline(to, errorline(pe, set.mark));
            unread++;
        } else {
            jobs.waitfor(*pj);
            unpackjob(*pj);
            result = writerule(o, set, pe, *pj, to);
        }
        if (result.status)
            break;
        written++;
        // The map of runs holds one reference and this line another.
        if (pj && pj.use_count() <= 2) {
            pj->last.reset();
            packjob(*pj);
        }
        pending.pop_front();
        showprogress(pr, written, sh.done.size(), more ? src.count / sh.shards : mine, !more && pending.empty());
    }
    if (pr.on)
        std::fputs("\n", stderr);
    return result;
}

failure sweep(const options& o)
{
    source src;
    setting set;
    share sh;
    outputs to;
    failure f = readinput(o, src, set);
    if (!f.status)
        f = readoutputs(o, to);
    set.plane = o.plane;
    set.planecap = o.memory >= (uint64_t(1) << 44) ? ~uint64_t(0) : o.memory << 20;
    if (!f.status) {
        set.mark = markof(o, src, set);
        f = readshare(o, set.mark, sh);
    }
    if (!f.status)
        f = openlines(o, to);
    if (f.status)
        return f;
    // No more threads than rules: each thread costs its stack and its worlds.
    const uint64_t asked = o.threads ? o.threads : std::max(1u, std::thread::hardware_concurrency());
    const unsigned nthreads = static_cast<unsigned>(std::clamp<uint64_t>(src.count, 1, asked));
    std::unique_ptr<pool> started;
    try {
        holdstops held;  // for the pool's threads, for good (see outputs.h)
        started = std::make_unique<pool>(set, nthreads);
    } catch (const std::system_error& e) {
        return {std::string("cannot start a thread: ") + std::strerror(e.code().value()), 1};
    }
    pool& jobs = *started;
    uint64_t unread = 0;
    failure result = runall(o, src, set, sh, jobs, size_t{64} * nthreads, size_t{1024} * nthreads, to, unread);
    jobs.close();
    result = closeoutputs(o, to, result);
    if (unread && !result.status) {
        const std::string what = unread == 1 ? "1 rule could not be read; its line says why"
                                             : std::to_string(unread) + " rules could not be read; their lines say why";
        result = {result.what.empty() ? what : result.what + "\n" + what, 1};
    }
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    options o;
    if (int rc = readoptions(argc, argv, o); rc >= 0)
        return finishstdout("veldrift-sweep", rc);
    failure f;
    try {
        f = !o.show.empty() ? show(o) : !o.read.empty() ? look(o) : o.merge.empty() ? sweep(o) : merge(o);
    } catch (const std::bad_alloc&) {
        outremovetemps();
        f = {"out of memory", 1};
    }
    if (!f.what.empty()) {
        std::string what = f.what;
        if (what.back() == '\n')
            what.pop_back();
        say(what);
    }
    return finishstdout("veldrift-sweep", f.status);
}
