#include "veldrift.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "../core/progfile.h"
#include "../core/texts.h"
#include "runloop.h"
#include "stops.h"

namespace {

constexpr int lostdisplaystatus = 3;

bool stopped()
{
    return stopsignal() != 0;
}

// Everything printed must have reached standard output: a failed write (a full
// disk, a closed pipe) is told on standard error and is a failure.
int finish(int status)
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return status;
    std::fprintf(stderr, "veldrift: cannot write standard output: %s\n", std::strerror(errno));
    return status == 0 ? 1 : status;
}

int run(int argc, char** argv, opened (*open)())
{
    machine m;
    auto e = std::make_unique<engine>();
    auto s = std::make_unique<screen>();
    startup(m);
    catchstops();

    if (argc != 2) {
        for (const char* line : usagetext)
            std::fputs(line, stdout);
        return 2;
    }
    FILE* fptr = openprogram(argv[1]);
    if (int sig = stopsignal()) {  // the open itself can wait (a FIFO) and be stopped
        if (fptr)
            std::fclose(fptr);
        return 128 + sig;
    }
    if (!fptr) {
        std::fputs(formattext(missingfile, {argv[1]}).c_str(), stdout);
        return 1;
    }

    opened o = open();
    if (!o.h) {
        std::fclose(fptr);
        std::fprintf(stderr, "veldrift: %s\n", o.why.c_str());
        return 1;
    }
    std::unique_ptr<host> h = std::move(o.h);
    clearscreen(*s);
    h->grafixmode(*s);
    loadresult res = loadprogram(fptr, m, *s, stopped);
    std::fclose(fptr);
    if (res.status == loadstatus::stopped) {
        h->textmode();
        return 128 + stopsignal();
    }
    if (!res.ok()) {
        h->textmode();
        std::fputs(res.line1.c_str(), stdout);
        std::fputs(res.line2.c_str(), stdout);
        return 1;
    }

    runstatus st;
    st.name = argv[1];
    int sig = runloop(*e, m, *s, *h, st);
    h->textmode();
    if (sig == displaylost) {
        std::fputs("veldrift: the display was lost\n", stderr);
        return lostdisplaystatus;
    }
    if (sig)
        return 128 + sig;
    std::fputs(bannerline1, stdout);
    std::fputs(steptext(st.steps).c_str(), stdout);
    return 0;
}

}  // namespace

int veldrift(int argc, char** argv, opened (*open)())
{
    return finish(run(argc, argv, open));
}
