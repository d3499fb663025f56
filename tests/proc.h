// Runs a program as a user would: arguments, bytes on standard input (from a file,
// so they are all waiting before it starts), standard output and error captured.
// Also the files such runs read: temporary program files and FIFOs.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

struct result {
    int status = -1;  // exit status, or 128 + signal if it was killed
    std::string out, err;
    long cputicks = -1;  // user + system time just before the signal, in clock ticks
};

// CPU time a process has used so far, in clock ticks (-1 if unknown).
inline long cputicks(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t close = stat.rfind(')');  // the name may hold blanks
    if (close == std::string::npos)
        return -1;
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; i++) {
        if (i == 14)
            utime = std::stol(field);
        if (i == 15)
            stime = std::stol(field);
    }
    return utime + stime;
}

inline std::string slurp(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

inline std::string tempname(const char* tag)
{
    static int n = 0;
    return "/tmp/veldrift-test-" + std::to_string(getpid()) + "-" + std::to_string(n++) + "-" + tag;
}

// A file with the given text, removed at the end of the test.
struct tempfile {
    std::string path;
    explicit tempfile(const std::string& text, const char* tag = "prog.tm") : path(tempname(tag))
    {
        std::ofstream(path, std::ios::binary) << text;
    }
    ~tempfile() { unlink(path.c_str()); }
};

// A FIFO as a program file. When text is given, a writer opens it once the program
// does, writes the text and keeps it open (the read then waits) until the end of
// the test.
struct fifo {
    std::string path = tempname("fifo.tm");
    std::thread writer;
    int fd = -1;
    explicit fifo(const char* text)
    {
        mkfifo(path.c_str(), 0600);
        if (text)
            writer = std::thread([this, text] {
                fd = open(path.c_str(), O_WRONLY);
                ssize_t ignored = write(fd, text, std::strlen(text));
                (void)ignored;
            });
    }
    ~fifo()
    {
        if (writer.joinable())
            writer.join();
        if (fd >= 0)
            close(fd);
        unlink(path.c_str());
    }
};

// A program started by startprog, to be ended by waitprog.
struct running {
    pid_t pid = -1;
    int inpipe = -1;  // holdinput: the pipe's writing end, closed once it has ended
    std::string in, out, err;
};

// Starts prog with args and input. A closed standard input is given as stdin ==
// nullptr. With holdinput, standard input is a pipe that gets the input and stays
// open until the program has ended, so no end of input is ever seen. stdoutto
// names a file for standard output instead of capturing it ("" closes it).
inline running startprog(const std::string& prog, const std::vector<std::string>& args, const std::string* input,
                         bool holdinput = false, const char* stdoutto = nullptr)
{
    running p;
    int pipefd[2] = {-1, -1};
    if (holdinput && (!input || pipe(pipefd) != 0))
        return p;
    p.in = tempname("in");
    p.out = tempname("out");
    p.err = tempname("err");
    if (input) {
        std::ofstream(p.in, std::ios::binary) << *input;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (holdinput) {
        posix_spawn_file_actions_adddup2(&fa, pipefd[0], 0);
        posix_spawn_file_actions_addclose(&fa, pipefd[0]);
        posix_spawn_file_actions_addclose(&fa, pipefd[1]);
    } else if (input)
        posix_spawn_file_actions_addopen(&fa, 0, p.in.c_str(), O_RDONLY, 0);
    else
        posix_spawn_file_actions_addclose(&fa, 0);
    if (!stdoutto)
        posix_spawn_file_actions_addopen(&fa, 1, p.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    else if (*stdoutto)
        posix_spawn_file_actions_addopen(&fa, 1, stdoutto, O_WRONLY, 0);
    else
        posix_spawn_file_actions_addclose(&fa, 1);
    posix_spawn_file_actions_addopen(&fa, 2, p.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv{const_cast<char*>(prog.c_str())};
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // No display or terminal: the program picks its headless backend.
    std::vector<std::string> envs;
    for (char** e = environ; *e; e++) {
        std::string s = *e;
        if (s.rfind("DISPLAY=", 0) && s.rfind("WAYLAND_DISPLAY=", 0))
            envs.push_back(s);
    }
    std::vector<char*> envp;
    for (auto& s : envs)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    // A session of its own: no controlling terminal either, so that a program that
    // would take its keys from one (veldrift -) stays headless as the tests expect.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    if (posix_spawn(&p.pid, prog.c_str(), &fa, &attr, argv.data(), envp.data()) != 0)
        p.pid = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    if (holdinput) {
        close(pipefd[0]);
        if (p.pid > 0) {
            ssize_t ignored = write(pipefd[1], input->data(), input->size());
            (void)ignored;
        }
        p.inpipe = pipefd[1];
    }
    return p;
}

// Waits for the program to end and collects what it printed.
inline result waitprog(running& p)
{
    result r;
    if (p.pid > 0) {
        int ws = 0;
        waitpid(p.pid, &ws, 0);
        r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
        r.out = slurp(p.out);
        r.err = slurp(p.err);
    }
    if (p.inpipe >= 0)
        close(p.inpipe);
    for (const auto* f : {&p.in, &p.out, &p.err})
        unlink(f->c_str());
    p.pid = -1;
    return r;
}

// startprog and waitprog; if stop_after_ms >= 0, sends sig after that time.
inline result runprog(const std::string& prog, const std::vector<std::string>& args, const std::string* input,
                      int stop_after_ms = -1, int sig = SIGTERM, bool holdinput = false,
                      const char* stdoutto = nullptr)
{
    running p = startprog(prog, args, input, holdinput, stdoutto);
    long ticks = -1;
    if (p.pid > 0 && stop_after_ms >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(stop_after_ms));
        ticks = cputicks(p.pid);
        kill(p.pid, sig);
    }
    result r = waitprog(p);
    r.cputicks = ticks;
    return r;
}
