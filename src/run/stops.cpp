// SIGINT and SIGTERM end the run cleanly: the handler only records the signal and
// wakes whoever waits, and the host hands the stop to the run loop as an event.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "stops.h"

namespace {
volatile sig_atomic_t caught = 0;
int pipefd[2] = {-1, -1};

void onstop(int sig)
{
    caught = sig;
    if (pipefd[1] >= 0) {
        char c = 1;
        ssize_t ignored = write(pipefd[1], &c, 1);
        (void)ignored;
    }
}
}  // namespace

void catchstops()
{
    if (pipefd[0] < 0 && pipe(pipefd) == 0) {
        for (int fd : pipefd) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    struct sigaction sa {};
    sa.sa_handler = onstop;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a blocked read returns and sees the stop
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

int stopsignal()
{
    return caught;
}

int stopfd()
{
    return pipefd[0];
}

stopcheck signalstop()
{
    return {[](uint64_t, void*) { return stopsignal() != 0; }, nullptr};
}
