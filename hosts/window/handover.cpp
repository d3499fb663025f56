/*
 * Passes requests, answers, frames and events between two threads through one mutex and one
 * condition variable. A caller posts a numbered request and sleeps in await until the other side
 * fetches it and reports back under that number; start-up and the end show as phases instead.
 * Events, a close and a loss also bump an eventfd. A start or quit not confirmed in time sets
 * abandoned, which nextrequest turns into quit.
 */
#include "handover.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>

#include "../../src/run/stops.h"

namespace {

using clk = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto answerlimit = 5s;    // a slow display still answers within this
constexpr auto grace = 200ms;       // after a stop signal or the display lost
constexpr auto slice = 10ms;        // a stop signal cannot notify; it is looked for

// Waits under g until done(), at most limit, and at most after a stop signal or the
// display lost (after = 0: not at all). True if done().
template <class F>
bool await(std::unique_lock<std::mutex>& g, handover& h, clk::duration limit, clk::duration after, F done)
{
    clk::time_point until = clk::now() + limit;
    bool cut = false;
    // done() is tested before the deadline, so with after = 0 a result already there still wins
    // over a stop signal.
    while (!done()) {
        clk::time_point now = clk::now();
        if (!cut && (stopsignal() || h.lost.load())) {
            cut = true;
            // The deadline only moves closer: of 5 s, a signal at 1 s with 200 ms grace ends the
            // wait at 1.2 s, one at 4.9 s still at 5 s.
            until = std::min(until, now + after);
        }
        if (now >= until)
            return false;
        h.changed.wait_for(g, std::min<clk::duration>(slice, until - now));
    }
    return true;
}

void wake(handover& h)
{
    uint64_t one = 1;
    // A full counter refuses the write but is readable anyway, so the result does not matter.
    ssize_t ignored = write(h.wakefd, &one, sizeof one);
    (void)ignored;
}

}  // namespace

handover::handover() : wakefd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

handover::~handover()
{
    if (wakefd >= 0)
        close(wakefd);
}

std::string awaitstart(handover& h, std::chrono::milliseconds limit)
{
    std::unique_lock g(h.lock);
    if (await(g, h, limit, 0s, [&] { return h.now != handover::starting; }))
        return h.now == handover::running ? "" : h.why;
    h.abandoned = true;
    if (stopsignal())
        return "stopped before the display answered";
    return "the display did not answer within " + std::to_string(limit.count()) + " ms";
}

std::string ask(handover& h, handover::request r)
{
    std::unique_lock g(h.lock);
    if (h.lost.load())
        return h.lostwhy;
    if (h.now != handover::running)
        return "the display has ended";
    // A late answer to request 4 cannot pass for the answer to 5, since the numbers differ.
    uint32_t mine = ++h.serial;
    h.asked = r;
    if (await(g, h, answerlimit, grace, [&] { return h.answered == mine; }))
        return h.why;
    return h.lost.load() ? h.lostwhy : "the display did not answer";
}

bool awaitquit(handover& h)
{
    std::unique_lock g(h.lock);
    if (h.now == handover::ended)
        return true;
    // Replaces a request not yet fetched. The phase confirms it, not a numbered answer.
    h.asked = handover::quit;
    h.serial++;
    if (await(g, h, answerlimit, grace, [&] { return h.now == handover::ended; }))
        return true;
    h.abandoned = true;
    return false;
}

void drainwake(handover& h)
{
    uint64_t n;
    // One read resets the whole count, however many wakes came; drain before looking for news, or
    // a wake in between is lost.
    ssize_t ignored = read(h.wakefd, &n, sizeof n);
    (void)ignored;
}

void begun(handover& h, std::string why)
{
    std::lock_guard g(h.lock);
    h.now = why.empty() ? handover::running : handover::failed;
    h.why = std::move(why);
    h.changed.notify_all();
}

handover::request nextrequest(handover& h, uint32_t& serial)
{
    std::lock_guard g(h.lock);
    if (h.abandoned)
        return handover::quit;
    serial = h.serial;
    handover::request r = h.asked;
    // Cleared so that each request is carried out once.
    h.asked = handover::none;
    return r;
}

void answer(handover& h, uint32_t serial, std::string why)
{
    std::lock_guard g(h.lock);
    h.answered = serial;
    h.why = std::move(why);
    h.changed.notify_all();
}

bool takeframe(handover& h, screen& pix, runstatus& st)
{
    std::lock_guard g(h.lock);
    if (!h.fresh)
        return false;
    pix = h.pix;
    st = h.st;
    h.fresh = false;
    return true;
}

void putevent(handover& h, const event& e)
{
    // Pushed before the wake, so the woken reader finds the event.
    if (h.keys.push(e))
        wake(h);
}

void sayclosed(handover& h)
{
    h.closed.store(true);
    wake(h);
}

void saylost(handover& h, std::string why)
{
    {
        std::lock_guard g(h.lock);
        // The first reason stays, and it is in place before lost is set.
        if (h.lostwhy.empty())
            h.lostwhy = std::move(why);
        h.lost.store(true);
        h.changed.notify_all();
    }
    wake(h);
}

void sayended(handover& h)
{
    std::lock_guard g(h.lock);
    h.now = handover::ended;
    h.changed.notify_all();
}

bool isabandoned(handover& h)
{
    std::lock_guard g(h.lock);
    return h.abandoned;
}
