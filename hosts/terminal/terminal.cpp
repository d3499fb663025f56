// The terminal view: the screen drawn with chafa in the terminal the program was
// started from, in the best form the terminal can show (kitty or sixel graphics,
// else coloured block symbols), fitted to its size, with a status line under it.
//
// The stepping thread must hardly notice the view. present() only copies the
// 64,000 bytes when a frame is due (about 30 a second, or at once while paused)
// and a thread of the view's own turns them into text and writes it; its writes
// may wait on a slow terminal without holding the machine up.
//
// The terminal is in raw mode, in the alternate screen, with the cursor hidden,
// from grafixmode to textmode. Whatever way the process goes, it is put back:
// textmode, an exit, any signal that ends the process (put back, then the signal
// goes on as before). A stop (SIGTSTP) puts it back too, and the continue takes it
// again and draws everything afresh. While the program file loads, Ctrl-C, Ctrl-Z
// and Ctrl-\ still make their signals, as DOS honoured Ctrl-C while it read a file;
// from the first look at the keys on, they are keys.
#include <chafa.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../src/core/palette.h"
#include "../../src/core/texts.h"
#include "../../src/run/input.h"
#include "../../src/run/status.h"
#include "../../src/run/stops.h"
#include "terminal.h"
#include "termkeys.h"

namespace {

using clk = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto frametime = 33ms;  // about 30 frames a second while running
constexpr auto statustime = 250ms;  // how often the running count is brought up to date
constexpr auto escwait = 40ms;  // an Esc with nothing after it this long is the Esc key
constexpr uint16_t brkmark = 256;  // in the key queue: a break, not a code
constexpr uint16_t slowermark = 257, fastermark = 258;  // F11, F12: the speed limit

// What putting the terminal back and taking it again needs, reachable from a
// signal handler.
termios saved;                      // as the view found it
termios taken;                      // as the view sets it
int ttyfd = 1;  // where the view is drawn: standard output, or the controlling terminal
std::atomic<bool> held {false};     // between grafixmode and textmode, stopped or not
std::atomic<bool> active {false};   // the terminal is in the view's mode now
static_assert(std::atomic<bool>::is_always_lock_free, "read and written in signal handlers");
std::atomic<bool> resized {false};  // SIGWINCH came
std::atomic<bool> retaken {false};  // the terminal was given back and taken again

const char enter[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
const char leave[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

void writeall(const char* p, size_t n)
{
    while (n > 0) {
        ssize_t w = write(ttyfd, p, n);
        if (w > 0) {
            p += w;
            n -= static_cast<size_t>(w);
        } else if (w < 0 && errno != EINTR) {
            return;
        }
    }
}

// Async-signal-safe, and harmless when the terminal is already back.
void restore()
{
    if (!active.exchange(false))
        return;
    writeall(leave, sizeof leave - 1);
    tcsetattr(0, TCSADRAIN, &saved);
}

// Async-signal-safe, and harmless when the terminal is already taken.
void take()
{
    if (!held || active.exchange(true))
        return;
    tcsetattr(0, TCSADRAIN, &taken);
    writeall(enter, sizeof enter - 1);
    retaken = true;
}

// Every signal whose default action ends the process and that a program may be
// sent (SIGINT and SIGTERM are the run's own stops, handled elsewhere).
const int fatals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGTRAP, SIGSYS,
                      SIGHUP, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGVTALRM, SIGPROF,
                      SIGXCPU, SIGXFSZ};
constexpr size_t nfatals = sizeof fatals / sizeof fatals[0];
struct sigaction oldfatal[nfatals];

void onfatal(int sig)
{
    restore();
    for (size_t i = 0; i < nfatals; i++)
        if (fatals[i] == sig)
            sigaction(sig, &oldfatal[i], nullptr);
    raise(sig);  // delivered with the old action once this handler returns
}

void oncontinue(int)
{
    int e = errno;
    take();
    errno = e;
}

// Gives the terminal back, stops as the default action would, and takes it again
// once continued (the SIGCONT handler may have done so already).
void onstop(int sig)
{
    int e = errno;
    restore();
    struct sigaction dfl {}, mine {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, &mine);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, sig);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(sig);
    sigaction(sig, &mine, nullptr);
    take();
    errno = e;
}

void onresize(int)
{
    resized = true;
}

// Installed once per process, before the terminal is changed.
void guard()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    std::atexit(restore);
    struct sigaction sa {};
    sa.sa_handler = onfatal;
    sigemptyset(&sa.sa_mask);
    // A signal the program was started with ignored (nohup's SIGHUP) stays ignored.
    for (size_t i = 0; i < nfatals; i++) {
        sigaction(fatals[i], nullptr, &oldfatal[i]);
        if (oldfatal[i].sa_handler == SIG_DFL)
            sigaction(fatals[i], &sa, nullptr);
    }
    sa.sa_flags = SA_RESTART;
    struct sigaction old {};
    sigaction(SIGTSTP, nullptr, &old);
    if (old.sa_handler == SIG_DFL) {
        sa.sa_handler = onstop;
        sigaction(SIGTSTP, &sa, nullptr);
    }
    sa.sa_handler = oncontinue;
    sigaction(SIGCONT, &sa, nullptr);
    sa.sa_handler = onresize;
    sigaction(SIGWINCH, &sa, nullptr);
}

// The status line: the window's title (status.h) in width columns. A name too long
// loses its start, which says least.
std::string statusline(const runstatus& st, int width)
{
    std::string tail = statustail(st);
    std::string name = escapeword(st.name);  // a name can hold control bytes
    int room = width - static_cast<int>(tail.size());
    if (static_cast<int>(name.size()) > room)
        name = room > 3 ? "..." + name.substr(name.size() - static_cast<size_t>(room - 3)) : "";
    std::string line = name + tail;
    if (static_cast<int>(line.size()) > width)
        line.resize(static_cast<size_t>(width > 0 ? width : 0));
    return line;
}

// Turns frames into terminal output; owned by the render thread.
struct painter {
    ChafaTermInfo* info = nullptr;
    ChafaCanvasMode mode = CHAFA_CANVAS_MODE_FGBG;
    ChafaPixelMode pixmode = CHAFA_PIXEL_MODE_SYMBOLS;
    ChafaSymbolMap* symbols = nullptr;
    ChafaCanvas* canvas = nullptr;
    int cols = 0, rows = 0;      // the terminal
    int width = 0, height = 0;   // the picture, in cells
    int left = 1;                // its first column
    // In colour and without graphics, each cell is an upper half block whose two
    // colours average the screen pixels under its halves: sharp, and far cheaper
    // than matching every cell against many symbols.
    bool halves = false;
    std::vector<int> xs, ys;     // bounds of the screen columns and rows per half cell
    uint8_t rgb[scrsize * 3];
    std::string out;

    explicit painter(hostoptions::drawing drawing)
    {
        gchar** envp = g_get_environ();
        info = chafa_term_db_detect(chafa_term_db_get_default(), envp);
        g_strfreev(envp);
        if (drawing == hostoptions::detect) {
            if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1))
                pixmode = CHAFA_PIXEL_MODE_KITTY;
            else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS))
                pixmode = CHAFA_PIXEL_MODE_SIXELS;
        } else if (drawing != hostoptions::blocks) {
            // Asked for by name: the sequences a guess did not find come from
            // chafa's fallback, which has them all.
            ChafaTermInfo* all = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
            chafa_term_info_supplement(info, all);
            chafa_term_info_unref(all);
            pixmode = drawing == hostoptions::kitty ? CHAFA_PIXEL_MODE_KITTY : CHAFA_PIXEL_MODE_SIXELS;
        }
        if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT))
            mode = CHAFA_CANVAS_MODE_TRUECOLOR;
        else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_256))
            mode = CHAFA_CANVAS_MODE_INDEXED_240;
        else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_16))
            mode = CHAFA_CANVAS_MODE_INDEXED_16;
        if (pixmode != CHAFA_PIXEL_MODE_SYMBOLS)
            mode = CHAFA_CANVAS_MODE_TRUECOLOR;
        else
            halves = mode != CHAFA_CANVAS_MODE_FGBG;
        chafa_set_n_threads(1);  // the stepping thread keeps its core
        // Blocks and halves keep the pixel art's hard edges; no wide or
        // ambiguous-width symbols, which would break the rows apart.
        symbols = chafa_symbol_map_new();
        chafa_symbol_map_add_by_tags(symbols, static_cast<ChafaSymbolTags>(
            CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_HALF | CHAFA_SYMBOL_TAG_SPACE |
            CHAFA_SYMBOL_TAG_SOLID));
        chafa_symbol_map_remove_by_tags(symbols, static_cast<ChafaSymbolTags>(
            CHAFA_SYMBOL_TAG_WIDE | CHAFA_SYMBOL_TAG_AMBIGUOUS));
    }

    ~painter()
    {
        if (canvas)
            chafa_canvas_unref(canvas);
        chafa_symbol_map_unref(symbols);
        chafa_term_info_unref(info);
    }

    // Fits the picture to the terminal as it is now; true if anything changed.
    bool fit()
    {
        winsize ws {};
        if (ioctl(ttyfd, TIOCGWINSZ, &ws) < 0 || ws.ws_col == 0 || ws.ws_row == 0) {
            ws.ws_col = 80;
            ws.ws_row = 24;
        }
        if (canvas && ws.ws_col == cols && ws.ws_row == rows)
            return false;
        cols = ws.ws_col;
        rows = ws.ws_row;
        int cellw = 0, cellh = 0;
        float fontratio = 0.5f;
        if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0) {
            cellw = ws.ws_xpixel / cols;
            cellh = ws.ws_ypixel / rows;
            if (cellw > 0 && cellh > 0)
                fontratio = static_cast<float>(cellw) / static_cast<float>(cellh);
        }
        width = cols;
        height = rows > 1 ? rows - 1 : 1;  // the last row is the status line
        chafa_calc_canvas_geometry(scrw, scrh, &width, &height, fontratio, TRUE, FALSE);
        left = (cols - width) / 2 + 1;

        ChafaCanvasConfig* config = chafa_canvas_config_new();
        chafa_canvas_config_set_canvas_mode(config, mode);
        chafa_canvas_config_set_pixel_mode(config, pixmode);
        chafa_canvas_config_set_geometry(config, width, height);
        if (cellw > 0 && cellh > 0)
            chafa_canvas_config_set_cell_geometry(config, cellw, cellh);
        chafa_canvas_config_set_symbol_map(config, symbols);
        chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
        chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
        chafa_canvas_config_set_work_factor(config, 0.2f);
        if (canvas)
            chafa_canvas_unref(canvas);
        canvas = chafa_canvas_new(config);
        chafa_canvas_config_unref(config);
        // The cells come to life with a first drawing; after that they can be set.
        const uint8_t black[3] = {0, 0, 0};
        chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, black, 1, 1, 3);

        xs.resize(static_cast<size_t>(width) + 1);
        ys.resize(2 * static_cast<size_t>(height) + 1);
        for (int i = 0; i <= width; i++)
            xs[i] = i * scrw / width;
        for (int i = 0; i <= 2 * height; i++)
            ys[i] = i * scrh / (2 * height);
        return true;
    }

    // The mean colour of screen columns x0..x1-1, rows y0..y1-1 (at least one
    // pixel), packed as 0xRRGGBB.
    static uint32_t average(const uint8_t* pix, int x0, int x1, int y0, int y1)
    {
        if (x1 <= x0)
            x1 = x0 + 1;
        if (y1 <= y0)
            y1 = y0 + 1;
        unsigned r = 0, g = 0, b = 0;
        for (int y = y0; y < y1; y++) {
            const uint8_t* row = pix + y * scrw;
            for (int x = x0; x < x1; x++) {
                const uint8_t* c = vgapalette[row[x]];
                r += c[0];
                g += c[1];
                b += c[2];
            }
        }
        unsigned n = static_cast<unsigned>((x1 - x0) * (y1 - y0));
        return (r / n) << 16 | (g / n) << 8 | (b / n);
    }

    void drawhalves(const uint8_t* pix)
    {
        for (int cy = 0; cy < height; cy++) {
            for (int cx = 0; cx < width; cx++) {
                uint32_t top = average(pix, xs[cx], xs[cx + 1], ys[2 * cy], ys[2 * cy + 1]);
                uint32_t bottom = average(pix, xs[cx], xs[cx + 1], ys[2 * cy + 1], ys[2 * cy + 2]);
                chafa_canvas_set_char_at(canvas, cx, cy, 0x2580);  // upper half block
                chafa_canvas_set_colors_at(canvas, cx, cy, static_cast<int>(top),
                                           static_cast<int>(bottom));
            }
        }
    }

    void moveto(int row, int col)
    {
        char buf[32];
        std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", row, col);
        out += buf;
    }

    // Draws pix and the status line in one write.
    void paint(const uint8_t* pix, const runstatus& st, bool clear)
    {
        if (halves) {
            drawhalves(pix);
        } else {
            for (int i = 0; i < scrsize; i++) {
                const uint8_t* c = vgapalette[pix[i]];
                rgb[3 * i] = c[0];
                rgb[3 * i + 1] = c[1];
                rgb[3 * i + 2] = c[2];
            }
            chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, rgb, scrw, scrh, scrw * 3);
        }
        GString* text = chafa_canvas_print(canvas, info);

        out.clear();
        if (clear)
            out += "\x1b[0m\x1b[2J";
        if (pixmode == CHAFA_PIXEL_MODE_SYMBOLS) {
            // Row by row, each put in place: raw mode turns no newline into a return.
            const char* p = text->str;
            const char* end = text->str + text->len;
            for (int row = 1; p < end && row <= height; row++) {
                const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
                if (!nl)
                    nl = end;
                moveto(row, left);
                out.append(p, nl);
                p = nl + 1;
            }
        } else {
            moveto(1, left);
            out.append(text->str, text->len);
        }
        g_string_free(text, TRUE);
        moveto(height + 1, 1);
        out += "\x1b[0m";
        out += statusline(st, cols - 1);  // the last column would wrap
        out += "\x1b[K";
        if (active)
            writeall(out.data(), out.size());
    }
};

// The machine's pixel marked on the view's copy of the screen (never on the
// screen): a square ring two pixels wide around it, white, thick enough to survive
// the scaling down to character cells.
void mark(uint8_t* pix, const runstatus& st)
{
    for (int dy = -5; dy <= 5; dy++)
        for (int dx = -5; dx <= 5; dx++) {
            int r = std::max(std::abs(dx), std::abs(dy));
            if (r >= 4)
                pix[foldrem(st.y + dy, scrh) * scrw + foldrem(st.x + dx, scrw)] = 15;
        }
}

class terminal final : public host {
public:
    explicit terminal(hostoptions::drawing d) : drawing(d) { tcgetattr(0, &saved); }
    ~terminal() override { textmode(); }

    void grafixmode(const screen& s) override
    {
        if (active)
            return;
        guard();
        taken = saved;
        cfmakeraw(&taken);
        taken.c_lflag |= ISIG;  // until the first look at the keys
        taken.c_cc[VMIN] = 1;
        taken.c_cc[VTIME] = 0;
        held = true;
        take();
        retaken = false;
        std::memcpy(frame, s.pix, sizeof frame);
        dirty = true;
        quit = false;
        renderer = std::thread([this] { renderloop(); });
    }

    void textmode() override
    {
        if (renderer.joinable()) {
            {
                std::lock_guard<std::mutex> lk(mtx);
                quit = true;
            }
            wake.notify_one();
            renderer.join();
        }
        held = false;
        restore();
    }

    void present(const screen& s, const runstatus& st) override
    {
        if (st.paused) {
            std::lock_guard<std::mutex> lk(mtx);
            hand(s, st);
        } else {
            clk::time_point now = clk::now();
            if (now < due || !mtx.try_lock())
                return;
            due = now + frametime;
            hand(s, st);
            mtx.unlock();
        }
        wake.notify_one();
    }

    bool kbhit() override
    {
        keysonly();
        if (qpos >= qlen && !stopsignal())
            pump(0);
        return qpos < qlen || stopsignal();
    }

    event nextevent() override
    {
        keysonly();
        for (;;) {
            if (int sig = stopsignal())
                return {event::stop, sig};
            if (qpos < qlen) {
                switch (int c = q[qpos++]) {
                case brkmark: return {event::brk, 3};
                case slowermark: return {event::slower, 0};
                case fastermark: return {event::faster, 0};
                default: return {event::key, c};
                }
            }
            pump(-1);
        }
    }

    bool waitevent(std::chrono::microseconds d) override
    {
        if (qpos >= qlen && !stopsignal())
            pump(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(d).count()));
        return qpos < qlen || stopsignal();
    }

private:
    // From here on Ctrl-C and the like are keys, which the run loop interprets.
    void keysonly()
    {
        if (!(taken.c_lflag & ISIG))
            return;
        sigset_t block, old;  // a stop now must not take the terminal half set
        sigemptyset(&block);
        sigaddset(&block, SIGTSTP);
        sigaddset(&block, SIGCONT);
        pthread_sigmask(SIG_BLOCK, &block, &old);
        taken.c_lflag &= ~ISIG;
        if (active)
            tcsetattr(0, TCSADRAIN, &taken);
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }

    // Under mtx: the frame for the render thread.
    void hand(const screen& s, const runstatus& st)
    {
        std::memcpy(frame, s.pix, sizeof frame);
        status = st;
        dirty = true;
    }

    // Waits up to timeout ms (-1: until something comes) for bytes or a stop, and
    // decodes what came. Called only with the key queue empty.
    void pump(int timeout)
    {
        qpos = qlen = 0;
        if (keypending(keys)) {
            auto left = escwait - (clk::now() - lastbyte);
            if (left <= 0ms) {
                unsigned char codes[keyout];
                int k = keyflush(keys, codes);
                for (int j = 0; j < k; j++)
                    q[qlen++] = codes[j];
                return;
            }
            int ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
            if (timeout < 0 || timeout > ms)
                timeout = ms;
        }
        unsigned char buf[256];
        int n = readinput(buf, sizeof buf, timeout, eof);
        for (int i = 0; i < n; i++) {
            unsigned char codes[keyout];
            int k = keyfeed(keys, buf[i], codes);
            // F11 and F12, with any modifier, set the speed: DOS never delivered
            // them. Only a whole sequence makes 0 and 133 or 134 in one call.
            if (k == 2 && codes[0] == 0 && (codes[1] == 133 || codes[1] == 134)) {
                q[qlen++] = codes[1] == 133 ? slowermark : fastermark;
                continue;
            }
            for (int j = 0; j < k; j++)
                q[qlen++] = codes[j];
            // The Ctrl-C byte is always the last code it makes: a break, as DOS
            // saw it; the run loop decides what a break does.
            if (buf[i] == 3)
                q[qlen - 1] = brkmark;
        }
        if (n > 0 && keypending(keys))
            lastbyte = clk::now();
    }

    void renderloop()
    {
        // Stops and resizes are the stepping thread's business; a crash here
        // must still reach its handler.
        sigset_t mask;
        sigemptyset(&mask);
        for (int sig : {SIGINT, SIGTERM, SIGWINCH, SIGTSTP, SIGCONT})
            sigaddset(&mask, sig);
        pthread_sigmask(SIG_BLOCK, &mask, nullptr);

        auto pt = std::make_unique<painter>(drawing);
        auto pix = std::make_unique<uint8_t[]>(sizeof frame);
        runstatus st;     // the frame's
        runstatus shown;  // on the status line, which changes a few times a second
        clk::time_point linedue {}, paintdue {};
        bool haveframe = false;
        for (;;) {
            bool fresh = false;
            {
                std::unique_lock<std::mutex> lk(mtx);
                wake.wait_for(lk, 50ms, [this] { return dirty || quit; });
                // A slow way of drawing (graphics on a slow terminal) keeps to a
                // third of this thread's time, so the machine's core stays its own.
                if (dirty && !quit)
                    wake.wait_until(lk, paintdue, [this] { return quit; });
                if (quit)
                    return;
                if (dirty) {
                    std::memcpy(pix.get(), frame, sizeof frame);
                    bool turned = st.paused != status.paused;
                    st = status;
                    dirty = false;
                    fresh = haveframe = true;
                    clk::time_point now = clk::now();
                    if (st.paused || turned || now >= linedue) {
                        shown = st;
                        linedue = now + statustime;
                    }
                }
            }
            bool clear = retaken.exchange(false);  // the terminal was cleared
            if (resized.exchange(false) || !pt->canvas)
                clear = pt->fit() || clear;
            if (haveframe && (fresh || clear)) {
                if (showmachine(st))
                    mark(pix.get(), st);
                clk::time_point t0 = clk::now();
                pt->paint(pix.get(), shown, clear);
                paintdue = t0 + 3 * (clk::now() - t0);
            }
        }
    }

    hostoptions::drawing drawing;
    std::thread renderer;
    std::mutex mtx;
    std::condition_variable wake;
    bool quit = false, dirty = false;  // under mtx
    runstatus status;                  // under mtx
    uint8_t frame[scrsize];  // under mtx
    clk::time_point due {};

    keydecoder keys;
    uint16_t q[256 * keyout];  // key codes, and brkmark
    int qpos = 0, qlen = 0;
    clk::time_point lastbyte {};
    bool eof = false;
};

}  // namespace

std::unique_ptr<host> openterminal(const hostoptions& o)
{
    if (!isatty(0))
        return nullptr;
    // Standard output may be a pipe (veldrift f.tm | tee log): the view goes to the
    // controlling terminal, and what is printed after the run to the pipe.
    if (!isatty(1)) {
        int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return nullptr;
        ttyfd = fd;
    }
    return std::make_unique<terminal>(o.graphics);
}
