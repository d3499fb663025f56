#include "display.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "../../src/core/machine.h"
#include "../../src/core/palette.h"
#include "../../src/core/texts.h"
#include "../../src/run/status.h"
#include "screenshot.h"
#include "sdlkeys.h"
#include "xerrors.h"

namespace {

using clk = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto titleperiod = 250ms;  // the running title's step count, a few times a second
constexpr auto notetime = 4s;        // how long the title tells where a screenshot went
constexpr int idlewait = 10;         // ms between looks at the requests while hidden

// The largest whole scale at which the screen fits the desktop; 3 if that is unknown.
int fitscale()
{
    SDL_Rect r;
    if (SDL_GetDisplayUsableBounds(0, &r) != 0 || r.w <= 0 || r.h <= 0)
        return 3;
    int k = std::min(r.w / scrw, r.h / scrh);
    return k < 1 ? 1 : k;
}

std::string sdlwhy(const char* what)
{
    const char* e = SDL_GetError();
    return std::string(what) + (e && *e ? std::string(": ") + e : "");
}

void onlost(void* arg)
{
    saylost(*static_cast<handover*>(arg), "the connection to the X server broke");
}

class display {
public:
    explicit display(std::shared_ptr<handover> hand) : h(std::move(hand))
    {
        for (int i = 0; i < 256; i++)
            argb[i] = 0xff000000u | uint32_t(vgapalette[i][0]) << 16 | uint32_t(vgapalette[i][1]) << 8 |
                      vgapalette[i][2];
    }

    void run()
    {
        std::string why = setup();
        begun(*h, why);
        if (why.empty())
            loop();
        teardown();
        sayended(*h);
    }

private:
    // "" once SDL's video and a hidden window are up, or why not.
    std::string setup()
    {
        // The process's own SIGINT/SIGTERM handlers stay; SDL must not replace them.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        std::string drivers;
        if (std::getenv("DISPLAY"))
            drivers = "x11";
        if (std::getenv("WAYLAND_DISPLAY"))
            drivers += drivers.empty() ? "wayland" : ",wayland";
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());  // SDL_VIDEODRIVER overrides
        watchxerrors(onlost, h.get());
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        // A busy X server can refuse a connection now and then (its listen queue is
        // full); a display the environment names is worth a few more tries.
        for (int tries = 1; SDL_InitSubSystem(SDL_INIT_VIDEO) != 0; tries++) {
            if (tries == 10 || isabandoned(*h))
                return sdlwhy("the window system's video does not start");
            std::this_thread::sleep_for(50ms);
        }
        return openwin();
    }

    void teardown()
    {
        closewin();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
    }

    // A hidden window with its renderer and texture: "" or why not, and then
    // nothing of it is left.
    std::string openwin()
    {
        std::string why = makewin();
        if (!why.empty())
            closewin();
        return why;
    }

    std::string makewin()
    {
        int scale = fitscale();
        win = SDL_CreateWindow("VELDRIFT", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, scrw * scale,
                               scrh * scale, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
        if (!win)
            return sdlwhy("no window");
        SDL_SetWindowMinimumSize(win, scrw, scrh);
        ren = SDL_CreateRenderer(win, -1, 0);
        if (!ren)
            return sdlwhy("no renderer");
        SDL_RenderSetLogicalSize(ren, scrw, scrh);
        SDL_RenderSetIntegerScale(ren, SDL_TRUE);
        tex = SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, scrw, scrh);
        if (!tex)
            return sdlwhy("no texture");
        SDL_SetTextureScaleMode(tex, SDL_ScaleModeNearest);
        SDL_SysWMinfo wm;
        SDL_VERSION(&wm.version);
        if (SDL_GetWindowWMInfo(win, &wm) && wm.subsystem == SDL_SYSWM_X11) {
            xid = wm.info.x11.window;
            xwindowopen(xid);
            xdisplay = wm.info.x11.display;
            SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
        }
        SDL_StopTextInput();  // keys are read as presses; no composed text wanted
        SDL_DisplayMode dm;
        int hz = 60;
        if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(win), &dm) == 0 && dm.refresh_rate >= 24)
            hz = dm.refresh_rate;
        period = std::chrono::duration_cast<clk::duration>(std::chrono::duration<double>(1.0 / hz));
        return "";
    }

    void closewin()
    {
        if (tex)
            SDL_DestroyTexture(tex);
        if (ren)
            SDL_DestroyRenderer(ren);
        if (win)
            SDL_DestroyWindow(win);
        if (xdisplay)
            XSync(xdisplay, False);  // errors about the window arrive while it is still known
        xdisplay = nullptr;
        xid = 0;
        xwindowclosed();
        tex = nullptr;
        ren = nullptr;
        win = nullptr;
        shown = false;
    }

    void loop()
    {
        clk::time_point next = clk::now();
        for (;;) {
            int wait = idlewait;
            if (shown)
                wait = int(std::clamp<long long>(
                    std::chrono::ceil<std::chrono::milliseconds>(next - clk::now()).count(), 0, idlewait));
            SDL_Event e;
            if (SDL_WaitEventTimeout(&e, wait)) {
                handle(e);
                while (SDL_PollEvent(&e))
                    handle(e);
            }
            if (xwindowgone() && !h->closed.load())
                sayclosed(*h);
            if (!serve())
                return;
            clk::time_point now = clk::now();
            if (shown && now >= next) {
                h->want.store(true, std::memory_order_relaxed);
                next += period;
                if (next < now)
                    next = now + period;
            }
            if (takeframe(*h, frame, st))
                dirty = true;
            if (dirty && shown)
                draw();
            std::string said;
            if (shots.answer(said))
                tell(said);
            retitle(now);
        }
    }

    // Carries out the request waiting, if any; false once asked to quit.
    bool serve()
    {
        uint32_t serial = 0;
        switch (nextrequest(*h, serial)) {
        case handover::none:
            return true;
        case handover::quit:
            return false;
        case handover::show:
            answer(*h, serial, show());
            return true;
        case handover::hide:
            closewin();
            answer(*h, serial, "");
            return true;
        }
        return true;
    }

    std::string show()
    {
        if (!win) {
            std::string why = openwin();
            if (!why.empty())
                return why;
        }
        SDL_ShowWindow(win);
        SDL_RaiseWindow(win);
        shown = true;
        dirty = true;
        return "";
    }

    void draw()
    {
        dirty = false;
        void* p;
        int pitch;
        if (SDL_LockTexture(tex, nullptr, &p, &pitch) == 0) {
            for (int y = 0; y < scrh; y++) {
                uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(p) + y * pitch);
                const uint8_t* src = frame.pix + y * scrw;
                for (int x = 0; x < scrw; x++)
                    row[x] = argb[src[x]];
            }
            SDL_UnlockTexture(tex);
        }
        SDL_SetRenderDrawColor(ren, 0, 0, 0, 255);
        SDL_RenderClear(ren);
        SDL_Rect view{vx, vy, scrw / zoom, scrh / zoom};
        SDL_RenderCopy(ren, tex, &view, nullptr);
        if (showmachine(st))
            mark();
        SDL_RenderPresent(ren);
    }

    // The machine's pixel, ringed in white and black over the picture (the screen
    // and what Print Screen saves stay as they are).
    void mark()
    {
        const int x = (st.x - vx) * zoom, y = (st.y - vy) * zoom;
        SDL_Rect inner{x - 1, y - 1, zoom + 2, zoom + 2}, outer{x - 2, y - 2, zoom + 4, zoom + 4};
        SDL_SetRenderDrawColor(ren, 255, 255, 255, 255);
        SDL_RenderDrawRect(ren, &inner);
        SDL_SetRenderDrawColor(ren, 0, 0, 0, 255);
        SDL_RenderDrawRect(ren, &outer);
    }

    void tell(std::string what)
    {
        note = std::move(what);
        noteuntil = clk::now() + notetime;
        lasttitle = {};  // show it now
    }

    void retitle(clk::time_point now)
    {
        if (!win || !*st.name)
            return;
        bool due = st.paused || st.paused != titled.paused || st.limit != titled.limit ||
                   now - lasttitle >= titleperiod || (!note.empty() && now >= noteuntil);
        if (!due)
            return;
        if (!note.empty() && now >= noteuntil)
            note.clear();
        std::string t = titletext(st);
        if (!note.empty())
            t += " - " + note;
        if (t != title) {
            SDL_SetWindowTitle(win, t.c_str());
            title = t;
        }
        titled = st;
        lasttitle = now;
    }

    void handle(const SDL_Event& e)
    {
        switch (e.type) {
        case SDL_QUIT:
            sayclosed(*h);
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE)
                sayclosed(*h);
            else
                dirty = true;  // exposed, resized, moved between displays: draw again
            // Smaller than the screen, a window shows only its middle: not allowed,
            // also where no window manager keeps to the minimum size.
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && (e.window.data1 < scrw || e.window.data2 < scrh))
                SDL_SetWindowSize(win, std::max(e.window.data1, scrw), std::max(e.window.data2, scrh));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION:
            mouse(e);
            break;
        case SDL_MOUSEWHEEL: {
            int y = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
            if (SDL_GetModState() & KMOD_CTRL) {
                // With Ctrl, the wheel zooms the view about the pointer.
                int mx, my;
                SDL_GetMouseState(&mx, &my);
                float lx, ly;
                SDL_RenderWindowToLogical(ren, mx, my, &lx, &ly);
                for (; y > 0; y--)
                    zoomby(true, int(lx), int(ly));
                for (; y < 0; y++)
                    zoomby(false, int(lx), int(ly));
                break;
            }
            for (; y > 0; y--)
                putevent(*h, {event::faster, 0});
            for (; y < 0; y++)
                putevent(*h, {event::slower, 0});
            break;
        }
        case SDL_SYSWMEVENT:
            if (e.syswm.msg->subsystem == SDL_SYSWM_X11) {
                const XEvent& x = e.syswm.msg->msg.x11.event;
                if (x.type == DestroyNotify && xid && x.xdestroywindow.window == xid)
                    sayclosed(*h);
            }
            break;
        case SDL_KEYDOWN:
            key(e.key.keysym);
            break;
        default:
            break;
        }
    }

    // The screen's pixel under the window's point (mouse events come in the screen's
    // own coordinates, the renderer's logical size); false in the bars around it.
    bool topixel(int wx, int wy, int& px, int& py) const
    {
        if (wx < 0 || wx >= scrw || wy < 0 || wy >= scrh)
            return false;
        px = vx + wx / zoom;
        py = vy + wy / zoom;
        return true;
    }

    // The view zoomed by a factor of two in (up) or out, the pixel under the
    // pointer (wx, wy) kept under it; kept within the screen.
    void zoomby(bool in, int wx, int wy)
    {
        int px, py;
        if (!topixel(wx, wy, px, py))
            px = vx + scrw / zoom / 2, py = vy + scrh / zoom / 2, wx = scrw / 2, wy = scrh / 2;
        int z = in ? std::min(zoom * 2, maxzoom) : std::max(zoom / 2, 1);
        if (z == zoom)
            return;
        zoom = z;
        panto(px - wx / zoom, py - wy / zoom);
    }

    void panto(int x, int y)
    {
        vx = std::clamp(x, 0, scrw - scrw / zoom);
        vy = std::clamp(y, 0, scrh - scrh / zoom);
        dirty = true;
    }

    // Painting and placing, while paused: the left button paints in the paint colour
    // (dragged, a trail; with Shift, the block from where it was pressed to where it
    // is let go), the right one picks the colour under it, the middle one moves the
    // machine there (on the machine itself, turns it right; with Shift or Ctrl, its
    // state one up or down).
    void mouse(const SDL_Event& e)
    {
        const bool shift = SDL_GetModState() & KMOD_SHIFT, ctrl = SDL_GetModState() & KMOD_CTRL;
        int px, py;
        if (e.type == SDL_MOUSEMOTION && panning) {
            panto(panvx - (e.motion.x - panx) / zoom, panvy - (e.motion.y - pany) / zoom);
            return;
        }
        if (e.type == SDL_MOUSEBUTTONUP && panning && e.button.button == SDL_BUTTON_LEFT) {
            panning = false;
            return;
        }
        if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT && ctrl) {
            panning = zoom > 1;
            panx = e.button.x, pany = e.button.y, panvx = vx, panvy = vy;
            return;
        }
        if (e.type == SDL_MOUSEMOTION) {
            if (!drawing || !(e.motion.state & SDL_BUTTON_LMASK) || !topixel(e.motion.x, e.motion.y, px, py))
                return;
            if (!blockfrom)
                trail(px, py);
            return;
        }
        const SDL_MouseButtonEvent& b = e.button;
        const bool in = topixel(b.x, b.y, px, py);
        if (e.type == SDL_MOUSEBUTTONUP) {
            if (b.button == SDL_BUTTON_LEFT && drawing && blockfrom && in)
                putevent(*h, {event::paint, paintcolour, paintrect(lastx, lasty, px, py)});
            if (b.button == SDL_BUTTON_LEFT)
                drawing = false;
            return;
        }
        if (!in || !st.paused)
            return;
        if (b.button == SDL_BUTTON_LEFT) {
            drawing = true;
            blockfrom = shift;
            lastx = px;
            lasty = py;
            if (!blockfrom)
                putevent(*h, {event::paint, paintcolour, paintrect(px, py, px, py)});
        } else if (b.button == SDL_BUTTON_RIGHT) {
            paintcolour = frame.pix[py * scrw + px];
            tell("paint colour " + std::to_string(paintcolour));
        } else if (b.button == SDL_BUTTON_MIDDLE) {
            if (shift || ctrl)
                putevent(*h, {event::setstate, (st.state + (shift ? 1 : nstates - 1)) % nstates});
            else if (px == st.x && py == st.y)
                putevent(*h, {event::heading, (st.dir + 1) & 3});
            else
                putevent(*h, {event::place, 0, uint64_t(px) | uint64_t(py) << 16});
        }
    }

    // The pixels from the last one painted to (px, py), the last excepted.
    void trail(int px, int py)
    {
        int dx = std::abs(px - lastx), dy = -std::abs(py - lasty);
        int sx = lastx < px ? 1 : -1, sy = lasty < py ? 1 : -1, err = dx + dy;
        while (lastx != px || lasty != py) {
            int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                lastx += sx;
            }
            if (e2 <= dx) {
                err += dx;
                lasty += sy;
            }
            putevent(*h, {event::paint, paintcolour, paintrect(lastx, lasty, lastx, lasty)});
        }
    }

    void key(const SDL_Keysym& k)
    {
        if ((k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER) && (k.mod & KMOD_ALT)) {
            bool full = SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN;
            SDL_SetWindowFullscreen(win, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
            dirty = true;
            return;
        }
        if (k.sym == SDLK_PRINTSCREEN) {
            std::string why = shots.take(frame);
            if (!why.empty())
                tell("not saved: " + why);
            return;
        }
        keyevents ev = eventsof(sdlkey(k.sym, k.mod));
        if (ev.n == 1 && ev.ev[0].type == event::whole) {
            zoom = 1;
            vx = vy = 0;
            dirty = true;
            return;
        }
        if (ev.n == 1 && ev.ev[0].type == event::picture) {
            // Ctrl+Shift+F12 saves the picture as Print Screen does: no desktop grabs it.
            std::string why = shots.take(frame);
            if (!why.empty())
                tell("not saved: " + why);
            return;
        }
        for (int i = 0; i < ev.n; i++)
            putevent(*h, ev.ev[i]);
    }

    std::shared_ptr<handover> h;
    SDL_Window* win = nullptr;
    SDL_Renderer* ren = nullptr;
    SDL_Texture* tex = nullptr;
    Display* xdisplay = nullptr;
    unsigned long xid = 0;  // the window, as X knows it
    bool shown = false, dirty = false;
    clk::duration period = 16667us;
    screen frame{};
    runstatus st, titled;
    uint32_t argb[256];
    std::string title, note;
    clk::time_point lasttitle{}, noteuntil{};
    shooter shots;
    // The view: the screen enlarged zoom times, from the pixel (vx, vy); Ctrl and
    // the wheel zoom it, Ctrl and a left drag move it, Ctrl+Shift+F11 ends it.
    static constexpr int maxzoom = 8;  // 40 x 25 pixels: every zoom divides the screen
    int zoom = 1, vx = 0, vy = 0;
    bool panning = false;
    int panx = 0, pany = 0, panvx = 0, panvy = 0;
    // Painting: the colour, whether the left button is down, and from where.
    int paintcolour = 1;
    bool drawing = false, blockfrom = false;
    int lastx = 0, lasty = 0;
};

}  // namespace

bool displaynamed()
{
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("SDL_VIDEODRIVER");
}

void displaymain(std::shared_ptr<handover> h)
{
    display(std::move(h)).run();
}
