#include "headless.h"

#include "../../src/run/input.h"
#include "../../src/run/stops.h"

namespace {

class headless final : public host {
public:
    void grafixmode(const screen&) override {}
    void textmode() override {}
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
