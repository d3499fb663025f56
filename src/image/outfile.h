// outfile: a file that appears under its name complete or not at all.
//
// outopen creates a temporary file beside the name (".NAME.PID-N.tmp" in the same
// folder, so the final rename cannot cross file systems); outwrite appends to it;
// outcommit flushes it to the disk and renames it over the name, so a reader sees
// the old file or the new one, never half of one; outdiscard removes it. A
// failure at any point leaves any old file of that name as it was.
//
// Names that are not regular files are written in place: "-" is standard output,
// as Unix tools have it, and an existing device or FIFO (/dev/null, a pipe a
// viewer reads) is opened and written, since replacing it would be wrong.
//
// Every call that can fail returns "" or a message naming the file (escaped, so it
// can be printed) and the system's reason: "out.png: No space left on device".
#pragma once
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <utility>

struct outfile {
    std::string name;  // as given
    std::string path;  // where it ends up: the name, or a symbolic link's target
    std::string temp;  // the temporary being written; "" when written in place
    int fd = -1;
    int error = 0;    // errno of the first write that failed; later writes are skipped
    std::string buf;  // written out in large pieces, as encoders hand over small ones
};

std::string outopen(outfile& f, const std::string& name);
// Takes all n bytes, or records why they could not be written (see error); false
// once anything failed.
bool outwrite(outfile& f, const void* data, size_t n);
// Puts the complete file in place; after a failed write, discards it instead.
std::string outcommit(outfile& f);
void outdiscard(outfile& f);
// Many small files at once, without waiting for the disk once for each: outclose
// writes f out and closes it, still under its temporary name; once the caller has
// put all of them on the disk together (syncfs, fsync of their folder's file
// system), outplace gives each its name. Until then a crash leaves the old files.
// A file written in place is done by outclose.
std::string outclose(outfile& f);
std::string outplace(outfile& f);
// Removes every temporary still open, of any outfile: for a program that ends on a
// failure (no memory left) without reaching the outcommit or outdiscard of each.
void outremovetemps();

// Whether outopen could start name now, without making anything: "" or the message
// it would give (its folder missing or closed to new files, a folder by that name,
// a device that cannot be written). For a program that checks every output before
// a long run rather than fail at its end. A check, not a promise: the disk can fill
// or the folder go in the meantime.
std::string outcheck(const std::string& name);

// "NAME: reason" for errno err, or for a library's own reason; the name escaped.
std::string outfailure(const outfile& f, int err);
std::string outfailure(const outfile& f, const char* reason);

// A whole file at once: outopen, outwrite, outcommit.
std::string writewhole(const std::string& name, const void* data, size_t n);

// Where a name leads: its path once "." and ".." and links are resolved, and the
// file it names if there is one, so that two names of one file (a hard link, a
// link to a link) are seen to be one. Standard input and output are "-".
struct place {
    std::string path;
    uint64_t dev = 0;
    uint64_t ino = 0;  // 0: no such file yet
    bool operator==(const place& o) const
    {
        return path == o.path || (ino != 0 && dev == o.dev && ino == o.ino);
    }
};
place placeof(const std::string& name);

// The places of a program's inputs, looked up by path and by file, to refuse an
// output that would overwrite one of them.
struct placeset {
    std::set<std::string> paths;
    std::set<std::pair<uint64_t, uint64_t>> files;
    void add(const place& p);
    void add(const std::string& name) { add(placeof(name)); }
    bool holds(const place& p) const;
};
