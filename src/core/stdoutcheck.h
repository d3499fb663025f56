// stdoutcheck: the last thing a program does, for everything it printed.
#pragma once
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

// Everything printed must have reached standard output: a failed write (a full
// disk, a closed pipe) is told on standard error, "PROGRAM: cannot write standard
// output: reason", and is a failure (1, or status if that already is one).
inline int finishstdout(const char* program, int status)
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return status;
    // A write that failed earlier (a full buffer flushed on the way) left its reason
    // in errno, which the caller keeps; a stream that failed without one is EIO.
    const int err = errno ? errno : EIO;
    std::fprintf(stderr, "%s: cannot write standard output: %s\n", program, std::strerror(err));
    return status == 0 ? 1 : status;
}
