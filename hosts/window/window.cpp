// The window backend: the screen in an SDL2 window, keys from its keyboard.
//
// Two threads. The stepping thread (the run loop) never calls SDL: present() and
// kbhit() are a load of an atomic flag or two, and getch() waits on an eventfd
// beside the stop-signal pipe. A display thread owns everything of SDL, which
// keeps to the X11 rule that one thread creates the window and pumps its events.
// It wakes at the display's refresh rate, raises `want`; the next present() copies
// the 64,000 bytes into `shared` and wakes it; it turns them into RGB, uploads and
// presents, so no vertical blank or window-system round trip is ever waited for
// between steps. While paused, present() hands over every frame at once.
//
// Keys are translated on the display thread (sdlkeys) and queued in a ring that
// the stepping thread drains. Alt+Enter (full screen) and Print Screen (a PNG in
// the current folder) are handled there and never reach the machine. Closing the
// window ends the run as Esc would.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "../../src/core/palette.h"
#include "../../src/core/texts.h"
#include "../../src/image/pngfile.h"
#include "../../src/run/status.h"
#include "../../src/run/stops.h"
#include "sdlkeys.h"
#include "window.h"

namespace {

using clk = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto titleperiod = 250ms;  // the running title's step count, a few times a second
constexpr auto savednote = 4s;       // how long the title tells where a screenshot went
constexpr uint16_t brkmark = 256;    // in the key ring: a break, not a code
constexpr uint16_t slowermark = 257, fastermark = 258;  // F11, F12, the wheel: the speed limit

// Key codes (and brkmark) from the display thread to the stepping thread: one
// writer, one reader.
struct keyring {
    static constexpr uint32_t size = 1024;
    uint16_t buf[size];
    std::atomic<uint32_t> head{0}, tail{0};

    bool empty() const { return head.load(std::memory_order_acquire) == tail.load(std::memory_order_relaxed); }
    bool push(uint16_t c)
    {
        uint32_t h = head.load(std::memory_order_relaxed);
        if (h - tail.load(std::memory_order_acquire) == size)
            return false;  // a full keyboard buffer drops the key, as the BIOS did
        buf[h % size] = c;
        head.store(h + 1, std::memory_order_release);
        return true;
    }
    int pop()
    {
        uint32_t t = tail.load(std::memory_order_relaxed);
        if (head.load(std::memory_order_acquire) == t)
            return -1;
        int c = buf[t % size];
        tail.store(t + 1, std::memory_order_release);
        return c;
    }
};

// What the stepping thread hands over, under `lock`.
struct handover {
    std::mutex lock;
    std::condition_variable done;
    screen pix;           // the latest copy of the screen
    runstatus st;         // and the status that goes with it
    bool fresh = false;   // pix holds a frame not yet shown
    bool wantshow = false, wanthide = false, wantquit = false;
    int acks = 0;         // show and hide requests carried out
};

// Another X client may destroy the window outright (xdotool windowclose does). Xlib's
// default answer to the errors that follow ends the process; ours takes them for
// what they are, the window closed, and passes every other error on.
// Errors about a window of ours arrive late (SDL wakes its event wait through a
// second connection), so the last window's id is never forgotten.
std::atomic<unsigned long> xwindow{0};      // the open window's X id, 0 when there is none
std::atomic<unsigned long> xlastwindow{0};  // the last one that was open
std::atomic<bool> xwindowgone{false};
XErrorHandler xprevious = nullptr;

int xerror(Display* d, XErrorEvent* e)
{
    unsigned long w = xlastwindow.load();
    if (w && e->resourceid == w) {
        if (w == xwindow.load())
            xwindowgone.store(true);
        return 0;
    }
    return xprevious ? xprevious(d, e) : 0;
}

// The largest whole scale at which the screen fits the desktop; 3 if that is unknown.
int fitscale()
{
    SDL_Rect r;
    if (SDL_GetDisplayUsableBounds(0, &r) != 0 || r.w <= 0 || r.h <= 0)
        return 3;
    int k = std::min(r.w / scrw, r.h / scrh);
    return k < 1 ? 1 : k;
}

std::string stamp()
{
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char name[64];
    std::strftime(name, sizeof name, "veldrift-%Y%m%d-%H%M%S.png", &tm);
    return name;
}

class sdlwindow final : public host {
public:
    sdlwindow()
    {
        keyfd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        for (int i = 0; i < 256; i++)
            argb[i] = 0xff000000u | uint32_t(vgapalette[i][0]) << 16 | uint32_t(vgapalette[i][1]) << 8 |
                      vgapalette[i][2];
    }

    ~sdlwindow() override
    {
        if (thread.joinable()) {
            // No wake event here: SDL may be quitting by the time it would be
            // pushed. The display thread looks at its requests every few ms.
            {
                std::lock_guard g(shared.lock);
                shared.wantquit = true;
            }
            thread.join();
        }
        if (keyfd >= 0)
            close(keyfd);
    }

    // Starts the display thread; false if SDL's video or the window cannot start.
    bool start()
    {
        if (keyfd < 0)
            return false;
        std::promise<bool> ready;
        std::future<bool> ok = ready.get_future();
        // Stop signals belong to the stepping thread: the display thread and every
        // thread it starts keep them blocked.
        sigset_t stops, old;
        sigemptyset(&stops);
        sigaddset(&stops, SIGINT);
        sigaddset(&stops, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &stops, &old);
        thread = std::thread([this, &ready] { display(ready); });
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        if (ok.get())
            return true;
        thread.join();
        return false;
    }

    void grafixmode(const screen& s) override
    {
        std::unique_lock g(shared.lock);
        std::memcpy(shared.pix.pix, s.pix, sizeof s.pix);
        shared.fresh = true;
        shared.wantshow = true;
        request(g);
    }

    void textmode() override
    {
        std::unique_lock g(shared.lock);
        shared.wanthide = true;
        request(g);
    }

    void present(const screen& s, const runstatus& st) override
    {
        if (!want.load(std::memory_order_relaxed) && !st.paused)
            return;
        {
            std::lock_guard g(shared.lock);
            std::memcpy(shared.pix.pix, s.pix, sizeof s.pix);
            shared.st = st;
            shared.fresh = true;
        }
        want.store(false, std::memory_order_relaxed);
        wake();
    }

    bool kbhit() override
    {
        return !keys.empty() || closed.load(std::memory_order_relaxed) || stopsignal();
    }

    event nextevent() override
    {
        for (;;) {
            if (int sig = stopsignal())
                return {event::stop, sig};
            int c = keys.pop();
            if (c == brkmark)
                return {event::brk, 3};
            if (c == slowermark || c == fastermark)
                return {c == slowermark ? event::slower : event::faster, 0};
            if (c >= 0)
                return {event::key, c};
            if (closed.load())
                return {event::closed, 0};
            sleep(-1);
        }
    }

    bool waitevent(std::chrono::microseconds d) override
    {
        if (!kbhit())
            sleep(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(d).count()));
        return kbhit();
    }

private:
    // Waits up to timeout ms (-1: for ever) for a key to be queued or a stop signal.
    void sleep(int timeout)
    {
        pollfd fds[2] = {{keyfd, POLLIN, 0}, {stopfd(), POLLIN, 0}};
        if (poll(fds, stopfd() >= 0 ? 2 : 1, timeout) > 0 && fds[0].revents) {
            uint64_t n;
            ssize_t ignored = read(keyfd, &n, sizeof n);
            (void)ignored;
        }
    }

    // Waits, with the lock held, until the display thread has carried out a request.
    void request(std::unique_lock<std::mutex>& g)
    {
        int target = shared.acks + 1;
        g.unlock();
        wake();
        g.lock();
        shared.done.wait_for(g, 5s, [&] { return shared.acks >= target || dead; });
    }

    void wake()
    {
        SDL_Event e{};
        e.type = wakeevent;
        if (wakeevent)
            SDL_PushEvent(&e);
    }

    void keyin(uint16_t c)
    {
        if (keys.push(c)) {
            uint64_t one = 1;
            ssize_t ignored = write(keyfd, &one, sizeof one);
            (void)ignored;
        }
    }

    // ---- everything below runs on the display thread ----

    void display(std::promise<bool>& ready)
    {
        bool ok = setup();
        if (ok)
            wakeevent = SDL_RegisterEvents(1);
        ok = ok && wakeevent != uint32_t(-1);
        ready.set_value(ok);
        if (!ok) {
            teardown();
            return;
        }
        loop();
        teardown();
        std::lock_guard g(shared.lock);
        dead = true;
        shared.done.notify_all();
    }

    bool setup()
    {
        // The process's own SIGINT/SIGTERM handlers stay; SDL must not replace them.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // A desktop, not a console taken over: only a window system that the
        // environment names counts as a reachable display (SDL_VIDEODRIVER overrides).
        std::string drivers;
        if (std::getenv("DISPLAY"))
            drivers = "x11";
        if (std::getenv("WAYLAND_DISPLAY"))
            drivers += drivers.empty() ? "wayland" : ",wayland";
        if (drivers.empty() && !std::getenv("SDL_VIDEODRIVER"))
            return false;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
        // Installed first, so that SDL's own handler passes errors on to it and
        // puts it back, not Xlib's, when SDL closes its connections.
        static bool installed = false;
        if (!installed) {
            xprevious = XSetErrorHandler(xerror);
            installed = true;
        }
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        // A busy X server can refuse a connection now and then (its listen queue is
        // full); a display the environment names is worth a few more tries.
        for (int tries = 1; SDL_InitSubSystem(SDL_INIT_VIDEO) != 0; tries++) {
            if (tries == 10)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return openwin();
    }

    void teardown()
    {
        closewin();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
    }

    // A hidden window with its renderer and texture; nothing of it left on failure.
    bool openwin()
    {
        if (makewin())
            return true;
        closewin();
        return false;
    }

    bool makewin()
    {
        scale = fitscale();
        win = SDL_CreateWindow("VELDRIFT", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, scrw * scale,
                               scrh * scale, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
        if (!win)
            return false;
        SDL_SetWindowMinimumSize(win, scrw, scrh);
        ren = SDL_CreateRenderer(win, -1, 0);
        if (!ren)
            return false;
        SDL_RenderSetLogicalSize(ren, scrw, scrh);
        SDL_RenderSetIntegerScale(ren, SDL_TRUE);
        tex = SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, scrw, scrh);
        if (!tex)
            return false;
        SDL_SetTextureScaleMode(tex, SDL_ScaleModeNearest);
        SDL_SysWMinfo wm;
        SDL_VERSION(&wm.version);
        if (SDL_GetWindowWMInfo(win, &wm) && wm.subsystem == SDL_SYSWM_X11) {
            xwindowgone.store(false);
            xlastwindow.store(wm.info.x11.window);
            xwindow.store(wm.info.x11.window);
            xdisplay = wm.info.x11.display;
            SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
        }
        SDL_StopTextInput();  // keys are read as presses; no composed text wanted
        SDL_DisplayMode dm;
        int hz = 60;
        if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(win), &dm) == 0 && dm.refresh_rate >= 24)
            hz = dm.refresh_rate;
        period = std::chrono::duration_cast<clk::duration>(std::chrono::duration<double>(1.0 / hz));
        return true;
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
        xwindow.store(0);
        tex = nullptr;
        ren = nullptr;
        win = nullptr;
        shown = false;
    }

    void loop()
    {
        clk::time_point next = clk::now();
        for (;;) {
            auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - clk::now()).count();
            SDL_Event e;
            if (SDL_WaitEventTimeout(&e, shown ? int(std::max<long long>(wait, 0)) : 10)) {
                handle(e);
                while (SDL_PollEvent(&e))
                    handle(e);
            }
            if (xwindowgone.load() && !closed.load())
                shut();
            if (!commands())
                return;
            clk::time_point now = clk::now();
            if (shown && now >= next) {
                want.store(true, std::memory_order_relaxed);
                next += period;
                if (next < now)
                    next = now + period;
            }
            if (take())
                dirty = true;
            if (dirty && shown)
                draw();
            retitle(now);
        }
    }

    // Carries out show, hide and quit requests; false once asked to quit.
    bool commands()
    {
        std::lock_guard g(shared.lock);
        if (shared.wantquit)
            return false;
        if (shared.wantshow) {
            shared.wantshow = false;
            if (win || openwin()) {
                SDL_ShowWindow(win);
                SDL_RaiseWindow(win);
                shown = true;
                dirty = true;
            }
            shared.acks++;
            shared.done.notify_all();
        }
        if (shared.wanthide) {
            shared.wanthide = false;
            closewin();
            shared.acks++;
            shared.done.notify_all();
        }
        return true;
    }

    // Takes the frame the stepping thread handed over, if there is one.
    bool take()
    {
        std::lock_guard g(shared.lock);
        if (!shared.fresh)
            return false;
        std::memcpy(frame.pix, shared.pix.pix, sizeof frame.pix);
        st = shared.st;
        shared.fresh = false;
        return true;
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
        SDL_RenderCopy(ren, tex, nullptr, nullptr);
        if (showmachine(st))
            mark();
        SDL_RenderPresent(ren);
    }

    // The machine's pixel, ringed in white and black over the picture (the screen
    // and what Print Screen saves stay as they are).
    void mark()
    {
        SDL_Rect inner{st.x - 1, st.y - 1, 3, 3}, outer{st.x - 2, st.y - 2, 5, 5};
        SDL_SetRenderDrawColor(ren, 255, 255, 255, 255);
        SDL_RenderDrawRect(ren, &inner);
        SDL_SetRenderDrawColor(ren, 0, 0, 0, 255);
        SDL_RenderDrawRect(ren, &outer);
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
        std::string t = statustext(st);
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
            shut();
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE)
                shut();
            else
                dirty = true;  // exposed, resized, moved between displays: draw again
            // Smaller than the screen, a window shows only its middle: not allowed,
            // also where no window manager keeps to the minimum size.
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && (e.window.data1 < scrw || e.window.data2 < scrh))
                SDL_SetWindowSize(win, std::max(e.window.data1, scrw), std::max(e.window.data2, scrh));
            break;
        case SDL_MOUSEWHEEL: {
            int y = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
            for (; y > 0; y--)
                keyin(fastermark);
            for (; y < 0; y++)
                keyin(slowermark);
            break;
        }
        case SDL_SYSWMEVENT:
            if (e.syswm.msg->subsystem == SDL_SYSWM_X11) {
                const XEvent& x = e.syswm.msg->msg.x11.event;
                if (x.type == DestroyNotify && x.xdestroywindow.window == xwindow.load()) {
                    xwindowgone.store(true);
                    shut();
                }
            }
            break;
        case SDL_KEYDOWN:
            key(e.key.keysym);
            break;
        default:
            break;
        }
    }

    void shut()
    {
        closed.store(true);
        uint64_t one = 1;
        ssize_t ignored = write(keyfd, &one, sizeof one);
        (void)ignored;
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
            snapshot();
            return;
        }
        // F11 and F12, with or without Ctrl, set the speed: keys DOS never
        // delivered, so the machine never sees them.
        if (k.sym == SDLK_F11 || k.sym == SDLK_F12) {
            keyin(k.sym == SDLK_F11 ? slowermark : fastermark);
            return;
        }
        doskey d = doscodes(k.sym, k.mod);
        // Ctrl-C alone is a break, as DOS saw it; the run loop decides what it does.
        // The second code of a pair (Ctrl+2 is 0, 3) is no break.
        if (d.n == 1 && d.code[0] == 3) {
            keyin(brkmark);
            return;
        }
        for (int i = 0; i < d.n; i++)
            keyin(d.code[i]);
    }

    // Print Screen: what the window shows, as an indexed PNG in the current folder.
    void snapshot()
    {
        std::string name = stamp();
        std::string err = writepng(name.c_str(), frame);
        if (err.empty()) {
            std::error_code ec;
            std::filesystem::path where = std::filesystem::current_path(ec) / name;
            note = "saved " + (ec ? name : where.string());
        } else {
            note = "not saved: " + err;
        }
        noteuntil = clk::now() + savednote;
        lasttitle = {};  // show it now
    }

    // Shared with the stepping thread.
    std::thread thread;
    handover shared;
    std::atomic<bool> want{false};    // a frame is due
    std::atomic<bool> closed{false};  // the user closed the window
    keyring keys;
    int keyfd = -1;                   // counts keys queued, so getch can sleep
    std::atomic<uint32_t> wakeevent{0};
    bool dead = false;                // the display thread has ended (under shared.lock)

    // The display thread's own.
    SDL_Window* win = nullptr;
    SDL_Renderer* ren = nullptr;
    SDL_Texture* tex = nullptr;
    Display* xdisplay = nullptr;
    int scale = 3;
    bool shown = false, dirty = false;
    clk::duration period = 16667us;
    screen frame{};
    runstatus st, titled;
    uint32_t argb[256];
    std::string title, note;
    clk::time_point lasttitle{}, noteuntil{};
};

}  // namespace

std::unique_ptr<host> openwindow()
{
    auto w = std::make_unique<sdlwindow>();
    if (!w->start())
        return nullptr;
    return w;
}
