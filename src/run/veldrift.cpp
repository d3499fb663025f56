#include "veldrift.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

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

// A command line that is wrong: what is wrong, a hint at --help, then the usage.
int wrongline(const programparts& p, const std::string& why)
{
    std::fprintf(stderr, "%s\n", why.c_str());
    std::fputs(tryhelp, stderr);
    say(p, usage(), why + "\n\n");
    return 2;
}

// Standard input to its end, as a program file; false and errno when a read fails.
// A stop signal ends the read early (the caller asks stopsignal).
bool readinput(std::string& text)
{
    char buf[65536];
    for (;;) {
        ssize_t n = read(0, buf, sizeof buf);
        if (n > 0) {
            text.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n == 0)
            return true;
        if (errno == EINTR && !stopsignal())
            continue;
        return errno == EINTR;
    }
}

// The program came on standard input, which is not a terminal: the keys come from
// the controlling terminal, if there is one, as a pager's do.
void keysfromterminal()
{
    if (isatty(0))
        return;
    int fd = open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return;
    dup2(fd, 0);
    close(fd);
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
        if (!cl.error.empty())
            return wrongline(p, cl.error);
        say(p, usage());
        return 2;
    case cmdline::run:
        break;
    }
    // The program: a file, a rule's text, or standard input's.
    const char* name = cl.file;
    std::string text;
    bool inmemory = false;
    FILE* fptr = nullptr;
    if (cl.hasrule) {
        std::string why;
        if (!p.fromrule)
            return wrongline(p, "veldrift: --rule is not in this build");
        if (!p.fromrule(cl.rule, cl.colors, cl.startat, text, why))
            return wrongline(p, "veldrift: --rule: " + why);
        name = cl.rule.c_str();
        inmemory = true;
    } else {
        fptr = openprogram(cl.file);
        if (int sig = stopsignal()) {  // the open itself can wait (a FIFO) and be stopped
            if (fptr)
                std::fclose(fptr);
            return 128 + sig;
        }
        if (!fptr && std::string_view(cl.file) == "-") {
            if (cl.watch)
                return wrongline(p, "veldrift: --watch watches a PROGRAMFILE, not standard input");
            bool read = readinput(text);
            if (int sig = stopsignal())
                return 128 + sig;
            if (!read) {
                loadresult r;
                r.status = loadstatus::readerror;
                r.error = errno;
                r.line1 = formattext(readerror1, {std::strerror(errno)});
                say(p, loadmessage(r, name).all());
                return 1;
            }
            keysfromterminal();
            inmemory = true;
        } else if (!fptr) {
            say(p, loadmessage(notfound(), cl.file).all());
            return 1;
        }
    }

    opened o = p.open(cl.hostopts);
    if (!o.h) {
        if (fptr)
            std::fclose(fptr);
        std::fprintf(stderr, "veldrift: %s\n", o.why.c_str());
        return 1;
    }
    std::unique_ptr<host> h = std::move(o.h);
    clearscreen(*s);
    h->grafixmode(*s);
    loadresult res = inmemory ? loadprogram(text.data(), text.size(), m, *s, signalstop())
                              : loadprogram(fptr, m, *s, signalstop());
    if (fptr)
        std::fclose(fptr);
    if (res.status == loadstatus::stopped) {
        h->textmode();
        return 128 + stopsignal();
    }
    if (!res.ok()) {
        h->textmode();
        const loadtext msg = loadmessage(res, name);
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
    st.name = name;
    st.limit = cl.limit;
    runcontrol c;
    // The run's past, for going back and to any step: a few MB at most.
    auto past = std::make_unique<timeline>();
    c.keep = past.get();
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
