/*
 * Writes a screen to a temporary file in the target folder, then moves it to a dated name without
 * replacing a file already there. saveshot does this on the caller's thread; shooter does it on a
 * detached one, a picture at a time, and answer polls for the outcome. The job they share holds
 * the temporary name and the abandoned flag, so a shooter destroyed midway can still have the file
 * removed.
 */
#include "screenshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#ifdef VELDRIFT_IMAGES
#include "../../src/image/pngfile.h"
#endif

namespace {

std::string writeimage(const char* path, const screen& s)
{
#ifdef VELDRIFT_IMAGES
    return writepng(path, s);
#else
    (void)path;
    (void)s;
    return "this build writes no PNG files";
#endif
}

// Moves from to to unless to exists; errno tells why not. A file system that
// cannot rename so (NFS) can still make a second link and drop the first.
bool placenew(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // link also fails with EEXIST when the name is taken, so this way replaces nothing either.
    if (link(from.c_str(), to.c_str()) != 0)
        return false;
    unlink(from.c_str());
    return true;
}

}  // namespace

std::string shotname(const std::tm& when, int n)
{
    char name[64];
    size_t len = std::strftime(name, sizeof name, "veldrift-%Y%m%d-%H%M%S", &when);
    // The first picture of a second gets no number, the next one ends in "-2.png".
    if (n > 1)
        std::snprintf(name + len, sizeof name - len, "-%d.png", n);
    else
        std::snprintf(name + len, sizeof name - len, ".png");
    return name;
}

// Owned by both shooter and thread, so it outlives whichever goes first.
struct shooter::job {
    std::mutex lock;
    screen pix;
    std::time_t when = 0;
    std::string folder;
    std::string temp;          // the temporary file while it exists
    bool abandoned = false;    // the window went away: place nothing
    bool finished = false;
    shotresult result;
};

namespace {

// The steps of a save, with what the job records between them.
shotresult save(shooter::job& j)
{
    std::string temp = j.folder + "/.veldrift-shot-XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return {false, j.folder + ": " + std::strerror(errno)};
    close(fd);
    {
        std::lock_guard g(j.lock);
        j.temp = temp;
    }
    std::string err = writeimage(temp.c_str(), j.pix);
    bool abandoned;
    {
        std::lock_guard g(j.lock);
        // From here this thread alone removes or moves the file. Clearing the name and reading
        // abandoned under one lock leaves no gap for the destructor to fall into.
        j.temp.clear();
        abandoned = j.abandoned;
    }
    if (!err.empty() || abandoned) {
        unlink(temp.c_str());
        return {false, err};
    }
    std::tm tm{};
    localtime_r(&j.when, &tm);
    for (int n = 1; n <= 9999; n++) {
        std::string name = j.folder + "/" + shotname(tm, n);
        if (placenew(temp, name))
            return {true, name};
        // Only a taken name is worth another number; any other error would repeat.
        if (errno != EEXIST) {
            // Kept because unlink may change errno.
            int e = errno;
            unlink(temp.c_str());
            return {false, name + ": " + std::strerror(e)};
        }
    }
    unlink(temp.c_str());
    return {false, "every name for this second is taken"};
}

}  // namespace

shotresult saveshot(const screen& s, const std::string& folder, std::time_t when)
{
    shooter::job j;
    j.pix = s;
    j.folder = folder;
    j.when = when;
    return save(j);
}

shooter::~shooter()
{
    if (!busy)
        return;
    std::string temp;
    {
        std::lock_guard g(busy->lock);
        busy->abandoned = true;
        temp = busy->temp;
    }
    // An empty name means the file is not yet recorded or already the thread's own; if the thread
    // has yet to read abandoned, it removes the file itself.
    if (!temp.empty())
        unlink(temp.c_str());
}

std::string shooter::take(const screen& s)
{
    if (busy)
        return "the last picture is still being written";
    auto j = std::make_shared<job>();
    // A copy, so later frames cannot change the picture while it is written.
    j->pix = s;
    j->when = std::time(nullptr);
    std::error_code ec;
    std::filesystem::path here = std::filesystem::current_path(ec);
    j->folder = ec ? "." : here.string();
    try {
        std::thread([j] {
            shotresult r = save(*j);
            std::lock_guard g(j->lock);
            j->result = r;
            j->finished = true;
        }).detach();
    } catch (const std::system_error& e) {
        return std::string("cannot start a thread: ") + e.code().message();
    }
    // Set only once the thread runs, so a failed start leaves the next take free.
    busy = j;
    return "";
}

bool shooter::answer(std::string& note)
{
    if (!busy)
        return false;
    {
        std::lock_guard g(busy->lock);
        if (!busy->finished)
            return false;
        note = busy->result.ok ? "saved " + busy->result.text : "not saved: " + busy->result.text;
    }
    // After the lock is released, since this may destroy the job and its mutex.
    busy.reset();
    return true;
}
