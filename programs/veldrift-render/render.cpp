// veldrift-render: the batch renderer. Loads program files, runs each for a number
// of steps with no display, and writes what it saw: a PNG, the raw screen, an
// animated GIF, the state.
//
// Several program files run side by side, one thread per core, each thread with a
// machine and a screen of its own that it reuses file after file. With more files
// that write GIFs than threads, each thread steps up to four of them in lock-step,
// which makes more steps a second on one core than one after another. Messages and
// state lines are printed once all are done, in command-line order, so the output
// does not depend on which thread finishes first.
//
// Every output appears complete under its name or not at all (src/image/outfile.h).
// SIGINT and SIGTERM stop the stepping: a GIF is finished with the frames it has,
// the PNG and raw screen of a run that did not finish are not written, and the
// process ends with 128 + the signal.
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

#include "core/machine.h"
#include "core/progfile.h"
#include "core/screen.h"
#include "core/stdoutcheck.h"
#include "core/texts.h"
#include "core/trace.h"
#include "engine/jump.h"
#include "engine/world.h"
#include "image/giffile.h"
#include "image/outfile.h"
#include "image/pngfile.h"
#include "core/progsave.h"
#include "image/rawfile.h"
#include "options.h"
#include "planerender.h"
#include "progress.h"
#include "run/stops.h"

namespace {

// One program file's run: what it writes, and what it has to say afterwards.
struct task {
    std::string file, png, raw, gif;
    std::string trace;  // the per-step trace's file; "": none
    std::string saveprogram;  // --save-program
    bool ok = false;
    bool nomemory = false;  // the run found no memory: told once all are done
    std::string err;  // for standard error
    std::string out;  // for standard output: the state line
    cycle found;      // the cycle the run jumped through, if it did
};

// The final screen stays a while before the loop restarts, at least as long as a
// frame does.
int lastdelay(const options& o)
{
    return std::max(200, o.delay);
}
// Steps between two looks at the stop signal and two moves of the progress bar: a
// few milliseconds of stepping.
constexpr uint64_t chunk = uint64_t(1) << 20;

const char* const stdname = "-";  // standard input as a program file, standard output as an output

std::string failure(const std::string& what)
{
    return "veldrift-render: " + what + "\n";
}

bool stopped()
{
    return stopsignal() != 0;
}

// The search's stopcheck: the steps made so far kept for the progress line.
bool madeso(uint64_t done, void* made)
{
    *static_cast<std::atomic<uint64_t>*>(made) = done;
    return stopped();
}

// Loads the task's program file into w. Returns whether it is ready to run; if
// not, the task holds the loader's message, or nothing when a stop came first.
bool load(const options& o, task& t, world& w, std::atomic<uint64_t>& made)
{
    startup(w.m);
    clearscreen(w.s);
    const bool fromstdin = t.file == stdname;
    FILE* f = fromstdin ? stdin : openprogram(t.file.c_str());
    if (stopped()) {  // the open itself can wait (a FIFO) and be stopped
        if (f && !fromstdin)
            std::fclose(f);
        return false;
    }
    if (!f) {
        t.err = loadmessage(notfound(), t.file).all();
        made = o.steps;
        return false;
    }
    loadresult res = loadprogram(f, w.m, w.s, signalstop());
    if (!fromstdin)
        std::fclose(f);
    if (res.status == loadstatus::stopped)
        return false;
    if (!res.ok()) {
        t.err = loadmessage(res, t.file).all();
        made = o.steps;
        return false;
    }
    if (o.soup)
        paintsoup(o.soupof, w.m, w.s);
    return true;
}

// What a run ends with once its stepping is over: the message of a stopped run or
// a failed GIF, the PNG, the raw screen, the state line. err is the run's failure.
void conclude(const options& o, task& t, world& w, std::atomic<uint64_t>& made, const std::string& err)
{
    if (err.empty() && made < o.steps) {
        t.err = failure(escapeword(t.file) + ": stopped at step " + std::to_string(made) + " of " +
                        std::to_string(o.steps));
        return;
    }
    std::string e = err;
    if (e.empty() && !t.png.empty())
        e = writepng(t.png.c_str(), w.s, o.scale);
    if (e.empty() && !t.raw.empty())
        e = writeraw(t.raw.c_str(), w.s);
    if (e.empty() && !t.saveprogram.empty()) {
        const std::string text = ::saveprogram(w.m, w.s);
        e = writewhole(t.saveprogram, text.data(), text.size());
    }
    if (!e.empty()) {
        t.err = failure(e);
        made = o.steps;  // so the bar still ends full
        return;
    }
    t.ok = true;
    if (o.state) {
        char line[128];
        int n = std::snprintf(line, sizeof line, "x=%d y=%d dir=%d state=%d steps=%llu", w.m.x, w.m.y,
                              w.m.dir, w.m.state, static_cast<unsigned long long>(o.steps));
        if (t.found.found())
            std::snprintf(line + n, sizeof line - static_cast<size_t>(n), " cycle=%llu+%llu",
                          static_cast<unsigned long long>(t.found.mu),
                          static_cast<unsigned long long>(t.found.lambda));
        std::strcat(line, "\n");
        t.out = (o.files.size() > 1 ? escapeword(t.file) + ": " : std::string()) + line;
    }
}

// --world plane: the run, its PNG and its state line (planerender.cpp), told as a
// torus run's are.
void runonplane(const options& o, task& t, std::atomic<uint64_t>& made, const world& w)
{
    planerendered r = renderplane(o, w.m, w.s, t.png, {madeso, &made});
    made = r.done;
    if (!r.err.empty() || !r.pngerr.empty()) {
        t.err = failure(r.err.empty() ? r.pngerr : escapeword(t.file) + ": " + r.err);
        made = o.steps;  // so the bar still ends full
        return;
    }
    if (r.done < o.steps) {
        t.err = failure(escapeword(t.file) + ": stopped at step " + std::to_string(r.done) + " of " +
                        std::to_string(o.steps));
        return;
    }
    t.ok = true;
    if (o.state)
        t.out = (o.files.size() > 1 ? escapeword(t.file) + ": " : std::string()) + r.line + "\n";
}

// The most runs one thread steps side by side: runmany walks four machines at a
// time in lock-step, and more only spill registers and crowd the caches.
constexpr size_t groupmost = 4;

// One run of a group that writes a GIF.
struct gifrun {
    task* t;
    world* w;
    std::atomic<uint64_t>* made;
    std::unique_ptr<gifout> g;  // 64 KB: on the heap; null when the run writes no GIF
    std::unique_ptr<tracer> trace;  // null when it writes no trace
    outfile traceout;
    std::string err;  // "" while it runs
};

// Trace rows from a tracer's buffer to its file.
bool tracewrite(const void* data, size_t n, void* out)
{
    return outwrite(*static_cast<outfile*>(out), data, n);
}

std::string traceopen(const options& o, gifrun& r)
{
    if (std::string e = outopen(r.traceout, r.t->trace); !e.empty())
        return e;
    r.trace = std::make_unique<tracer>();
    tracestart(*r.trace, r.w->m, r.w->s, o.traceformat == "binary" ? traceformat::binary : traceformat::text,
               o.traceevery, {tracewrite, &r.traceout});
    return "";
}

// Rows far apart are stepped to by the engine, the screen's colours counted afresh
// at each (64,000 pixels): cheaper than turingstep's count kept step by step once
// rows are this many steps apart.
constexpr uint64_t farrows = uint64_t(1) << 16;

// n steps of a traced run, as runsteps would leave it, with their rows.
std::string tracedsteps(gifrun& r, uint64_t n)
{
    tracer& tr = *r.trace;
    world& w = *r.w;
    while (n > 0) {
        uint64_t k = n;
        if (tr.every >= farrows) {
            if (tr.tonext > 1) {
                k = std::min(n, tr.tonext - 1);
                runsteps(w.e, w.m, w.s, k);
                traceskip(tr, k);
                n -= k;
                continue;
            }
            k = 1;
        }
        if (!tracesteps(tr, w.m, w.s, k))
            return outfailure(r.traceout, r.traceout.error);
        n -= k;
    }
    return "";
}

// The trace with the rows it has, in place; or gone after an error.
std::string traceclose(gifrun& r, bool failed)
{
    if (!r.trace)
        return "";
    if (!failed && !traceflush(*r.trace))
        failed = true;
    if (failed) {
        outdiscard(r.traceout);
        return outfailure(r.traceout, r.traceout.error);
    }
    return outcommit(r.traceout);
}

// Steps the loaded machines of runs that write GIFs or a trace, all in the same
// chunks, so that one runmany a chunk steps them side by side; each chunk ends at a
// stop check, a move of the progress bar or a frame. A run whose GIF or trace cannot
// be written drops out with its reason; a stop ends every GIF with the frames it
// has and a trace with its rows. A trace takes one program file, so a traced run
// is always alone.
void rungifs(const options& o, gifrun runs[], size_t k)
{
    for (size_t i = 0; i < k; i++) {
        if (!runs[i].t->gif.empty()) {
            runs[i].g = std::make_unique<gifout>();
            runs[i].err = gifopen(*runs[i].g, runs[i].t->gif.c_str(), o.scale);
            if (runs[i].err.empty())
                runs[i].err = gifframe(*runs[i].g, runs[i].w->s, o.steps == 0 ? lastdelay(o) : o.delay);
        }
        if (runs[i].err.empty() && !runs[i].t->trace.empty())
            runs[i].err = traceopen(o, runs[i]);
    }
    const uint64_t every = o.every ? o.every : ~uint64_t(0);  // no GIF: no frames to stop at
    uint64_t left = o.steps, tonext = every;
    world* live[groupmost];
    while (left > 0 && !stopped()) {
        int nlive = 0;
        for (size_t i = 0; i < k; i++)
            if (runs[i].err.empty())
                live[nlive++] = runs[i].w;
        if (nlive == 0)
            break;
        uint64_t n = std::min({left, chunk, tonext});
        if (k == 1 && runs[0].trace)
            runs[0].err = tracedsteps(runs[0], n);
        else if (nlive == 1)
            runsteps(live[0]->e, live[0]->m, live[0]->s, n);
        else
            runmany(live, nlive, n);
        left -= n;
        tonext -= n;
        for (size_t i = 0; i < k; i++)
            if (runs[i].err.empty()) {
                *runs[i].made += n;
                if (runs[i].g && (tonext == 0 || left == 0))
                    runs[i].err = gifframe(*runs[i].g, runs[i].w->s, left == 0 ? lastdelay(o) : o.delay);
            }
        if (tonext == 0)
            tonext = every;
    }
    for (size_t i = 0; i < k; i++) {
        // A stopped run's GIF ends with the frames it has, its trace with its rows.
        if (runs[i].err.empty() && runs[i].g)
            runs[i].err = gifclose(*runs[i].g);
        else if (runs[i].g)
            gifdiscard(*runs[i].g);
        std::string e = traceclose(runs[i], !runs[i].err.empty());
        if (runs[i].err.empty())
            runs[i].err = e;
    }
}

// Renders a group of at most groupmost tasks on as many worlds, each with the same
// results as on its own. A run without a GIF jumps through a cycle once the
// configuration enters one, so any number of steps of a cycling machine takes no
// longer than its cycle; such runs search side by side, in lock-step where the engine
// can, each finding what it would alone. The
// runs that write a GIF make every frame, so they are stepped side by side.
void rendergroup(const options& o, task* const t[], world* const w[], std::atomic<uint64_t>* const made[], size_t k)
{
    gifrun gifs[groupmost];
    size_t ngifs = 0;
    world* jumping[groupmost];
    task* jumper[groupmost];
    stopcheck asks[groupmost];
    size_t njumps = 0;
    for (size_t i = 0; i < k; i++) {
        if (stopped() || !load(o, *t[i], *w[i], *made[i]))
            continue;
        if (o.plane) {
            runonplane(o, *t[i], *made[i], *w[i]);
            continue;
        }
        if (t[i]->gif.empty() && t[i]->trace.empty()) {
            jumping[njumps] = w[i];
            jumper[njumps] = t[i];
            asks[njumps++] = {madeso, made[i]};
        } else {
            gifrun& g = gifs[ngifs++];
            g.t = t[i];
            g.w = w[i];
            g.made = made[i];
        }
    }
    // The searches side by side, each on an engine started afresh: a search finds
    // in lock-step what it finds alone, and what a file reports must not hang on
    // the files before it (whose runs leave the engine's timing and pauses).
    cycle found[groupmost];
    for (size_t j = 0; j < njumps; j++)
        jumping[j]->e.set(jumping[j]->e.given());
    runjumps(jumping, static_cast<int>(njumps), o.steps, asks, found);
    for (size_t j = 0; j < njumps; j++) {
        std::atomic<uint64_t>& m = *static_cast<std::atomic<uint64_t>*>(asks[j].arg);
        jumper[j]->found = found[j];
        m = found[j].steps;
        conclude(o, *jumper[j], *jumping[j], m, "");
    }
    rungifs(o, gifs, ngifs);
    for (size_t i = 0; i < ngifs; i++)
        conclude(o, *gifs[i].t, *gifs[i].w, *gifs[i].made, gifs[i].err);
}

// How many tasks a thread takes at a time: with more program files than threads, a
// thread runs several side by side, as many as keep every thread busy up to
// groupmost.
size_t groupsize(size_t ntasks, size_t nthreads)
{
    return std::min(groupmost, (ntasks + nthreads - 1) / nthreads);
}

// The warning of a run that would take long, at the speed it has made so far: said
// once, a couple of seconds in, so a mistaken step count is not found days later.
// A run that jumps ends as soon as its cycle is found, so none has been yet.
std::string slowwarning(double rate, double secondsleft, bool anyjumps)
{
    return failure("at " + grouped(stepcount(rate)) + " steps a second, the run needs about " +
                   duration(secondsleft) + " more" +
                   (anyjumps ? "; no cycle has been found so far to jump through"
                             : "; a GIF or trace is made step by step, with no jump through a cycle"));
}

// Runs every task on o.threads threads, by default one per core. When bar is set,
// draws a progress bar on standard error once the run has taken about a second,
// with the time left at the speed so far; either way, warns once when that is long. A
// stop signal can reach any thread, so it is handed on to every worker: one
// waiting in an open or a read then sees it at once. Fewer threads than asked for
// do the same work; with none at all, it returns the reason.
std::string renderall(const options& o, std::vector<task>& tasks, bool bar)
{
    std::vector<std::atomic<uint64_t>> made(tasks.size());
    std::mutex mu;
    std::condition_variable cv;
    size_t finished = 0;
    const uint64_t asked = o.threads ? o.threads : std::thread::hardware_concurrency();
    const size_t nthreads = size_t(std::clamp<uint64_t>(asked, 1, tasks.size()));
    const size_t group = groupsize(tasks.size(), nthreads);
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (size_t i = 0; i < nthreads; i++) {
        try {
            threads.emplace_back([&] {
                std::unique_ptr<world> worlds[groupmost];
                for (size_t first; (first = next.fetch_add(group)) < tasks.size();) {
                    const size_t k = std::min(group, tasks.size() - first);
                    task* t[groupmost];
                    world* w[groupmost];
                    std::atomic<uint64_t>* m[groupmost];
                    for (size_t j = 0; j < k; j++) {
                        t[j] = &tasks[first + j];
                        m[j] = &made[first + j];
                    }
                    // Out of memory, the group's files fail with the reason, rather
                    // than the process; their temporaries are removed at the end.
                    try {
                        for (size_t j = 0; j < k; j++) {
                            if (!worlds[j])
                                worlds[j] = std::make_unique<world>();
                            w[j] = worlds[j].get();
                        }
                        rendergroup(o, t, w, m, k);
                    } catch (const std::bad_alloc&) {
                        // Nothing is allocated here: the message is made later.
                        for (size_t j = 0; j < k; j++) {
                            t[j]->ok = false;
                            t[j]->nomemory = true;
                            worlds[j].reset();
                        }
                    }
                    std::lock_guard lk(mu);
                    finished += k;
                    cv.notify_all();
                }
            });
        } catch (const std::system_error& e) {
            if (threads.empty())
                return std::string("cannot start a thread: ") + std::strerror(e.code().value());
            break;
        }
    }
    const stepcount total = stepcount(o.steps) * tasks.size();
    const bool anyjumps =
        std::any_of(tasks.begin(), tasks.end(), [](const task& t) { return t.gif.empty() && t.trace.empty(); });
    const auto start = std::chrono::steady_clock::now();
    size_t drawn = 0;
    bool warned = false;
    {
        std::unique_lock lk(mu);
        while (!cv.wait_for(lk, std::chrono::milliseconds(100), [&] { return finished == tasks.size(); })) {
            if (int sig = stopsignal())
                for (auto& t : threads)
                    pthread_kill(t.native_handle(), sig);
            const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (elapsed < 1 || (!bar && warned))
                continue;
            stepcount done = 0;
            for (const auto& m : made)
                done += m;
            const double rate = double(done) / elapsed;
            const double left = done > 0 ? double(total - std::min(done, total)) / rate : -1;
            if (!warned && elapsed >= 2 && done > 0 && tooslow(left)) {
                warned = true;
                if (drawn)
                    std::fprintf(stderr, "\r%*s\r", static_cast<int>(drawn), "");
                std::fputs(slowwarning(rate, left, anyjumps).c_str(), stderr);
            }
            if (!bar)
                continue;
            // Appended, not "\r" + ...: g++ 12 warns wrongly (-Wrestrict) on that sum here.
            std::string s = "\r";
            s += progressbar(done, total, left);
            // Over a longer bar drawn before, so none of its end is left behind.
            const size_t width = s.size();
            if (width < drawn)
                s.append(drawn - width, ' ');
            drawn = std::max(drawn, width);
            std::fputs(s.c_str(), stderr);
            std::fflush(stderr);
        }
    }
    if (drawn)
        std::fprintf(stderr, "\r%*s\r", static_cast<int>(drawn), "");
    for (auto& t : threads)
        t.join();
    return "";
}

// What a task writes, as (option, name), for the checks below.
std::vector<std::pair<std::string, std::string>> outputsof(const task& t, const options& o)
{
    std::vector<std::pair<std::string, std::string>> outs;
    if (!t.png.empty())
        outs.emplace_back(o.pngdir.empty() ? "--png" : "--png-dir", t.png);
    if (!t.raw.empty())
        outs.emplace_back("--raw", t.raw);
    if (!t.saveprogram.empty())
        outs.emplace_back("--save-program", t.saveprogram);
    if (!t.gif.empty())
        outs.emplace_back(o.gifdir.empty() ? "--gif" : "--gif-dir", t.gif);
    if (o.state)
        outs.emplace_back("--state", stdname);
    if (!t.trace.empty())
        outs.emplace_back("--trace", t.trace);
    return outs;
}

// No two outputs in one file, and no output over a program file: a script with a
// wrong variable must not destroy an input or lose an output.
refusal checkoutputs(const task& t, const options& o, const placeset& programs)
{
    auto outs = outputsof(t, o);
    std::vector<place> places;
    for (const auto& [opt, name] : outs)
        places.push_back(placeof(name));
    for (size_t i = 0; i < outs.size(); i++) {
        const auto& [opt, name] = outs[i];
        for (size_t j = i + 1; j < outs.size(); j++)
            if (places[i] == places[j])
                return {opt + " and " + outs[j].first,
                        "would both write " + (name == stdname ? std::string("standard output") : name)};
        if (programs.holds(places[i]))
            return {opt, "would overwrite the program file " + name};
    }
    return {};
}

// A run that would write nothing, or a GIF of more frames than the user said to
// expect: refused before anything runs, since either costs the whole run to find.
refusal checkplan(const options& o)
{
    if (o.png.empty() && o.pngdir.empty() && o.raw.empty() && o.gif.empty() && o.gifdir.empty() && !o.state &&
        o.trace.empty() && o.saveprogram.empty())
        return {"nothing to write", "give --png, --raw, --gif, --state, --trace or --save-program"};
    if (!o.gif.empty() || !o.gifdir.empty()) {
        // The starting picture, one every --every steps, and the final screen.
        const stepcount frames = o.steps == 0 ? 1 : 1 + (stepcount(o.steps) + o.every - 1) / o.every;
        const uint64_t most = o.maxframes ? o.maxframes : defaultmaxframes;
        if (frames > most)
            return {o.gif.empty() ? "--gif-dir" : "--gif",
                    "would have " + grouped(frames) + " frames, more than " +
                        (o.maxframes ? "--max-frames " + grouped(most)
                                     : grouped(most) + "; give --max-frames " + grouped(frames) +
                                           " if that many are meant, or a larger --every")};
    }
    return {};
}

// The tasks the options ask for, into tasks, or the refusal of a combination that
// makes no sense.
refusal maketasks(const options& o, std::vector<task>& tasks)
{
    if (refusal r = checkplan(o); r.refused())
        return r;
    const bool several = o.files.size() > 1;
    for (auto [name, value, instead] : {std::tuple{"--png", &o.png, "--png-dir"},
                                        {"--raw", &o.raw, "--png-dir"},
                                        {"--save-program", &o.saveprogram, "one run each"},
                                        {"--gif", &o.gif, "--gif-dir"}})
        if (several && !value->empty())
            return {name, std::string("writes one file, so it needs exactly one program file; use ") + instead};
    if (several && !o.trace.empty())
        return {"--trace", "writes one file, so it needs exactly one program file"};
    if (std::count(o.files.begin(), o.files.end(), stdname) > 1)
        return {"programfile", "standard input (-) can be read only once"};
    // The folders that get one output per program file, named after it.
    struct perfile {
        const char* option;
        const std::string& dir;
        const char* ending;
        const char* what;
        std::string task::*name;
        std::set<std::string> names{};
    } dirs[] = {{"--png-dir", o.pngdir, ".png", "a PNG", &task::png},
                {"--gif-dir", o.gifdir, ".gif", "a GIF", &task::gif}};
    for (const auto& d : dirs)
        if (d.dir == stdname)
            return {d.option, "needs a folder; standard output holds one file"};
    placeset programs;
    for (const auto& f : o.files)
        if (f != stdname)
            programs.add(f);
    for (const auto& f : o.files) {
        task t;
        t.file = f;
        t.png = o.png;
        t.raw = o.raw;
        t.saveprogram = o.saveprogram;
        t.gif = o.gif;
        t.trace = o.trace;
        for (auto& d : dirs) {
            if (d.dir.empty())
                continue;
            if (f == stdname)
                return {d.option, std::string("standard input (-) has no name to name ") + d.what + " after"};
            std::string name = std::filesystem::path(f).stem().string() + d.ending;
            if (!d.names.insert(name).second)
                return {d.option, "two program files would both write " + name};
            t.*d.name = (std::filesystem::path(d.dir) / name).string();
        }
        if (refusal r = checkoutputs(t, o, programs); r.refused())
            return r;
        tasks.push_back(std::move(t));
    }
    return {};
}


int render(int argc, char** argv)
{
    options o;
    std::vector<task> tasks;
    if (int rc = readoptions(argc, argv, o, [&](const options& got) { return maketasks(got, tasks); }); rc >= 0)
        return rc;
    for (const auto& dir : {o.pngdir, o.gifdir}) {
        std::error_code ec;
        if (!dir.empty())
            std::filesystem::create_directories(dir, ec);
        if (ec) {
            std::fputs(failure(escapeword(dir) + ": " + ec.message()).c_str(), stderr);
            return 1;
        }
    }

    // Every output is checked before the first step: a name that cannot be written is
    // better found now than at the end of a long run.
    for (const auto& t : tasks)
        for (const auto& [opt, name] : outputsof(t, o))
            if (std::string e = outcheck(name); !e.empty()) {
                std::fputs(failure(e).c_str(), stderr);
                return 1;
            }

    catchstops();
    std::string err = renderall(o, tasks, o.steps > 0 && isatty(STDERR_FILENO));
    if (!err.empty()) {
        std::fprintf(stderr, "veldrift-render: %s\n", err.c_str());
        return 1;
    }
    int rc = 0;
    for (const auto& t : tasks) {
        if (t.nomemory)
            std::fputs(failure(escapeword(t.file) + ": out of memory").c_str(), stderr);
        else
            std::fputs(t.err.c_str(), stderr);
        std::fputs(t.out.c_str(), stdout);
        if (!t.ok)
            rc = 1;
    }
    if (int sig = stopsignal())
        return 128 + sig;
    return rc;
}

}  // namespace

int main(int argc, char** argv)
{
    int status;
    try {
        status = render(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs(failure("out of memory").c_str(), stderr);
        status = 1;
    }
    // A run that failed on the way (no memory left) may have left its temporaries.
    outremovetemps();
    return finishstdout("veldrift-render", status);
}
