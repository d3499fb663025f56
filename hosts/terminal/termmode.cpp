#include "termmode.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {

// What putting the terminal back and taking it again needs, reachable from a
// signal handler.
termios saved;                      // as the view found it
termios taken;                      // as the view sets it
int ttyfd = 1;  // where the view is drawn: standard output, or the controlling terminal
std::atomic<bool> held {false};     // between termtake and termgive, stopped or not
std::atomic<bool> active {false};   // the terminal is in the view's mode now
static_assert(std::atomic<bool>::is_always_lock_free, "read and written in signal handlers");
std::atomic<bool> resized {false};  // SIGWINCH came
std::atomic<bool> retaken {false};  // the terminal was given back and taken again

const char enter[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
const char leave[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

// Async-signal-safe, and harmless when the terminal is already back.
void restore()
{
    if (!active.exchange(false))
        return;
    termwrite(leave, sizeof leave - 1);
    tcsetattr(0, TCSADRAIN, &saved);
}

// Async-signal-safe, and harmless when the terminal is already taken.
void take()
{
    if (!held || active.exchange(true))
        return;
    tcsetattr(0, TCSADRAIN, &taken);
    termwrite(enter, sizeof enter - 1);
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

}  // namespace

void termwrite(const char* p, size_t n)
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

bool termopen()
{
    if (!isatty(0))
        return false;
    if (!isatty(1)) {
        int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return false;
        ttyfd = fd;
    }
    tcgetattr(0, &saved);
    return true;
}

bool termtake()
{
    if (active)
        return false;
    guard();
    taken = saved;
    cfmakeraw(&taken);
    taken.c_lflag |= ISIG;  // until termkeysonly
    taken.c_cc[VMIN] = 1;
    taken.c_cc[VTIME] = 0;
    held = true;
    take();
    retaken = false;
    return true;
}

void termgive()
{
    held = false;
    restore();
}

void termkeysonly()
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

bool termactive()
{
    return active;
}

bool termretaken()
{
    return retaken.exchange(false);
}

bool termresized()
{
    return resized.exchange(false);
}

int termfd()
{
    return ttyfd;
}
