// The web host: the machine on a page, driven by the browser's animation frames.
//
// A browser cannot wait for a key, so there is no run loop here: each animation
// frame makes as many steps as the speed limit allows (with no limit, as many as
// fit in a few milliseconds, so the page stays responsive), and each key is judged
// by the run loop's own rules (runrules) the moment it comes. The screen becomes
// RGBA through the default palette only when a frame is shown. The page's script
// (web/page.js) calls the vd_* functions and receives frames, the status line,
// the machine's mark and the end of a run through the page* hooks below.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <memory>
#include <string>

#include "../../src/core/palette.h"
#include "../../src/core/progfile.h"
#include "../../src/core/texts.h"
#include "../../src/engine/world.h"
#include "../../src/run/runrules.h"
#include "../../src/run/speeds.h"
#include "webkeys.h"

// The page's side (web/page.js sets Module.page).
EM_JS(void, pageframe, (const uint8_t* rgba), { Module.page.frame(HEAPU8.subarray(rgba, rgba + 256000)); });
EM_JS(void, pagestatus, (const char* text), { Module.page.status(UTF8ToString(text)); });
EM_JS(void, pagemark, (int x, int y), { Module.page.mark(x, y); });
EM_JS(void, pageended, (const char* text), { Module.page.ended(UTF8ToString(text)); });

namespace {

constexpr double budgetms = 8;        // stepping per frame with no limit, of about 16.7
constexpr double rateperiodms = 500;  // the rate shown is measured over about this long

struct page {
    std::unique_ptr<world> w = newworld();
    runstatus st;
    std::string name;
    bool loaded = false, over = false;
    int64_t limit = nolimit;
    uint64_t runto = 0;        // pause when the count reaches it (0: never)
    uint64_t slice = 4096;     // steps between two looks at the clock, with no limit
    double owed = 0;           // steps due under a limit, not yet made
    double last = 0;           // the previous frame's time
    double ratet0 = 0;
    uint64_t ratesteps = 0;
    double rate = 0;           // measured steps per second
    loadresult res;
    uint8_t rgba[scrsize * 4];
};

page pg;

const char* headingname(int16_t dir)
{
    static const char* names[4] = {"north", "east", "south", "west"};
    return dir >= 0 && dir < 4 ? names[dir] : "?";
}

void status()
{
    std::string t = pg.name + " - " + (pg.st.paused ? "paused" : "running") + " - " + steptext(pg.st.steps);
    t.pop_back();
    char buf[160];
    if (pg.st.paused) {
        const machine& m = pg.w->m;
        std::snprintf(buf, sizeof buf, " - x %d, y %d, heading %s, state %d, colour %d", m.x, m.y,
                      headingname(m.dir), m.state, getpix(pg.w->s, m.x, m.y));
    } else if (pg.limit != nolimit) {
        std::snprintf(buf, sizeof buf, " - %.0f steps/s, limit %lld", pg.rate, static_cast<long long>(pg.limit));
    } else {
        std::snprintf(buf, sizeof buf, " - %.0f steps/s, no limit", pg.rate);
    }
    pagestatus((t + buf).c_str());
}

void show()
{
    for (int i = 0; i < scrsize; i++) {
        const uint8_t* c = vgapalette[pg.w->s.pix[i]];
        uint8_t* o = pg.rgba + 4 * i;
        o[0] = c[0], o[1] = c[1], o[2] = c[2], o[3] = 255;
    }
    pageframe(pg.rgba);
    const machine& m = pg.w->m;
    if (pg.st.paused)
        pagemark(foldrem(m.x, scrw), foldrem(m.y, scrh));
    else
        pagemark(-1, -1);
    status();
}

void pause()
{
    pg.st.paused = true;
    pg.runto = 0;
}

// Esc ends the run with the closing banner; a break (Ctrl-C while running) ends it
// as SIGINT ends veldrift, with none.
void endrun(int ending)
{
    pg.over = true;
    pg.st.paused = false;
    show();
    pagemark(-1, -1);
    pageended(ending ? "" : (std::string(bannerline1) + steptext(pg.st.steps)).c_str());
}

void apply(const event& ev)
{
    if (!pg.loaded || pg.over)
        return;
    verdict v = judge(pg.st.paused, ev);
    switch (v.act) {
    case verdict::nothing:
        return;
    case verdict::pause:
        pause();
        break;
    case verdict::resume:
        pg.st.paused = false;
        pg.owed = 0;
        break;
    case verdict::step:
        turingstep(pg.w->m, pg.w->s);
        pg.st.steps++;
        break;
    case verdict::end:
        endrun(v.ending);
        return;
    }
    show();
}

// Up to n steps, stopping at the run-to count.
uint64_t advance(uint64_t n)
{
    if (pg.runto > pg.st.steps && pg.runto - pg.st.steps < n)
        n = pg.runto - pg.st.steps;
    runsteps(pg.w->e, pg.w->m, pg.w->s, n);
    pg.st.steps += n;
    if (pg.runto && pg.st.steps >= pg.runto)
        pause();
    return n;
}

EM_BOOL frame(double now, void*)
{
    double dt = pg.last ? now - pg.last : 0;
    pg.last = now;
    if (!pg.loaded || pg.over || pg.st.paused)
        return EM_TRUE;
    if (pg.limit == nolimit) {
        double t0 = emscripten_get_now();
        for (;;) {
            double s0 = emscripten_get_now();
            advance(pg.slice);
            double took = emscripten_get_now() - s0;
            if (took < 1 && pg.slice < (uint64_t(1) << 24))
                pg.slice *= 2;
            else if (took > 4 && pg.slice > 16)
                pg.slice /= 2;
            if (pg.st.paused || emscripten_get_now() - t0 + took > budgetms)
                break;
        }
    } else {
        // A limit's steps as time passes; a stalled tab does not make up for lost time.
        pg.owed += double(pg.limit) * (dt > 250 ? 250 : dt) / 1000;
        uint64_t n = static_cast<uint64_t>(pg.owed);
        pg.owed -= double(n);
        if (n)
            advance(n);
    }
    if (now - pg.ratet0 >= rateperiodms) {
        pg.rate = double(pg.st.steps - pg.ratesteps) * 1000 / (now - pg.ratet0);
        pg.ratet0 = now;
        pg.ratesteps = pg.st.steps;
    }
    show();
    return EM_TRUE;
}

}  // namespace

extern "C" {

// Loads n bytes of program text under name and starts the run (paused if asked).
// Returns 0, or the loader's status; vd_error gives its message lines.
EMSCRIPTEN_KEEPALIVE int vd_load(const uint8_t* text, int n, const char* name, int paused)
{
    startup(pg.w->m);
    clearscreen(pg.w->s);
    pg.name = name;
    pg.st = {};
    pg.over = false;
    pg.runto = 0;
    pg.owed = 0;
    pg.rate = 0;
    pg.ratesteps = 0;
    pg.ratet0 = emscripten_get_now();
    pg.res = loadprogram(text, static_cast<size_t>(n), pg.w->m, pg.w->s);
    pg.loaded = pg.res.ok();
    pg.st.paused = paused != 0;
    show();
    if (!pg.loaded)
        pagemark(-1, -1);
    return static_cast<int>(pg.res.status);
}

// The last load's error: part 1 and 2 the message lines, 3 the "here" line.
EMSCRIPTEN_KEEPALIVE const char* vd_error(int part)
{
    static std::string here;
    if (part == 1)
        return pg.res.line1.c_str();
    if (part == 2)
        return pg.res.line2.c_str();
    here = formattext(heretext, {pg.name, std::to_string(pg.res.line), std::to_string(pg.res.column)});
    return here.c_str();
}

EMSCRIPTEN_KEEPALIVE long vd_errorplace(int column)
{
    return column ? pg.res.column : pg.res.line;
}

// A key from the page: KeyboardEvent code and key, doskeys' modifier bits.
EMSCRIPTEN_KEEPALIVE void vd_key(const char* code, const char* key, int mods)
{
    keyevents ev = eventsof(webpress(code, key, static_cast<unsigned>(mods)));
    for (int i = 0; i < ev.n; i++)
        apply(ev.ev[i]);
}

// The step button: pauses a running machine, else makes one step as a key would.
EMSCRIPTEN_KEEPALIVE void vd_step()
{
    apply({event::key, pg.st.paused ? ' ' : 'p'});
}

// Runs on to the given count and pauses there (a count already passed: nothing).
EMSCRIPTEN_KEEPALIVE void vd_runto(double count)
{
    if (!pg.loaded || pg.over || count <= double(pg.st.steps))
        return;
    pg.runto = static_cast<uint64_t>(count);
    if (pg.st.paused)
        apply({event::key, 'p'});
}

EMSCRIPTEN_KEEPALIVE void vd_speed(int rung)
{
    pg.limit = rungspeed(rung);
    pg.owed = 0;
    if (pg.loaded)
        status();
}

EMSCRIPTEN_KEEPALIVE int vd_rungs()
{
    return nrungs;
}

EMSCRIPTEN_KEEPALIVE double vd_rungspeed(int rung)
{
    return double(rungspeed(rung));
}

EMSCRIPTEN_KEEPALIVE double vd_steps()
{
    return double(pg.st.steps);
}

}  // extern "C"

int main()
{
    emscripten_request_animation_frame_loop(frame, nullptr);
    return 0;
}
