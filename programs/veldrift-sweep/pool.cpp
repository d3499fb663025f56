#include "pool.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <system_error>
#include <cstring>
#include <type_traits>

#include "../loadfile.h"
#include "engine/world.h"

namespace {

// What a thread of the pool runs its jobs in, made once: the worlds of a group and
// the classifier's workspace.
struct threadwork {
    std::vector<std::unique_ptr<world>> worlds;
    workspace classifying;
    // Each world's start, for the counting pass after the classifier.
    std::vector<machine> startm;
    std::vector<std::unique_ptr<screen>> starts;
    lookspace look;
    rule r;  // the job's rule unpacked
};

// The counting pass of job j from its start, and its tile when one is wanted; and
// its mirror image's about line where the mirror image's highway is its own.
void countpass(threadwork& work, int i, job& j, const mirrorline& line)
{
    const outcome& o = *j.o;
    const uint64_t at = !j.wantscreen                  ? 0
                        : j.tileat == moment::wrap    ? o.wrap
                        : j.tileat == moment::highway ? (o.hw.found() ? o.hw.start : 0)
                                                      : 0;
    if (at)
        j.tile = std::make_unique<screen>();
    j.t = looktraits(work.look, work.startm[static_cast<size_t>(i)], *work.starts[static_cast<size_t>(i)], o.steps,
                     o.hw, at, j.tile.get());
    j.hasmirrort = false;
    if (!o.hasmirror)
        return;
    highway own = o.hw;
    (line.column ? own.dx : own.dy) *= -1;
    const highway& hw = o.mirror.hw;
    if (hw.found() == own.found() && (!hw.found() || (hw.start == own.start && hw.period == own.period &&
                                                      hw.dx == own.dx && hw.dy == own.dy)))
        return;
    auto m = std::make_unique<machine>(work.startm[static_cast<size_t>(i)]);
    auto s = std::make_unique<screen>(*work.starts[static_cast<size_t>(i)]);
    mirrorimage(line, *m, *s);
    j.mirrort = looktraits(work.look, *m, *s, o.steps, hw, 0, nullptr);
    j.hasmirrort = true;
}

// The world a job starts from: its program file loaded, or its rule on the picture.
void startof(job& j, const setting& set, world& w, rule& r)
{
    startup(w.m);
    clearscreen(w.s);
    if (!j.file.empty()) {
        j.err = loadfile(j.file, w);  // read once already, when the input was checked
    } else {
        unpackrule(j.r, r);
        setrule(r, set.st, set.colors, w.m);
        if (set.picture)
            w.s = *set.picture;
    }
}

// Jobs on soups: each job's start, then for each soup that start with the soup
// painted, all of them classified together; the first soup's run is the job's
// outcome and final screen, and every run goes into its tally.
void runsoups(threadwork& work, const setting& set, job* const js[], int k)
{
    world* w[lockstep];
    outcome o[lockstep];
    std::vector<machine> m(static_cast<size_t>(k));
    std::vector<screen> s(static_cast<size_t>(k));
    for (int i = 0; i < k; i++) {
        w[i] = work.worlds[i].get();
        startof(*js[i], set, *w[i], work.r);
        m[i] = w[i]->m;
        s[i] = w[i]->s;
        js[i]->soups = {};
    }
    while (work.starts.size() < static_cast<size_t>(k)) {
        work.starts.push_back(std::make_unique<screen>());
        work.startm.emplace_back();
    }
    const auto t0 = std::chrono::steady_clock::now();
    for (uint64_t n = 0; n < set.soups; n++) {
        souprecipe recipe = set.soupof;
        recipe.seed += n;  // wraps past 2^64 - 1, as a seed may
        for (int i = 0; i < k; i++) {
            w[i]->m = m[i];
            w[i]->s = s[i];
            paintsoup(recipe, w[i]->m, w[i]->s);
            if (n == 0) {  // the line's own figures are the first soup's run, its counts too
                work.startm[static_cast<size_t>(i)] = w[i]->m;
                *work.starts[static_cast<size_t>(i)] = w[i]->s;
            }
        }
        classifymany(work.classifying, w, k, set.steps, o);
        for (int i = 0; i < k; i++) {
            job& j = *js[i];
            j.soups.add(o[i]);
            if (n == 0) {
                j.o = std::make_unique<outcome>(o[i]);
                if (j.wantscreen)
                    j.last = std::make_unique<screen>(w[i]->s);
                if (j.err.empty())
                    countpass(work, i, j, mirrorof(set.st));
            }
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / k;
    for (int i = 0; i < k; i++) {
        js[i]->seconds = seconds;
        js[i]->r = {};
    }
}

// Jobs run together, one after the other (classifymany). Each is timed
// as its share of the group's time.
void runjobs(threadwork& work, const setting& set, job* const js[], int k)
{
    while (work.worlds.size() < static_cast<size_t>(k))
        work.worlds.push_back(std::make_unique<world>());
    if (set.soup)
        return runsoups(work, set, js, k);
    world* w[lockstep];
    outcome o[lockstep];
    for (int i = 0; i < k; i++) {
        w[i] = work.worlds[i].get();
        startof(*js[i], set, *w[i], work.r);
    }
    while (work.starts.size() < static_cast<size_t>(k)) {
        work.starts.push_back(std::make_unique<screen>());
        work.startm.emplace_back();
    }
    for (int i = 0; i < k; i++) {
        work.startm[static_cast<size_t>(i)] = w[i]->m;
        *work.starts[static_cast<size_t>(i)] = w[i]->s;
    }
    if (set.plane) {  // the unbounded plane, one rule at a time (plane.cpp)
        for (int i = 0; i < k; i++)
            if (js[i]->err.empty())
                runonplane(set, *w[i], *js[i]);
        return;
    }
    const auto t0 = std::chrono::steady_clock::now();
    // The mirror images' edge figures for all of the group when one wants them
    // (in a sweep where mirror images are alike, all but absolute turmites do).
    bool mirrors = false;
    for (int i = 0; i < k; i++)
        mirrors = mirrors || js[i]->wantmirror;
    const mirrorline line = mirrorof(set.st);
    classifymany(work.classifying, w, k, set.steps, o, mirrors ? &line : nullptr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / k;
    for (int i = 0; i < k; i++) {
        job& j = *js[i];
        j.o = std::make_unique<outcome>(o[i]);
        j.seconds = seconds;
        j.r = {};
        if (j.wantscreen)
            j.last = std::make_unique<screen>(w[i]->s);
        if (j.err.empty())
            countpass(work, i, j, line);
    }
}

}  // namespace

// The outcome's bytes with each run of zero bytes as a zero and the run's length.
static_assert(std::is_trivially_copyable_v<outcome>, "packed as its bytes");

void packjob(job& j)
{
    if (!j.o)
        return;
    const auto* b = reinterpret_cast<const unsigned char*>(j.o.get());
    std::string out;
    for (size_t i = 0; i < sizeof(outcome);) {
        if (b[i]) {
            out += static_cast<char>(b[i++]);
            continue;
        }
        size_t run = 0;
        while (i < sizeof(outcome) && b[i] == 0 && run < 255) {
            i++;
            run++;
        }
        out += '\0';
        out += static_cast<char>(run);
    }
    j.packed = std::move(out);
    j.packed.shrink_to_fit();
    j.o.reset();
}

void unpackjob(job& j)
{
    if (j.o || j.packed.empty())
        return;
    j.o = std::make_unique<outcome>();
    auto* b = reinterpret_cast<unsigned char*>(j.o.get());
    size_t at = 0;
    for (size_t i = 0; i < j.packed.size(); i++) {
        const unsigned char c = static_cast<unsigned char>(j.packed[i]);
        if (c) {
            b[at++] = c;
            continue;
        }
        const size_t run = static_cast<unsigned char>(j.packed[++i]);
        std::memset(b + at, 0, run);
        at += run;
    }
    j.packed.clear();
}

pool::pool(const setting& set, unsigned nthreads) : set(set), nthreads(nthreads)
{
    try {
        for (unsigned i = 0; i < nthreads; i++)
            threads.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        if (threads.empty())
            throw;
    }
    this->nthreads = static_cast<unsigned>(threads.size());
}

pool::~pool()
{
    close();
}

void pool::add(std::shared_ptr<job> j)
{
    std::lock_guard lock(mu);
    queue.push_back(std::move(j));
    wake.notify_one();
}

void pool::waitfor(const job& j)
{
    std::unique_lock lock(mu);
    finished.wait(lock, [&] { return j.done.load(); });
}

void pool::close()
{
    {
        std::lock_guard lock(mu);
        closing = true;
        queue.clear();
    }
    wake.notify_all();
    for (std::thread& t : threads)
        t.join();
    threads.clear();
}

void pool::work()
{
    std::unique_ptr<threadwork> w;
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
        // Out of memory, the group's jobs fail with the reason, rather than the process.
        try {
            if (!w)
                w = std::make_unique<threadwork>();
            runjobs(*w, set, group, k);
        } catch (const std::bad_alloc&) {
            w.reset();
            for (int i = 0; i < k; i++)
                group[i]->nomemory = true;  // told by the thread that writes the lines
        }
        {
            std::lock_guard lock(mu);
            for (int i = 0; i < k; i++)
                js[i]->done = true;
        }
        finished.notify_all();
    }
}
