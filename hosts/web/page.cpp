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

#include <chrono>
#include <memory>
#include <span>
#include <string>

#include "../../src/core/palette.h"
#include "../../src/core/progfile.h"
#include "../../src/core/texts.h"
#include "../../src/engine/world.h"
#include "../../src/run/doskeys.h"
#include "../../src/run/speeds.h"
#include "../../src/run/status.h"
#include "../../src/run/tick.h"
#include "webkeys.h"

// The page's side (web/page.js sets Module.page).
EM_JS(void, pageframe, (const uint8_t* rgba), { Module.page.frame(HEAPU8.subarray(rgba, rgba + 256000)); });
EM_JS(void, pagestatus, (const char* text), { Module.page.status(UTF8ToString(text)); });
EM_JS(void, pagemark, (int x, int y), { Module.page.mark(x, y); });
EM_JS(void, pagespeed, (int rung), { Module.page.speed(rung); });
EM_JS(void, pageended, (const char* text), { Module.page.ended(UTF8ToString(text)); });

namespace {

using namespace std::chrono_literals;

constexpr auto budget = 8ms;  // stepping per frame, of about 16.7

struct page {
    std::unique_ptr<world> w = newworld();
    runstate r;
    std::string name;
    bool loaded = false;
    int64_t limit = nolimit;  // the speed, kept from one run to the next
    loadresult res;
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

EM_BOOL frame(double, void*)
{
    if (pg.loaded && !pg.r.st.ended && !pg.r.st.paused)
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
}

// The step button: pauses a running machine, else makes one step as a key would.
EMSCRIPTEN_KEEPALIVE void vd_step()
{
    event ev {event::key, pg.r.st.paused ? ' ' : 'p'};
    apply({&ev, 1});
}

// Run to: runs on to the count the field holds and pauses there (a count already
// passed: nothing). Returns "" or, for a field that holds no step count, why not.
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
    if (pg.loaded)
        done(runto(pg.r, count));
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

}  // extern "C"

int main()
{
    emscripten_request_animation_frame_loop(frame, nullptr);
    return 0;
}
