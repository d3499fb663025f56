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
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

struct result {
    int status = -1;  // exit status, or 128 + signal if it was killed
    std::string out, err;
};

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
// A closed standard input is given as stdin == nullptr.
inline result runprog(const std::string& prog, const std::vector<std::string>& args, const std::string* input,
                      int stop_after_ms = -1, int sig = SIGTERM)
{
    std::string in = tempname("in"), out = tempname("out"), err = tempname("err");
    if (input) {
        std::ofstream(in, std::ios::binary) << *input;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (input)
        posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
    else
        posix_spawn_file_actions_addclose(&fa, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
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
    if (stop_after_ms >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(stop_after_ms));
        kill(pid, sig);
    }
    int ws = 0;
    waitpid(pid, &ws, 0);
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    r.out = slurp(out);
    r.err = slurp(err);
    unlink(in.c_str());
    unlink(out.c_str());
    unlink(err.c_str());
    return r;
}
