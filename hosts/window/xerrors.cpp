#include "xerrors.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>

namespace {

// An error can arrive after the window is gone (SDL's second connection reports its
// own requests late), so the last window's id is kept after it closes.
std::atomic<unsigned long> current{0};  // the open window, 0 when there is none
std::atomic<unsigned long> last{0};
std::atomic<bool> gone{false};
XErrorHandler previous = nullptr;

std::atomic<void (*)(void*)> lostfn{nullptr};
std::atomic<void*> lostarg{nullptr};

int onerror(Display* d, XErrorEvent* e)
{
    unsigned long w = last.load();
    if (w && e->resourceid == w) {
        if (w == current.load())
            gone.store(true);
        return 0;
    }
    return previous ? previous(d, e) : 0;
}

int onbreak(Display*)
{
    if (auto f = lostfn.load())
        f(lostarg.load());
    for (;;)
        pause();  // stop signals are blocked on the display thread: this never ends
}

}  // namespace

void watchxerrors(void (*lost)(void*), void* arg)
{
    lostarg.store(arg);
    lostfn.store(lost);
    static bool installed = false;
    if (installed)
        return;
    // Installed first, so that SDL's own handler passes errors on to this one and puts
    // it back, not Xlib's, when SDL closes its connections.
    previous = XSetErrorHandler(onerror);
    XSetIOErrorHandler(onbreak);
    installed = true;
}

void xwindowopen(unsigned long id)
{
    gone.store(false);
    last.store(id);
    current.store(id);
}

void xwindowclosed()
{
    current.store(0);
}

bool xwindowgone()
{
    return gone.load();
}
