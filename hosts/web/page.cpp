// The web host: the machine on a page, driven by the browser's animation frames.
//
// A browser cannot wait for a key, so the page drives the run loop's own tick
// (tick.h) itself: each key is made events by the one key policy (doskeys.h) and
// handled the moment it comes, and each animation frame runs the machine for up to
// a few milliseconds (under a limit, the steps due), so the page stays responsive.
// The status line is the window's title (status.h). The screen becomes RGBA
// through the default palette only when a frame is shown. The page's script
// (web/page.js) calls the vd_* functions and receives frames, the status line, the
// machine's mark, the speed and the end of a run through the page* hooks below.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <span>
#include <string>

#include "../../src/core/palette.h"
#include "../../src/core/progfile.h"
#include "../../src/core/texts.h"
#include "../../src/engine/jump.h"
#include "../../src/engine/world.h"
#include "../../src/run/doskeys.h"
#include "../../src/run/speeds.h"
#include "../../src/run/status.h"
#include "../../src/run/tick.h"
#include "../../src/rules/notation.h"
#include "webkeys.h"

// The page's side (web/page.js sets Module.page).
EM_JS(void, pageframe, (const uint8_t* rgba), { Module.page.frame(HEAPU8.subarray(rgba, rgba + 256000)); });
EM_JS(void, pagestatus, (const char* text), { Module.page.status(UTF8ToString(text)); });
EM_JS(void, pagemark, (int x, int y), { Module.page.mark(x, y); });
EM_JS(void, pagespeed, (int rung), { Module.page.speed(rung); });
EM_JS(void, pageended, (const char* text), { Module.page.ended(UTF8ToString(text)); });
EM_JS(void, pagenote, (const char* text), { Module.page.note(UTF8ToString(text)); });

namespace {

using namespace std::chrono_literals;

constexpr auto budget = 8ms;  // stepping per frame, of about 16.7
// Run to and Back go at full speed, whatever the limit, a longer slice a frame: the
// page answers keys some ten times a second meanwhile.
constexpr auto seekbudget = 80ms;

struct page {
    std::unique_ptr<world> w = newworld();
    runstate r;
    std::string name;
    bool loaded = false;
    int64_t limit = nolimit;  // the speed, kept from one run to the next
    loadresult res;
    machine m0;  // the program's start, as loaded: Reset and a seek back begin here
    screen s0;
    uint64_t seekto = never;  // Run to or Back under way: the step it stops at
    uint64_t reached = 0;     // the most steps this run has made (the timeline's end)
    uint8_t rgba[scrsize * 4];
};

page pg;

void show()
{
    for (int i = 0; i < scrsize; i++) {
        const uint8_t* c = vgapalette[pg.w->s.pix[i]];
        uint8_t* o = pg.rgba + 4 * i;
        o[0] = c[0], o[1] = c[1], o[2] = c[2], o[3] = 255;
    }
    pageframe(pg.rgba);
    const runstatus& st = pg.r.st;
    if (showmachine(st))
        pagemark(st.x, st.y);
    else
        pagemark(-1, -1);
    pagestatus(statustext(st).c_str());
    pagespeed(rungof(st.limit));
}

void seekframe();

// What a tick left to do. Esc ends the run with the closing banner; a break
// (Ctrl-C while running) ends it as SIGINT ends veldrift, with none.
void done(const ticked& t)
{
    pg.limit = pg.r.st.limit;
    if (t.show)
        show();
    if (t.ended)
        pageended(pg.r.ending ? "" : (std::string(bannerline1) + steptext(pg.r.st.steps)).c_str());
}

void apply(std::span<const event> events)
{
    if (pg.loaded && !pg.r.st.ended)
        done(runtick(pg.r, pg.w->e, pg.w->m, pg.w->s, events));
}

// A run that stands at step n of the same program, paused: what a seek arrives at.
void standat(uint64_t n)
{
    runstatus st = pg.r.st;
    st.steps = n;
    st.paused = true;
    runcontrol c = pg.r.c;
    c.paused = true;
    c.pauseat = never;
    pg.r = beginrun(st, c, pg.w->m, pg.w->s);
    pg.r.budget = budget;
}

// Back to the program's start, the step count 0.
void rewind()
{
    pg.w->m = pg.m0;
    pg.w->s = pg.s0;
    standat(0);
}

struct deadline {
    runclock::time_point at;
};

bool pastdeadline(uint64_t, void* arg)
{
    return runclock::now() >= static_cast<deadline*>(arg)->at;
}

// One frame's share of a seek: on through the engine's jump (exact, skipping through
// a cycle when one comes within what it runs), and paused at the target.
void seekframe()
{
    runstatus& st = pg.r.st;
    deadline d {runclock::now() + seekbudget};
    const cycle c = runjump(pg.w->e, pg.w->m, pg.w->s, pg.seekto - st.steps, {pastdeadline, &d});
    st.steps += c.steps;
    pg.reached = std::max(pg.reached, st.steps);
    if (c.found()) {
        const std::string t = "Jumped through a cycle of " + grouped(c.lambda) + " steps that begins at step " +
                              grouped(st.steps - c.steps + c.mu) + ".";
        pagenote(t.c_str());
    }
    if (st.steps >= pg.seekto) {
        pg.seekto = never;
        standat(st.steps);
    }
    show();
}

// Goes to step n: on from here, or from the start when n is behind.
void seek(uint64_t n)
{
    if (!pg.loaded || pg.r.st.ended)
        return;
    if (n < pg.r.st.steps)
        rewind();
    pg.seekto = n;
    pg.r.st.paused = false;  // a key pauses it, as it pauses a run
    seekframe();
}

EM_BOOL frame(double, void*)
{
    if (pg.loaded && !pg.r.st.ended && pg.seekto != never) {
        if (pg.r.st.paused)
            pg.seekto = never;  // paused by a key on the way
        else
            seekframe();
    } else if (pg.loaded && !pg.r.st.ended && !pg.r.st.paused) {
        done(runtick(pg.r, pg.w->e, pg.w->m, pg.w->s, {}));
        pg.reached = std::max(pg.reached, pg.r.st.steps);
    }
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
    pg.res = loadprogram(text, static_cast<size_t>(n), pg.w->m, pg.w->s);
    pg.loaded = pg.res.ok();
    pg.m0 = pg.w->m;
    pg.s0 = pg.w->s;
    pg.seekto = never;
    pg.reached = 0;
    runstatus st;
    st.name = pg.name.c_str();
    st.limit = pg.limit;
    runcontrol c;
    c.paused = paused != 0;
    pg.r = beginrun(st, c, pg.w->m, pg.w->s);
    pg.r.budget = budget;
    show();
    if (!pg.loaded)
        pagemark(-1, -1);
    return static_cast<int>(pg.res.status);
}

// The last load's error: part 1 and 2 the message lines, 3 the "here" line.
EMSCRIPTEN_KEEPALIVE const char* vd_error(int part)
{
    static loadtext msg;
    msg = loadmessage(pg.res, pg.name);
    return (part == 1 ? msg.line1 : part == 2 ? msg.line2 : msg.here).c_str();
}

EMSCRIPTEN_KEEPALIVE long vd_errorplace(int column)
{
    return column ? pg.res.column : pg.res.line;
}

// A key from the page: KeyboardEvent code and key, doskeys' modifier bits.
EMSCRIPTEN_KEEPALIVE void vd_key(const char* code, const char* key, int mods)
{
    keyevents k = eventsof(webpress(code, key, static_cast<unsigned>(mods)));
    apply({k.ev, static_cast<size_t>(k.n)});
    pg.reached = std::max(pg.reached, pg.r.st.steps);
}

// The step button: pauses a running machine, else makes one step as a key would.
EMSCRIPTEN_KEEPALIVE void vd_step()
{
    event ev {event::key, pg.r.st.paused ? ' ' : 'p'};
    apply({&ev, 1});
    pg.reached = std::max(pg.reached, pg.r.st.steps);
}

// Back: one step back from a paused run, at step 0 nothing.
EMSCRIPTEN_KEEPALIVE void vd_back()
{
    if (pg.loaded && pg.r.st.paused && pg.r.st.steps > 0)
        seek(pg.r.st.steps - 1);
}

// The timeline: to step n of those run so far.
EMSCRIPTEN_KEEPALIVE void vd_goto(double n)
{
    if (n >= 0 && n <= double(pg.reached))
        seek(static_cast<uint64_t>(n));
}

// Run to: goes to the count the field holds at full speed and pauses there, from
// step 0 again when it is behind. Returns "" or, for a field that holds no step
// count, why not.
EMSCRIPTEN_KEEPALIVE const char* vd_runto(const char* field)
{
    static std::string why;
    const std::string_view f = field;
    uint64_t count = 0;
    if (!readcount(f, count)) {
        why = std::string("Run to takes ") + counttext;
        if (!f.empty())  // the field is a number's, but as long as a paste may make it
            why += ", not '" + escapeword(f.substr(0, 40)) + (f.size() > 40 ? "..." : "") + "'";
        why += '.';
        return why.c_str();
    }
    seek(count);
    return "";
}

// Ends the program that runs without starting another: the page could not even
// hand the loader the new one (it says why); the status names the new one.
EMSCRIPTEN_KEEPALIVE void vd_unload(const char* name)
{
    pg.name = name;
    pg.r.st.name = pg.name.c_str();
    pg.loaded = false;
    startup(pg.w->m);
    clearscreen(pg.w->s);
    show();
    pagemark(-1, -1);
}

EMSCRIPTEN_KEEPALIVE void vd_speed(int rung)
{
    pg.limit = rungspeed(rung);
    setlimit(pg.r, pg.limit);
    if (pg.loaded)
        pagestatus(statustext(pg.r.st).c_str());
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
    return double(pg.r.st.steps);
}

EMSCRIPTEN_KEEPALIVE double vd_reached()
{
    return double(pg.reached);
}

// A rule in any of the field's notations (an ant's letters, a table in braces, a
// rule name) as a program file on the blank screen. Returns "" and the program in
// vd_ruleprogram, or why not, with the 0-based place in vd_ruleat.
namespace {
std::string ruleprogram;
size_t ruleat = 0;
}  // namespace

EMSCRIPTEN_KEEPALIVE const char* vd_rule(const char* text)
{
    static std::string why;
    const std::string_view t = text;
    // A name says what it is; of the rest, a table opens with a brace.
    const bool ant = isrulename(t) ? t.starts_with("LangtonsAnt_") : !t.starts_with('{');
    const std::string_view kind = ant ? "ant" : "turmite";
    const parsed p = parserule(kind, t);
    if (!p.ok()) {
        why = "bad " + std::string(kind) + ": " + p.error +
              ", at character " + std::to_string(p.at + 1);
        ruleat = p.at;
        return why.c_str();
    }
    ruleprogram = programtext(p.r, start {}, defaultcolors(), "", "rule: " + std::string(kind) + " " + std::string(t));
    return "";
}

EMSCRIPTEN_KEEPALIVE const char* vd_ruleprogram()
{
    return ruleprogram.c_str();
}

EMSCRIPTEN_KEEPALIVE int vd_ruleat()
{
    return static_cast<int>(ruleat);
}

}  // extern "C"

int main()
{
    emscripten_request_animation_frame_loop(frame, nullptr);
    return 0;
}
