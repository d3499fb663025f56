#include "watch.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "../core/progfile.h"
#include "../core/texts.h"
#include "stops.h"

namespace {

// What tells one save of the file from the next.
struct stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime {}, ctime {};

    bool operator==(const stamp& o) const
    {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
               ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

bool stampof(const char* name, stamp& out)
{
    struct stat sb;
    if (stat(name, &sb) != 0 || !S_ISREG(sb.st_mode))
        return false;
    out = {sb.st_dev, sb.st_ino, sb.st_size, sb.st_mtim, sb.st_ctim};
    return true;
}

// The loader's message in a few words, for a title: its second line says what was
// wrong (its first only that something was), a failed read's first line says why.
std::string briefly(const loadresult& r)
{
    std::string why = "not loaded: " + (r.line2.empty() ? r.line1 : r.line2);
    std::replace(why.begin(), why.end(), '\n', ' ');
    while (!why.empty() && why.back() == ' ')
        why.pop_back();
    return why;
}

class filewatcher final : public watcher {
public:
    explicit filewatcher(const char* n) : name(n) { stampof(name, last); }

    outcome reload(machine& m, screen& s, runstatus& st) override
    {
        stamp now;
        // Gone for a moment while an editor replaces it: wait for the new one.
        if (!stampof(name, now) || now == last)
            return unchanged;
        last = now;
        FILE* f = openprogram(name);
        if (!f)
            return fail(st, "not loaded: " + formattext(missingfile, {name}));
        auto fresh = std::make_unique<fresh_t>();
        startup(fresh->m);
        clearscreen(fresh->s);
        loadresult res = loadprogram(f, fresh->m, fresh->s, signalstop());
        std::fclose(f);
        if (res.status == loadstatus::stopped)
            return unchanged;  // the stop itself ends the run
        if (!res.ok())
            return fail(st, briefly(res));
        m = fresh->m;
        s = fresh->s;
        st.note[0] = '\0';
        return loaded;
    }

private:
    struct fresh_t {
        machine m;
        screen s;
    };

    outcome fail(runstatus& st, std::string why)
    {
        // Already escaped; the note is written as it stands.
        while (!why.empty() && why.back() == '\n')
            why.pop_back();
        std::snprintf(st.note, sizeof st.note, "%s", why.c_str());
        return failed;
    }

    const char* name;
    stamp last;
};

}  // namespace

std::unique_ptr<watcher> watchfile(const char* name)
{
    return std::make_unique<filewatcher>(name);
}
