/*
 * Runs one rule on the unbounded plane and writes its result as a JSON line. runonplane takes the
 * machine and screen already set in the world, leaves its figures in the job's plane member, and
 * copies the part the filters look at into the job's outcome. planejsonline reads the plane member
 * and the time taken, so it must come after the run.
 */
#include "onplane.h"

#include <chrono>
#include <cstdio>
#include <new>

#include "core/texts.h"
#include "engine/world.h"
#include "input.h"
#include "pool.h"
#include "rules/notation.h"

void runonplane(const setting& set, world& w, job& j)
{
    const auto t0 = std::chrono::steady_clock::now();
    onplane& o = j.plane;
    // Clears what an earlier run may have left in this job, since the steps below do not all
    // happen when memory runs out.
    o = onplane{};
    // Out of memory below the cap (other threads took it), the rule says so in its
    // line, as one that outgrew the cap does, and the sweep goes on.
    try {
        // Lives inside the try, so its memory is given back before the outcome is allocated
        // further down.
        plane p;
        placeplane(p, w.m, w.s, set.planecap);
        planerun r = runplane(p, set.steps);
        // An error from the run does not end the work: steps, box and counts are still read, so
        // the line shows how far the rule came.
        o.err = r.err;
        o.steps = p.steps;
        o.found = foundon(p);
        o.box = touchedbox(p);
        o.counts = colorcounts(p);
    } catch (const std::bad_alloc&) {
        // Drops figures that were only half gathered, so that the error does not stand beside
        // them.
        o = onplane{};
        o.err = "out of memory";
    }
    j.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // What the filters of --keep look at.
    j.o = std::make_unique<outcome>();
    j.o->cycled = o.found.cycle.found();
    j.o->mu = o.found.cycle.mu;
    j.o->lambda = o.found.cycle.lambda;
    j.o->steps = o.steps;
    // Set only for a highway that was found; otherwise hw keeps its default.
    if (o.found.highway.found())
        j.o->hw = {o.found.highway.start, o.found.highway.period, static_cast<int>(o.found.highway.dx),
                   static_cast<int>(o.found.highway.dy)};
}

namespace {

std::string num(uint64_t v)
{
    return std::to_string(v);
}

std::string inum(int64_t v)
{
    return std::to_string(v);
}

}  // namespace

std::string planejsonline(const entry& e, const job& j, const sweepmark& mark)
{
    const onplane& o = j.plane;
    std::string s = "{\"n\":" + num(e.n);
    if (e.hasindex)
        s += ",\"index\":" + num(e.index);
    if (!e.file.empty())
        s += ",\"file\":" + jsonstring(e.file);
    if (e.hasrule) {
        s += ",\"rule\":" + jsonstring(pegg(e.r));
        std::string why;
        const std::string ant = antstring(e.r, &why);
        if (!ant.empty())
            s += ",\"ant\":" + jsonstring(ant);
    }
    s += ",\"world\":\"plane\"";
    // The order decides: an error comes before a cycle, and a cycle before a highway. The highway
    // member further down is written on its own, so it can appear beside any of these outcomes.
    if (!o.err.empty())
        s += ",\"outcome\":\"outgrew\",\"error\":" + jsonstring(o.err);
    else if (o.found.cycle.found())
        s += ",\"outcome\":\"cycle\",\"mu\":" + num(o.found.cycle.mu) + ",\"lambda\":" + num(o.found.cycle.lambda);
    else if (o.found.highway.found())
        s += ",\"outcome\":\"highway\"";
    else
        s += ",\"outcome\":\"running\"";
    s += ",\"steps\":" + num(o.steps);
    const planehighway& h = o.found.highway;
    if (h.found())
        s += ",\"highway\":{\"start\":" + num(h.start) + ",\"period\":" + num(h.period) + ",\"dx\":" + inum(h.dx) +
             ",\"dy\":" + inum(h.dy) + "}";
    else
        s += ",\"highway\":null";
    if (o.box.empty())
        s += ",\"bbox\":null";
    else
        s += ",\"bbox\":[" + inum(o.box.x0) + "," + inum(o.box.y0) + "," + inum(o.box.x1) + "," + inum(o.box.y1) + "]";
    s += ",\"colors\":{";
    bool first = true;
    // Colour 0 is left out, and so are colours with no cells. Counts of 5 for colour 1 and 2 for
    // colour 3 give "1":5,"3":2, which a filter names as colors.1 and colors.3.
    for (int c = 1; c < 256; c++)
        if (o.counts[static_cast<size_t>(c)]) {
            s += first ? "\"" : ",\"";
            s += std::to_string(c) + "\":" + num(o.counts[static_cast<size_t>(c)]);
            first = false;
        }
    char secs[32];
    std::snprintf(secs, sizeof secs, "%.6f", j.seconds);
    s += "},\"sweep\":\"" + mark.id + "\",\"of\":" + num(mark.of);
    // The settings are already a JSON object, built by markof, so they go in without quotes.
    if (!mark.settings.empty())
        s += ",\"settings\":" + mark.settings;
    s += std::string(",\"seconds\":") + secs + ",\"version\":\"" + versiontext + "\"}\n";
    return s;
}
