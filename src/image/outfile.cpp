#include "outfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

#include "../core/texts.h"

namespace {

// Temporaries are told apart by the process and a counter; O_EXCL makes a name
// that is taken (or a link planted under it) fail, and the next one is tried.
std::atomic<unsigned> tempcount{0};

// The temporaries not yet renamed or removed, for outremovetemps.
std::mutex tempsmu;
std::set<std::string> temps;

void keeptemp(const std::string& name)
{
    std::lock_guard lock(tempsmu);
    temps.insert(name);
}

void droptemp(const std::string& name)
{
    std::lock_guard lock(tempsmu);
    temps.erase(name);
}

std::string folderof(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return "";
    return path.substr(0, slash + 1);
}

int opentemp(outfile& f)
{
    const std::string folder = folderof(f.path);
    // Short enough that the temporary's name fits where the final one does.
    const std::string base = f.path.substr(folder.size()).substr(0, 200);
    for (int tries = 0; tries < 100; tries++) {
        f.temp = folder + "." + base + "." + std::to_string(getpid()) + "-" + std::to_string(tempcount++) + ".tmp";
        int fd = open(f.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            keeptemp(f.temp);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// The file a link names is the one to replace, as writing through the link would,
// even when it is not there yet (or its folder is missing: then that is the error).
std::string linktarget(const std::string& name)
{
    struct stat st;
    std::filesystem::path target = name;
    for (int hops = 0; hops < 40 && lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode); hops++) {
        std::error_code ec;
        std::filesystem::path to = std::filesystem::read_symlink(target, ec);
        if (ec)
            break;
        target = to.is_absolute() ? to : target.parent_path() / to;
    }
    return target.string();
}

}  // namespace

std::string outfailure(const outfile& f, const char* reason)
{
    return (f.name == "-" ? std::string("standard output") : escapeword(f.name)) + ": " + reason;
}

std::string outfailure(const outfile& f, int err)
{
    return outfailure(f, std::strerror(err));
}

std::string outopen(outfile& f, const std::string& name)
{
    f = outfile{};
    f.name = f.path = name;
    if (name == "-") {
        f.fd = STDOUT_FILENO;
        return "";
    }
    struct stat st;
    if (stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode))
            return outfailure(f, EISDIR);
        f.fd = open(name.c_str(), O_WRONLY | O_CLOEXEC);
        return f.fd < 0 ? outfailure(f, errno) : "";
    }
    f.path = linktarget(name);
    f.fd = opentemp(f);
    if (f.fd < 0) {
        int err = errno;
        f.temp.clear();
        return outfailure(f, err);
    }
    return "";
}

namespace {

constexpr size_t bufsize = 64 * 1024;

bool writeall(outfile& f, const char* p, size_t n)
{
    while (n > 0 && f.error == 0) {
        ssize_t k = write(f.fd, p, n);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0) {
            f.error = k < 0 ? errno : EIO;
            break;
        }
        p += k;
        n -= size_t(k);
    }
    return f.error == 0;
}

bool flush(outfile& f)
{
    bool ok = writeall(f, f.buf.data(), f.buf.size());
    f.buf.clear();
    return ok;
}

}  // namespace

bool outwrite(outfile& f, const void* data, size_t n)
{
    if (f.error)
        return false;
    if (f.buf.empty() && n >= bufsize)  // large already: written as it is, not copied first
        return writeall(f, static_cast<const char*>(data), n);
    f.buf.append(static_cast<const char*>(data), n);
    return f.buf.size() < bufsize || flush(f);
}

void outdiscard(outfile& f)
{
    if (f.fd >= 0 && f.fd != STDOUT_FILENO)
        close(f.fd);
    f.fd = -1;
    f.buf.clear();
    if (!f.temp.empty()) {
        unlink(f.temp.c_str());
        droptemp(f.temp);
    }
    f.temp.clear();
}

void outremovetemps()
{
    std::lock_guard lock(tempsmu);
    for (const std::string& t : temps)
        unlink(t.c_str());
    temps.clear();
}

std::string outcommit(outfile& f)
{
    if (f.fd < 0)
        return outfailure(f, EBADF);
    flush(f);
    int err = f.error;
    if (f.temp.empty()) {  // written in place
        if (f.fd != STDOUT_FILENO && close(f.fd) != 0 && err == 0)
            err = errno;
        f.fd = -1;
        return err ? outfailure(f, err) : "";
    }
    // On the disk before it takes the name, so a crash leaves the old file, not an
    // empty one; a full disk or a lost server can first show here or at close.
    if (err == 0 && fsync(f.fd) != 0)
        err = errno;
    if (close(f.fd) != 0 && err == 0)
        err = errno;
    f.fd = -1;
    if (err == 0 && rename(f.temp.c_str(), f.path.c_str()) != 0)
        err = errno;
    if (err)
        unlink(f.temp.c_str());
    droptemp(f.temp);
    f.temp.clear();
    return err ? outfailure(f, err) : "";
}

std::string outclose(outfile& f)
{
    if (f.temp.empty())
        return outcommit(f);
    if (f.fd < 0)
        return outfailure(f, EBADF);
    flush(f);
    int err = f.error;
    if (close(f.fd) != 0 && err == 0)
        err = errno;
    f.fd = -1;
    if (err) {
        unlink(f.temp.c_str());
        droptemp(f.temp);
        f.temp.clear();
        return outfailure(f, err);
    }
    return "";
}

std::string outplace(outfile& f)
{
    if (f.temp.empty())
        return "";
    int err = rename(f.temp.c_str(), f.path.c_str()) != 0 ? errno : 0;
    if (err)
        unlink(f.temp.c_str());
    droptemp(f.temp);
    f.temp.clear();
    return err ? outfailure(f, err) : "";
}

std::string writewhole(const std::string& name, const void* data, size_t n)
{
    outfile f;
    std::string err = outopen(f, name);
    if (!err.empty())
        return err;
    outwrite(f, data, n);
    return outcommit(f);
}

place placeof(const std::string& name)
{
    place p;
    if (name == "-") {
        p.path = name;
        return p;
    }
    std::error_code ec;
    p.path = std::filesystem::weakly_canonical(std::filesystem::absolute(name, ec), ec).string();
    if (ec)
        p.path = name;
    struct stat st;
    if (stat(name.c_str(), &st) == 0) {
        p.dev = st.st_dev;
        p.ino = st.st_ino;
    }
    return p;
}

void placeset::add(const place& p)
{
    paths.insert(p.path);
    if (p.ino)
        files.insert({p.dev, p.ino});
}

bool placeset::holds(const place& p) const
{
    return p.path != "-" && (paths.count(p.path) || (p.ino && files.count({p.dev, p.ino})));
}

std::string outcheck(const std::string& name)
{
    outfile f;
    f.name = name;
    if (name == "-")
        return "";
    struct stat st;
    if (stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode))
            return outfailure(f, EISDIR);
        return faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) == 0 ? "" : outfailure(f, errno);
    }
    // The temporary is made in the folder of the file that gets the name, so that
    // folder must be there, a folder, and open to new files.
    std::string folder = folderof(linktarget(name));
    if (folder.empty())
        folder = ".";
    if (stat(folder.c_str(), &st) != 0)
        return outfailure(f, errno);
    if (!S_ISDIR(st.st_mode))
        return outfailure(f, ENOTDIR);
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return outfailure(f, errno);
    return "";
}
