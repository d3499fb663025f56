#include "veldrift.h"

#include <cstdio>

#include "../core/progfile.h"
#include "../core/texts.h"
#include "runloop.h"
#include "stops.h"

int veldrift(int argc, char** argv, std::unique_ptr<host> (*open)())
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
    if (!fptr) {
        std::fputs(formattext(missingfile, {argv[1]}).c_str(), stdout);
        return 1;
    }

    std::unique_ptr<host> h = open();
    clearscreen(*s);
    h->grafixmode(*s);
    loadresult res = loadprogram(fptr, m, *s);
    std::fclose(fptr);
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
    if (sig)
        return 128 + sig;
    std::fputs(bannerline1, stdout);
    std::fputs(steptext(st.steps).c_str(), stdout);
    return 0;
}
