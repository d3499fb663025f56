#include "headless.h"

#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "../../src/run/input.h"
#include "../../src/run/stops.h"

namespace {

// A terminal on standard input gives its keys at once and echoes nothing while the
// run lasts (no Enter needed, no "^[" for Esc); Ctrl-C and Ctrl-Z stay the
// terminal's signals. The settings are put back however the process ends normally.
termios saved;
bool raw = false;

void cooked()
{
    if (raw) {
        tcsetattr(0, TCSADRAIN, &saved);
        raw = false;
    }
}

void makeraw()
{
    if (raw || !isatty(0) || tcgetattr(0, &saved) != 0)
        return;
    static bool guarded = false;
    if (!guarded) {
        std::atexit(cooked);
        guarded = true;
    }
    termios t = saved;
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    raw = tcsetattr(0, TCSADRAIN, &t) == 0;
}

class headless final : public host {
public:
    ~headless() override { cooked(); }
    void grafixmode(const screen&) override { makeraw(); }
    void textmode() override { cooked(); }
    void present(const screen&, const runstatus&) override {}

    bool kbhit() override
    {
        if (pos < len || stopsignal())
            return true;
        if (!eof)
            fill(0);
        return pos < len;
    }

    event nextevent() override
    {
        for (;;) {
            if (int sig = stopsignal())
                return {event::stop, sig};
            if (pos < len)
                return {event::key, buf[pos++]};
            fill(-1);
        }
    }

    bool waitevent(std::chrono::microseconds d) override
    {
        if (pos < len || stopsignal())
            return true;
        fill(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(d).count()));
        return pos < len || stopsignal();
    }

private:
    void fill(int timeout)
    {
        pos = 0;
        len = readinput(buf, sizeof buf, timeout, eof);
    }

    unsigned char buf[4096];
    int pos = 0, len = 0;
    bool eof = false;
};

}  // namespace

std::unique_ptr<host> openheadless()
{
    return std::make_unique<headless>();
}
