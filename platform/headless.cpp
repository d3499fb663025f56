// The headless backend: nothing is shown, and each byte on standard input is one
// key code (27 Esc, 112 "p", 0 then 80 the Down arrow). When standard input ends
// no key will ever come again: kbhit stays false and getch waits for a signal.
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

std::unique_ptr<platform> openheadless()
{
    return std::make_unique<headless>();
}
