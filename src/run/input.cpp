/*
 * Polls standard input and the stop descriptor together, so that either one ends the wait.
 */
#include "input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "stops.h"

int readinput(unsigned char* buf, int cap, int timeout, bool& eof)
{
    pollfd fds[2];
    nfds_t nfds = 0;
    if (!eof)
        fds[nfds++] = {0, POLLIN, 0};
    if (stopfd() >= 0)
        fds[nfds++] = {stopfd(), POLLIN, 0};
    if (nfds == 0) {
        pause();
        return 0;
    }
    // With eof set, fds[0] is the stop descriptor, hence the eof test before any read.
    if (poll(fds, nfds, timeout) <= 0 || eof || !fds[0].revents)
        return 0;
    ssize_t n = read(0, buf, static_cast<size_t>(cap));
    if (n > 0)
        return static_cast<int>(n);
    if (n == 0 || errno != EINTR)
        eof = true;
    return 0;
}
