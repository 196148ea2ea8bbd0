// Runs a piece of a test in a forked child, for code that keeps process-wide
// state or ends the process, and hands back its exit status and stderr.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <iostream>
#include <string>

namespace childtest {

struct ChildResult {
    int status = -1;  // exit status, or 128 + signal number
    std::string err;
};

// body's result becomes the child's exit status, unless it ends the process
// itself.
inline ChildResult runInChild(const std::function<int()>& body) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    std::cout.flush();
    std::cerr.flush();
    pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        dup2(pipeFds[1], 2);
        close(pipeFds[1]);
        int code = body();
        std::cerr.flush();
        std::fflush(nullptr);
        _exit(code);
    }
    close(pipeFds[1]);
    ChildResult result;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) result.err.append(buffer, n);
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

}  // namespace childtest
