// handover: what passes between the run thread and the display thread, and the
// waits on either side.
//
// The run thread never waits for the window system. A frame costs it a load of
// `want` until one is due, then a copy into `pix` under `lock`; the display thread
// holds `lock` only to copy, never across a call into SDL or Xlib. Keys come back
// through `keys` as events, and `wakefd` (an eventfd) lets the run thread sleep beside the
// stop-signal pipe until one comes.
//
// The run thread asks for the start, show, hide and quit; the display thread
// answers each, with the reason when it failed. Every wait for an answer is bounded
// and ends a moment after a stop signal, so a stopped X server or a display that
// never answers cannot keep the process from ending: the display thread is then
// left to itself, and `abandoned` tells it to close what it opened and end.
//
// The state lives as long as either thread holds it (std::shared_ptr), since a
// display thread that hangs in the window system may outlive the host.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "../../src/run/host.h"
#include "keyring.h"

struct handover {
    enum request : uint8_t { none, show, hide, quit };
    enum phase : uint8_t { starting, running, failed, ended };

    handover();
    ~handover();

    std::mutex lock;
    std::condition_variable changed;  // an answer, the phase, the display lost

    // Under lock.
    screen pix;           // the latest frame
    runstatus st;         // and the status that goes with it
    bool fresh = false;   // pix holds a frame not yet shown
    request asked = none;
    uint32_t serial = 0, answered = 0;  // the request's number; the last one answered
    std::string why;      // the answer's reason, "" when it succeeded
    phase now = starting; // the display thread's
    bool abandoned = false;
    std::string lostwhy;  // why the display went away

    // Read without the lock.
    std::atomic<bool> want{false};    // a frame is due
    std::atomic<bool> closed{false};  // the user closed the window
    std::atomic<bool> lost{false};    // the display cannot go on
    keyring keys;
    int wakefd = -1;                  // readable while keys or news wait
};

// ---- the run thread's side ----

// Waits for the display thread's start-up, at most limit and not past a stop signal:
// "" once it runs, or why not.
std::string awaitstart(handover& h, std::chrono::milliseconds limit);
// Asks for r and waits for the answer: "" or why it failed.
std::string ask(handover& h, handover::request r);
// Asks the display thread to quit; true once it has ended, false when it does not
// end in time (it is then abandoned).
bool awaitquit(handover& h);
// Empties wakefd after a wake.
void drainwake(handover& h);

// ---- the display thread's side ----

void begun(handover& h, std::string why);  // start-up done: "" or why it failed
// The request waiting, with its number for answer; none when there is none.
handover::request nextrequest(handover& h, uint32_t& serial);
void answer(handover& h, uint32_t serial, std::string why);
// Copies a frame handed over since the last call into pix and st; false if none.
bool takeframe(handover& h, screen& pix, runstatus& st);
void putevent(handover& h, const event& e);
void sayclosed(handover& h);
void saylost(handover& h, std::string why);  // the display cannot go on
void sayended(handover& h);
bool isabandoned(handover& h);
