#include "watch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

stamp stampof(const struct stat& sb)
{
    return {sb.st_dev, sb.st_ino, sb.st_size, sb.st_mtim, sb.st_ctim};
}

bool stampof(const char* name, stamp& out)
{
    struct stat sb;
    if (stat(name, &sb) != 0 || !S_ISREG(sb.st_mode))
        return false;
    out = stampof(sb);
    return true;
}

// The file at name, opened without waiting (a FIFO put in its place would block an
// ordinary open until a writer came), and only if what was opened is a regular file;
// at, its stamp.
FILE* openregular(const char* name, stamp& at)
{
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat sb;
    FILE* f = nullptr;
    if (fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode) && fcntl(fd, F_SETFL, 0) == 0)
        f = fdopen(fd, "rb");
    if (!f) {
        close(fd);
        return nullptr;
    }
    at = stampof(sb);
    return f;
}

// A reload stops on a stop signal, and on what the host loop says (an Esc or the
// window's close waiting).
struct stops {
    stopcheck signal = signalstop(), host;
};

bool stopped(uint64_t done, void* arg)
{
    const stops& s = *static_cast<const stops*>(arg);
    return s.signal(done) || s.host(done);
}

// The loader's message in a few words, for a title: its second line says what was
// wrong (its first only that something was), a failed read's first line says why;
// after an error of the format, where, as FILE:LINE:COLUMN (the file's base name,
// which the title shows in full before it).
std::string briefly(const loadresult& r, const char* name)
{
    std::string place;
    if (r.line > 0) {
        std::string_view n = name;
        if (size_t slash = n.rfind('/'); slash != std::string_view::npos && slash + 1 < n.size())
            n = n.substr(slash + 1);
        place = escapeword(n) + ":" + std::to_string(r.line) + ":" + std::to_string(r.column) + ": ";
    }
    std::string why = "not loaded: " + place + (r.line2.empty() ? r.line1 : r.line2);
    std::replace(why.begin(), why.end(), '\n', ' ');
    while (!why.empty() && why.back() == ' ')
        why.pop_back();
    return why;
}

class filewatcher final : public watcher {
public:
    explicit filewatcher(const char* n) : name(n) { stampof(name, last); }

    outcome reload(machine& m, screen& s, runstatus& st, stopcheck stop) override
    {
        stamp now;
        // Gone for a moment while an editor replaces it: wait for the new one.
        if (!stampof(name, now) || now == last)
            return unchanged;
        // What is read is what was opened, which may have been swapped since.
        FILE* f = openregular(name, now);
        if (!f) {
            if (!stampof(name, now))
                return unchanged;  // no longer a regular file: as if gone
            last = now;
            return fail(st, "not loaded: " + formattext(missingfile, {name}));
        }
        if (now == last) {
            std::fclose(f);
            return unchanged;
        }
        auto fresh = std::make_unique<fresh_t>();
        startup(fresh->m);
        clearscreen(fresh->s);
        stops both {.host = stop};
        loadresult res = loadprogram(f, fresh->m, fresh->s, {stopped, &both});
        std::fclose(f);
        // The stop itself ends the run, or it was a key that paused or resumed it:
        // then the save is still to be loaded.
        if (res.status == loadstatus::stopped)
            return unchanged;
        last = now;
        if (!res.ok())
            return fail(st, briefly(res, name));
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
