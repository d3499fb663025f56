// veldrift-render: the batch renderer. Loads program files, runs each for a number
// of steps with no display, and writes what it saw: a PNG, the raw screen, an
// animated GIF, the state.
//
// Several program files run side by side, one thread per core, each thread with a
// machine and a screen of its own that it reuses file after file. Messages and
// state lines are printed once all are done, in command-line order, so the output
// does not depend on which thread finishes first.
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "image/giffile.h"
#include "core/machine.h"
#include "engine/world.h"
#include "image/pngfile.h"
#include "core/progfile.h"
#include "core/screen.h"
#include "core/texts.h"

namespace {

struct options {
    std::vector<std::string> files;
    uint64_t steps = 0;
    std::string png, raw, gif, pngdir;
    uint64_t every = 0;
    int scale = 1;
    bool state = false;
};

// One program file's run: what it writes, and what it has to say afterwards.
struct task {
    std::string file, png, raw, gif;
    bool ok = false;
    std::string err;  // for standard error
    std::string out;  // for standard output: the state line
};

// Shared by the workers and the thread that draws the progress bar.
struct progress {
    std::atomic<uint64_t> done{0};  // steps made, over all files
    uint64_t chunk = UINT64_MAX;    // steps between two updates of done
    std::mutex mu;
    std::condition_variable cv;
    size_t finished = 0;
};

constexpr int framedelay = 4;   // hundredths of a second per GIF frame
constexpr int lastdelay = 200;  // the final screen stays a while before the loop restarts

bool writeraw(const std::string& path, const screen& s)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(s.pix, 1, sizeof s.pix, f) == sizeof s.pix;
    return std::fclose(f) == 0 && ok;
}

std::string failure(const std::string& what)
{
    return "veldrift-render: " + what + "\n";
}

// Runs the loaded machine for o.steps, in chunks so that the progress bar moves and
// GIF frames fall every o.every steps. Returns "" or what went wrong.
std::string run(const options& o, const task& t, world& w, progress& p)
{
    const bool gif = !t.gif.empty();
    std::unique_ptr<gifout> g;
    std::string err;
    if (gif) {
        g = std::make_unique<gifout>();
        err = gifopen(*g, t.gif.c_str(), o.scale);
        if (err.empty())
            err = gifframe(*g, w.s, o.steps == 0 ? lastdelay : framedelay);
    }
    uint64_t left = o.steps, tonext = gif ? o.every : UINT64_MAX;
    while (left > 0 && err.empty()) {
        uint64_t n = std::min({left, p.chunk, tonext});
        runsteps(w.e, w.m, w.s, n);
        p.done += n;
        left -= n;
        tonext -= n;
        if (gif && (tonext == 0 || left == 0)) {
            err = gifframe(*g, w.s, left == 0 ? lastdelay : framedelay);
            tonext = o.every;
        }
    }
    p.done += left;  // after an error, so the bar still ends full
    if (gif) {
        std::string closeerr = gifclose(*g);
        if (err.empty())
            err = closeerr;
    }
    return err;
}

void renderone(const options& o, task& t, world& w, progress& p)
{
    startup(w.m);
    clearscreen(w.s);
    FILE* f = openprogram(t.file.c_str());
    if (!f) {
        t.err = formattext(missingfile, {t.file});
        p.done += o.steps;
        return;
    }
    loadresult res = loadprogram(f, w.m, w.s);
    std::fclose(f);
    if (!res.ok()) {
        t.err = res.line1 + res.line2 +
                formattext(heretext, {t.file, std::to_string(res.line), std::to_string(res.column)});
        p.done += o.steps;
        return;
    }
    std::string err = run(o, t, w, p);
    if (err.empty() && !t.png.empty())
        err = writepng(t.png.c_str(), w.s, o.scale);
    if (err.empty() && !t.raw.empty() && !writeraw(t.raw, w.s))
        err = "cannot write " + t.raw;
    if (!err.empty()) {
        t.err = failure(err);
        return;
    }
    t.ok = true;
    if (o.state) {
        char line[128];
        std::snprintf(line, sizeof line, "x=%d y=%d dir=%d state=%d steps=%llu\n", w.m.x, w.m.y, w.m.dir,
                      w.m.state, static_cast<unsigned long long>(o.steps));
        t.out = (o.files.size() > 1 ? escapeword(t.file) + ": " : std::string()) + line;
    }
}

// "[#######-------]  42%  1234567/3000000 steps", to be drawn over itself with "\r".
std::string progressbar(uint64_t done, uint64_t total)
{
    constexpr int width = 40;
    double f = total ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
    f = std::min(f, 1.0);
    int full = static_cast<int>(f * width);
    char tail[96];
    std::snprintf(tail, sizeof tail, "] %3d%%  %llu/%llu steps", static_cast<int>(f * 100),
                  static_cast<unsigned long long>(done), static_cast<unsigned long long>(total));
    return "[" + std::string(full, '#') + std::string(width - full, '-') + tail;
}

// Runs every task on up to one thread per core. When bar is set, draws a progress
// bar on standard error once the run has taken about a second.
void renderall(const options& o, std::vector<task>& tasks, bool bar)
{
    progress p;
    if (bar)
        p.chunk = uint64_t(1) << 20;
    size_t nthreads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, tasks.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (size_t i = 0; i < nthreads; i++)
        threads.emplace_back([&] {
            auto w = std::make_unique<world>();
            for (size_t k; (k = next++) < tasks.size();) {
                renderone(o, tasks[k], *w, p);
                std::lock_guard lk(p.mu);
                p.finished++;
                p.cv.notify_all();
            }
        });
    if (bar) {
        const uint64_t total = o.steps * tasks.size();
        const auto start = std::chrono::steady_clock::now();
        size_t drawn = 0;
        std::unique_lock lk(p.mu);
        while (!p.cv.wait_for(lk, std::chrono::milliseconds(100), [&] { return p.finished == tasks.size(); })) {
            if (std::chrono::steady_clock::now() - start < std::chrono::seconds(1))
                continue;
            std::string s = "\r" + progressbar(p.done, total);
            drawn = s.size();
            std::fputs(s.c_str(), stderr);
            std::fflush(stderr);
        }
        if (drawn)
            std::fprintf(stderr, "\r%*s\r", static_cast<int>(drawn), "");
    }
    for (auto& t : threads)
        t.join();
}

// The tasks the options ask for; throws CLI::ValidationError on combinations that
// make no sense.
std::vector<task> maketasks(const options& o)
{
    const bool several = o.files.size() > 1;
    for (auto [name, value] : {std::pair{"--png", &o.png}, {"--raw", &o.raw}, {"--gif", &o.gif}})
        if (several && !value->empty())
            throw CLI::ValidationError(name, "writes one file, so it needs exactly one program file; use --png-dir");
    std::vector<task> tasks;
    std::set<std::string> names;
    for (const auto& f : o.files) {
        task t;
        t.file = f;
        t.png = o.png;
        t.raw = o.raw;
        t.gif = o.gif;
        if (!o.pngdir.empty()) {
            std::string name = std::filesystem::path(f).stem().string() + ".png";
            if (!names.insert(name).second)
                throw CLI::ValidationError("--png-dir", "two program files would both write " + name);
            t.png = (std::filesystem::path(o.pngdir) / name).string();
        }
        tasks.push_back(std::move(t));
    }
    return tasks;
}

// A count: decimal digits only, fitting 64 bits, at least least. A sign or an
// overlong number would otherwise wrap or saturate to a huge count.
CLI::Validator count(int least)
{
    return CLI::Validator(
        [least](std::string& v) -> std::string {
            uint64_t n = 0;
            auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            if (ec != std::errc() || end != v.data() + v.size() || n < uint64_t(least))
                return "expected a whole number of at least " + std::to_string(least) + ", got " + v;
            return "";
        },
        least > 0 ? "POSITIVE" : "NONNEGATIVE");
}

}  // namespace

int main(int argc, char** argv)
{
    options o;
    CLI::App app{"Runs VELDRIFT program files without a display and writes what they made."};
    app.set_version_flag("--version", std::string("veldrift-render ") + versiontext);
    app.add_option("programfile", o.files, "one or more program files")
        ->required();
    app.add_option("--steps", o.steps, "steps to run after loading (default 0: the starting picture)")
        ->check(count(0));
    app.add_option("--png", o.png, "write the final screen as an indexed PNG");
    app.add_option("--png-dir", o.pngdir, "write each program file's final screen as DIR/NAME.png");
    app.add_option("--scale", o.scale, "enlarge the PNG and GIF pictures K times (1..16, default 1)")
        ->check(CLI::Range(1, 16));
    app.add_option("--raw", o.raw, "write the final screen as 64,000 raw bytes, row after row");
    auto* gif = app.add_option("--gif", o.gif, "write an animated GIF: the starting picture, a frame every K "
                                               "steps, the final screen");
    auto* every = app.add_option("--every", o.every, "steps between two GIF frames (needed by --gif)")
                      ->check(count(1));
    gif->needs(every);
    every->needs(gif);
    app.add_flag("--state", o.state, "print x=, y=, dir=, state= and steps= on standard output");
    std::vector<task> tasks;
    try {
        app.parse(argc, argv);
        tasks = maketasks(o);
    } catch (const CLI::ParseError& e) {
        int rc = app.exit(e);
        return rc == 0 ? 0 : 2;
    }
    if (!o.pngdir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(o.pngdir, ec);
        if (ec) {
            std::fputs(failure(o.pngdir + ": " + ec.message()).c_str(), stderr);
            return 1;
        }
    }

    renderall(o, tasks, o.steps > 0 && isatty(STDERR_FILENO));
    int rc = 0;
    for (const auto& t : tasks) {
        std::fputs(t.err.c_str(), stderr);
        std::fputs(t.out.c_str(), stdout);
        if (!t.ok)
            rc = 1;
    }
    return rc;
}
