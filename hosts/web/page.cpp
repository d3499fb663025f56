// The web host: the machine on a page, driven by the browser's animation frames.
//
// A browser cannot wait for a key, so the page drives the run loop's own tick
// (tick.h) itself: each key is made events by the one key policy (doskeys.h) and
// handled the moment it comes, and each animation frame runs the machine for up to
// a few milliseconds (under a limit, the steps due), so the page stays responsive.
// The status line is the window's title (status.h). The run keeps a timeline of
// checkpoints (timeline.h), through which Reset, Back, Run to and the page's
// timeline go, at full speed and a tenth of a second a frame; what is painted or
// placed while paused is the run from that step on. The screen becomes RGBA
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
#include "../../src/core/progsave.h"
#include "../../src/core/shapes.h"
#include "../../src/core/texts.h"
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

struct page {
    std::unique_ptr<world> w = newworld();
    timeline keep;  // the run's checkpoints: Reset, Back, Run to and the timeline go through them
    runstate r;
    std::string name;
    bool loaded = false;
    int64_t limit = nolimit;  // the speed, kept from one run to the next
    loadresult res;
    uint64_t reached = 0;     // the most steps of this run made so far (the timeline's end)
    uint64_t lambda = 0;      // the cycle last told of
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

// What a tick left to do. Esc ends the run with the closing banner; a break
// (Ctrl-C while running) ends it as SIGINT ends veldrift, with none. A cycle that
// a seek found is told once.
void done(const ticked& t)
{
    pg.limit = pg.r.st.limit;
    pg.reached = std::max(pg.reached, pg.r.st.steps);
    if (pg.keep.lambda != pg.lambda) {
        pg.lambda = pg.keep.lambda;
        if (pg.lambda) {
            const std::string n = "Jumped through a cycle of " + grouped(pg.lambda) + " steps that begins at step " +
                                  grouped(pg.keep.mu) + ".";
            pagenote(n.c_str());
        }
    }
    if (t.show)
        show();
    if (t.ended)
        pageended(pg.r.ending ? "" : (std::string(bannerline1) + steptext(pg.r.st.steps)).c_str());
}

bool live()
{
    return pg.loaded && !pg.r.st.ended;
}

void apply(std::span<const event> events)
{
    if (live())
        done(runtick(pg.r, pg.w->e, pg.w->m, pg.w->s, events));
}

// Run to, Back and the timeline: on the way at once, the frames go on with it.
void goto_(uint64_t n)
{
    if (!live())
        return;
    done(seekto(pg.r, n));
    done(runtick(pg.r, pg.w->e, pg.w->m, pg.w->s, {}));
}

EM_BOOL frame(double, void*)
{
    if (live() && !pg.r.st.paused)
        done(runtick(pg.r, pg.w->e, pg.w->m, pg.w->s, {}));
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
    pg.reached = 0;
    runstatus st;
    st.name = pg.name.c_str();
    st.limit = pg.limit;
    runcontrol c;
    c.paused = paused != 0;
    c.keep = &pg.keep;
    pg.r = beginrun(st, c, pg.w->m, pg.w->s);
    pg.r.budget = budget;
    pg.lambda = pg.keep.lambda;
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
}

// The step button: pauses a running machine, else makes one step as a key would.
EMSCRIPTEN_KEEPALIVE void vd_step()
{
    event ev {event::key, pg.r.st.paused ? ' ' : 'p'};
    apply({&ev, 1});
}

// Reset: step 0 of the same run, painted changes and all, paused or not as Start
// paused now says.
EMSCRIPTEN_KEEPALIVE void vd_reset(int paused)
{
    if (!live())
        return;
    pg.r.c.paused = paused != 0;
    done(restart(pg.r, pg.w->m, pg.w->s));
}

// Back: pauses a running machine, as Step does, else goes one step back (at step 0,
// nothing).
EMSCRIPTEN_KEEPALIVE void vd_back()
{
    if (live() && !pg.r.st.paused) {
        event ev {event::key, 'p'};
        apply({&ev, 1});
    } else if (live() && pg.r.st.steps > 0) {
        goto_(pg.r.st.steps - 1);
    }
}

// The timeline: to step n of those run so far.
EMSCRIPTEN_KEEPALIVE void vd_goto(double n)
{
    if (n >= 0 && n <= double(pg.reached))
        goto_(static_cast<uint64_t>(n));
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
    goto_(count);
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
static std::string ruleprogram;
static size_t ruleat = 0;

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

// Painting and placing while paused: the change is the run from this step on.
// Each returns 1, or 0 when the run is not paused.
static bool painting()
{
    return live() && pg.r.st.paused;
}

EMSCRIPTEN_KEEPALIVE int vd_painting()
{
    return painting();
}

static void repainted()
{
    painted(pg.r, pg.w->m, pg.w->s);
    pg.reached = pg.r.st.steps;  // what came after is another run's
    show();
}

EMSCRIPTEN_KEEPALIVE int vd_paint(int x1, int y1, int x2, int y2, int color)
{
    if (!painting())
        return 0;
    drawblock(pg.w->s, int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2), int16_t(color));
    repainted();
    return 1;
}

EMSCRIPTEN_KEEPALIVE int vd_place(int x, int y, int dir, int state)
{
    if (!painting())
        return 0;
    machine& m = pg.w->m;
    m.x = int16_t(x), m.y = int16_t(y), m.dir = int16_t(dir), m.state = int16_t(state);
    repainted();
    return 1;
}

// The machine's variable i: x, y, heading, state.
EMSCRIPTEN_KEEPALIVE int vd_machine(int i)
{
    const machine& m = pg.w->m;
    return i == 0 ? m.x : i == 1 ? m.y : i == 2 ? m.dir : m.state;
}

EMSCRIPTEN_KEEPALIVE const uint8_t* vd_palette()
{
    return &vgapalette[0][0];
}

// Goes to step n and stays until it is there, for a link's painted changes; false
// when the run did not get there (it ended).
EMSCRIPTEN_KEEPALIVE int vd_seeknow(double n)
{
    if (!live() || !(n >= 0))
        return 0;
    const uint64_t to = static_cast<uint64_t>(n);
    seekto(pg.r, to);
    while (live() && !pg.r.st.paused)
        runtick(pg.r, pg.w->e, pg.w->m, pg.w->s, {});
    done({.show = true});
    return live() && pg.r.st.steps == to;
}

// The moment as a program file: the screen, the machine and its table.
EMSCRIPTEN_KEEPALIVE const char* vd_saveprogram()
{
    static std::string text;
    text = saveprogram(pg.w->m, pg.w->s);
    return text.c_str();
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
