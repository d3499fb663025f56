/*
 * Writes the machine and screen as program text to a new file and returns the note for the user.
 * The text is made first, momentstem supplies the start of the name, and numbered names are tried
 * until one can be created. When a write or the close fails, the file is unlinked before the note
 * goes back.
 */
#include "savemoment.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "../core/progsave.h"

std::string momentstem(const char* name)
{
    std::string_view n = name;
    if (size_t slash = n.rfind('/'); slash != std::string_view::npos)
        n = n.substr(slash + 1);
    // Only the last extension goes: a.b.tm gives a.b. A dot in front is no extension, so .tm stays
    // whole here and becomes _tm below.
    if (size_t dot = n.rfind('.'); dot != std::string_view::npos && dot > 0)
        n = n.substr(0, dot);
    std::string stem;
    for (char c : n.substr(0, 40)) {
        bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '-';
        stem += kept && !(c == '.' && stem.empty()) ? c : '_';  // no hidden file
    }
    if (stem.find_first_not_of("_-.") == std::string::npos)
        stem = "moment";
    return stem;
}

std::string savemoment(const machine& m, const screen& s, const runstatus& st)
{
    const std::string text = saveprogram(m, s);
    const std::string base = momentstem(st.name) + "-" + std::to_string(st.steps);
    for (int n = 1; n < 100; n++) {
        std::string file = base + (n > 1 ? "-" + std::to_string(n) : "") + ".tm";
        // O_EXCL makes the check and the creation one step, so a file that appears in between is
        // not overwritten either.
        int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return "not saved: " + file + ": " + std::strerror(errno);
        size_t done = 0;
        while (done < text.size()) {
            ssize_t w = write(fd, text.data() + done, text.size() - done);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                // Copied before close and unlink, which may change errno.
                std::string why = std::strerror(errno);
                close(fd);
                unlink(file.c_str());
                return "not saved: " + file + ": " + why;
            }
            done += static_cast<size_t>(w);
        }
        // Some write errors show up only at close.
        if (close(fd) != 0) {
            std::string why = std::strerror(errno);
            unlink(file.c_str());
            return "not saved: " + file + ": " + why;
        }
        return "saved as " + file;
    }
    return "not saved: " + base + ".tm and 98 more are there";
}
