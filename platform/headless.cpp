// The headless backend: nothing is shown, and each byte on standard input is one
// key code (27 Esc, 112 "p", 0 then 80 the Down arrow). When standard input ends
// no key will ever come again: kbhit stays false and getch waits for a signal.
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform.h"

namespace {

class headless final : public platform {
public:
    void grafixmode(const screen&) override {}
    void textmode() override {}
    void present(const screen&, const runstatus&) override {}

    bool kbhit() override
    {
        if (pos < len)
            return true;
        if (!eof)
            fill(0);
        return pos < len;
    }

    int getch() override
    {
        while (pos >= len) {
            if (stopsignal())
                return -1;
            fill(-1);
        }
        return buf[pos++];
    }

private:
    // Waits up to timeout ms (-1: for ever) for input or a stop, and reads what came.
    void fill(int timeout)
    {
        pollfd fds[2];
        nfds_t nfds = 0;
        int in = -1;
        if (!eof) {
            in = static_cast<int>(nfds);
            fds[nfds++] = {0, POLLIN, 0};
        }
        if (stopfd() >= 0)
            fds[nfds++] = {stopfd(), POLLIN, 0};
        if (nfds == 0) {
            pause();
            return;
        }
        int r = poll(fds, nfds, timeout);
        if (r <= 0 || in < 0 || !fds[in].revents)
            return;
        ssize_t n = read(0, buf, sizeof buf);
        if (n > 0) {
            pos = 0;
            len = static_cast<int>(n);
        } else if (n == 0 || errno != EINTR) {
            eof = true;
        }
    }

    unsigned char buf[4096];
    int pos = 0, len = 0;
    bool eof = false;
};

}  // namespace

std::unique_ptr<platform> openheadless()
{
    return std::make_unique<headless>();
}
