// The terminal view: the screen drawn with chafa in the terminal the program was
// started from (painter.h), with a status line under it, in the terminal taken
// into the view's mode (termmode.h).
//
// The stepping thread must hardly notice the view. present() only copies the
// 64,000 bytes when a frame is due (about 30 a second, or at once while paused)
// and a thread of the view's own turns them into text and writes it; its writes
// may wait on a slow terminal without holding the machine up.
//
// Keys are decoded from the terminal's bytes (termkeys.h) and made events by the
// key policy (doskeys.h), as in every host.
#include "terminal.h"

#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "../../src/run/doskeys.h"
#include "../../src/run/input.h"
#include "../../src/run/status.h"
#include "../../src/run/stops.h"
#include "painter.h"
#include "termkeys.h"
#include "termmode.h"

namespace {

using clk = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto frametime = 33ms;  // about 30 frames a second while running
constexpr auto statustime = 250ms;  // how often the running count is brought up to date
constexpr auto escwait = 40ms;  // an Esc with nothing after it this long is the Esc key

class terminal final : public host {
public:
    explicit terminal(hostoptions::drawing d) : drawing(d) {}
    ~terminal() override { textmode(); }

    void grafixmode(const screen& s) override
    {
        if (!termtake())
            return;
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
        termgive();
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
        termkeysonly();
        if (qpos >= qlen && !stopsignal())
            pump(0);
        return qpos < qlen || stopsignal();
    }

    event nextevent() override
    {
        termkeysonly();
        for (;;) {
            if (int sig = stopsignal())
                return {event::stop, sig};
            if (qpos < qlen)
                return q[qpos++];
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
    // Under mtx: the frame for the render thread.
    void hand(const screen& s, const runstatus& st)
    {
        std::memcpy(frame, s.pix, sizeof frame);
        status = st;
        dirty = true;
    }

    // The events of n key presses, onto the queue.
    void queue(const keypress* k, int n)
    {
        for (int i = 0; i < n; i++) {
            keyevents ev = eventsof(k[i]);
            for (int j = 0; j < ev.n; j++)
                q[qlen++] = ev.ev[j];
        }
    }

    // Waits up to timeout ms (-1: until something comes) for bytes or a stop, and
    // decodes what came. Called only with the event queue empty.
    void pump(int timeout)
    {
        qpos = qlen = 0;
        keypress k[keyout];
        if (keypending(keys)) {
            auto left = escwait - (clk::now() - lastbyte);
            if (left <= 0ms) {
                queue(k, keyflush(keys, k));
                return;
            }
            int ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
            if (timeout < 0 || timeout > ms)
                timeout = ms;
        }
        unsigned char buf[256];
        int n = readinput(buf, sizeof buf, timeout, eof);
        for (int i = 0; i < n; i++)
            queue(k, keyfeed(keys, buf[i], k));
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
            bool clear = termretaken();  // the terminal was cleared
            if (termresized() || !pt->fitted())
                clear = pt->fit() || clear;
            if (haveframe && (fresh || clear)) {
                if (showmachine(st))
                    markmachine(pix.get(), st);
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
    event q[256 * keyout * 2];  // what the keys of one read make: two events a key at most
    int qpos = 0, qlen = 0;
    clk::time_point lastbyte {};
    bool eof = false;
};

}  // namespace

std::unique_ptr<host> openterminal(const hostoptions& o)
{
    if (!termopen())
        return nullptr;
    return std::make_unique<terminal>(o.graphics);
}
