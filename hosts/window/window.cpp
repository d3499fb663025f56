// The window host's run-thread side: everything the run loop calls, none of which
// calls SDL or waits for the window system longer than handover.h allows.
#include "window.h"

#include <poll.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

#include "../../src/run/stops.h"
#include "display.h"
#include "handover.h"

namespace {

using namespace std::chrono_literals;

constexpr auto startlimit = 3000ms;  // a display that has not answered by then is unreachable

std::atomic<bool> leftbehind{false};

void leave(std::thread& t)
{
    t.detach();
    leftbehind.store(true);
}

class window final : public host {
public:
    window(std::shared_ptr<handover> hand, std::thread t) : h(std::move(hand)), thread(std::move(t)) {}

    ~window() override
    {
        if (awaitquit(*h))
            thread.join();
        else
            leave(thread);  // it holds what it needs
    }

    void grafixmode(const screen& s) override
    {
        {
            std::lock_guard g(h->lock);
            h->pix = s;
            h->fresh = true;
        }
        std::string why = ask(*h, handover::show);
        if (!why.empty())
            saylost(*h, why);  // a window that cannot show ends the run
    }

    void textmode() override { ask(*h, handover::hide); }

    void present(const screen& s, const runstatus& st) override
    {
        if (!h->want.load(std::memory_order_relaxed) && !st.paused)
            return;
        {
            std::lock_guard g(h->lock);
            h->pix = s;
            h->st = st;
            h->fresh = true;
        }
        h->want.store(false, std::memory_order_relaxed);
    }

    bool kbhit() override
    {
        return !h->keys.empty() || h->closed.load(std::memory_order_relaxed) ||
               h->lost.load(std::memory_order_relaxed) || stopsignal();
    }

    event nextevent() override
    {
        for (;;) {
            if (int sig = stopsignal())
                return {event::stop, sig};
            event ev;
            if (h->keys.pop(ev))
                return ev;
            if (h->closed.load())
                return {event::closed, 0};
            if (h->lost.load())
                return {event::lost, 0};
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
        pollfd fds[2] = {{h->wakefd, POLLIN, 0}, {stopfd(), POLLIN, 0}};
        if (poll(fds, stopfd() >= 0 ? 2 : 1, timeout) > 0 && fds[0].revents)
            drainwake(*h);
    }

    std::shared_ptr<handover> h;
    std::thread thread;
};

// Starts the display thread with the stop signals blocked: they belong to the run
// thread, and so to no thread that SDL starts either.
std::thread startdisplay(std::shared_ptr<handover> h)
{
    sigset_t stops, old;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, &old);
    struct restore {
        sigset_t& old;
        ~restore() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
    } r{old};
    return std::thread(displaymain, std::move(h));
}

}  // namespace

opened openwindow()
{
    if (!displaynamed())
        return {nullptr, "no display is named (DISPLAY, WAYLAND_DISPLAY)"};
    auto h = std::make_shared<handover>();
    if (h->wakefd < 0)
        return {nullptr, std::string("no eventfd: ") + std::strerror(errno)};
    std::thread t;
    try {
        t = startdisplay(h);
    } catch (const std::system_error& e) {
        return {nullptr, "cannot start the window's thread: " + e.code().message(), true};
    }
    std::string why = awaitstart(*h, startlimit);
    if (why.empty())
        return {std::make_unique<window>(h, std::move(t)), ""};
    if (!isabandoned(*h) && awaitquit(*h))
        t.join();
    else
        leave(t);
    return {nullptr, why};
}

bool windowleftbehind()
{
    return leftbehind.load();
}
