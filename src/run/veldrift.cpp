#include "veldrift.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "../core/progfile.h"
#include "../core/stdoutcheck.h"
#include "../core/texts.h"
#include "cmdline.h"
#include "runloop.h"
#include "stops.h"
#include "watch.h"

namespace {

constexpr int lostdisplaystatus = 3;

// What standard output was given, shown in the box too; a failed write's reason
// (errno) is kept for finishstdout.
void tell(const programparts& p, const std::string& text)
{
    if (!p.tell)
        return;
    std::fflush(stdout);
    int saved = errno;
    p.tell(text);
    errno = saved;
}

// Printed, and told to a user who may not see standard output.
// (the box may also say first what standard error was told).
void say(const programparts& p, const std::string& text, const std::string& before = "")
{
    std::fputs(text.c_str(), stdout);
    tell(p, before + text);
}

std::string usage()
{
    std::string text;
    for (const char* line : usagetext)
        text += line;
    return text;
}

int run(int argc, char** argv, const programparts& p)
{
    machine m;
    auto e = std::make_unique<engine>();
    auto s = std::make_unique<screen>();
    startup(m);
    catchstops();

    cmdline cl = parsecmdline(argc, argv);
    switch (cl.what) {
    case cmdline::help:
        for (const char* line : helptext)
            std::fputs(line, stdout);
        return 0;
    case cmdline::version:
        std::fputs(versionline, stdout);
        return 0;
    case cmdline::usage:
        if (!cl.error.empty()) {
            std::fprintf(stderr, "%s\n", cl.error.c_str());
            say(p, usage(), cl.error + "\n\n");
        } else {
            say(p, usage());
        }
        return 2;
    case cmdline::run:
        break;
    }
    FILE* fptr = openprogram(cl.file);
    if (int sig = stopsignal()) {  // the open itself can wait (a FIFO) and be stopped
        if (fptr)
            std::fclose(fptr);
        return 128 + sig;
    }
    if (!fptr) {
        say(p, loadmessage(notfound(), cl.file).all());
        return 1;
    }

    opened o = p.open(cl.hostopts);
    if (!o.h) {
        std::fclose(fptr);
        std::fprintf(stderr, "veldrift: %s\n", o.why.c_str());
        return 1;
    }
    std::unique_ptr<host> h = std::move(o.h);
    clearscreen(*s);
    h->grafixmode(*s);
    loadresult res = loadprogram(fptr, m, *s, signalstop());
    std::fclose(fptr);
    if (res.status == loadstatus::stopped) {
        h->textmode();
        return 128 + stopsignal();
    }
    if (!res.ok()) {
        h->textmode();
        const loadtext msg = loadmessage(res, cl.file);
        std::fputs(msg.line1.c_str(), stdout);
        std::fputs(msg.line2.c_str(), stdout);
        if (!msg.here.empty()) {
            std::fflush(stdout);  // the place comes after the message, also on one terminal
            std::fputs(msg.here.c_str(), stderr);
        }
        tell(p, msg.all());
        return 1;
    }

    runstatus st;
    st.name = cl.file;
    st.limit = cl.limit;
    runcontrol c;
    c.paused = cl.paused;
    c.pauseat = cl.pauseat;
    std::unique_ptr<watcher> w;
    if (cl.watch) {
        w = watchfile(cl.file);
        c.watch = w.get();
    }
    int sig = runloop(*e, m, *s, *h, st, c);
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

int veldrift(int argc, char** argv, const programparts& p)
{
    return finishstdout("veldrift", run(argc, argv, p));
}
