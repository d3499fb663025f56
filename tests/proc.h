// Runs a program as a user would: arguments, bytes on standard input (from a file,
// so they are all waiting before it starts), standard output and error captured.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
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

// Starts prog with args and input; if stop_after_ms >= 0, sends sig after that time.
// A closed standard input is given as stdin == nullptr. With holdinput, standard
// input is a pipe that gets the input and stays open until the program has ended,
// so no end of input is ever seen. stdoutto names a file for standard output
// instead of capturing it ("" closes it).
inline result runprog(const std::string& prog, const std::vector<std::string>& args, const std::string* input,
                      int stop_after_ms = -1, int sig = SIGTERM, bool holdinput = false,
                      const char* stdoutto = nullptr)
{
    int pipefd[2] = {-1, -1};
    if (holdinput && (!input || pipe(pipefd) != 0))
        return {};
    std::string in = tempname("in"), out = tempname("out"), err = tempname("err");
    if (input) {
        std::ofstream(in, std::ios::binary) << *input;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (holdinput) {
        posix_spawn_file_actions_adddup2(&fa, pipefd[0], 0);
        posix_spawn_file_actions_addclose(&fa, pipefd[0]);
        posix_spawn_file_actions_addclose(&fa, pipefd[1]);
    } else if (input)
        posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
    else
        posix_spawn_file_actions_addclose(&fa, 0);
    if (!stdoutto)
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    else if (*stdoutto)
        posix_spawn_file_actions_addopen(&fa, 1, stdoutto, O_WRONLY, 0);
    else
        posix_spawn_file_actions_addclose(&fa, 1);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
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
    pid_t pid;
    result r;
    if (posix_spawn(&pid, prog.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0)
        return r;
    posix_spawn_file_actions_destroy(&fa);
    if (holdinput) {
        close(pipefd[0]);
        ssize_t ignored = write(pipefd[1], input->data(), input->size());
        (void)ignored;
    }
    if (stop_after_ms >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(stop_after_ms));
        r.cputicks = cputicks(pid);
        kill(pid, sig);
    }
    int ws = 0;
    waitpid(pid, &ws, 0);
    if (holdinput)
        close(pipefd[1]);
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    r.out = slurp(out);
    r.err = slurp(err);
    unlink(in.c_str());
    unlink(out.c_str());
    unlink(err.c_str());
    return r;
}
