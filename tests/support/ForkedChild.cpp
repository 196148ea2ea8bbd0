/*
 * Forks a child to run a test body and collects its output through a pipe until the pipe closes or
 * a deadline passes. The exit status carries the gtest verdict back, since expectations that fail
 * in the child are recorded only in its own memory. The parent kills a child that is late, reaps
 * it in either case, and can turn the outcome into one failure of the calling test.
 */
#include "ForkedChild.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>

#include <gtest/gtest.h>

namespace testsupport {

namespace {

// The monotonic clock keeps a change of the system time from moving the deadline.
double monotonicSeconds() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

// Reads fd to its end; false when the deadline came first.
bool readUntil(int fd, double deadline, std::string& text) {
    for (;;) {
        double left = deadline - monotonicSeconds();
        if (left <= 0) return false;
        struct pollfd waiting = {fd, POLLIN, 0};
        // Adding 1 rounds up: with 0.4 ms left the cast gives 0, and poll would return at once
        // instead of waiting.
        int ready = ::poll(&waiting, 1, static_cast<int>(left * 1000) + 1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char buffer[4096];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // A read of 0 comes only when every copy of the write end is closed, including those
        // inherited by processes the child started.
        if (n <= 0) return true;
        text.append(buffer, static_cast<size_t>(n));
    }
}

[[noreturn]] void runChild(const std::function<void()>& body, int outFd) {
    ::dup2(outFd, 1);
    ::dup2(outFd, 2);
    ::close(outFd);
    body();
    // _exit does not flush stdio, so buffered output would be lost without these flushes.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    // _exit also skips the exit handlers and static destructors inherited from the parent.
    _exit(::testing::Test::HasFailure() ? 1 : 0);
}

}  // namespace

ChildOutcome runExpectationsInChild(const std::function<void()>& body, int seconds) {
    ChildOutcome outcome;
    int pipeFds[2];
    // Close-on-exec keeps the pipe's own descriptors out of programs the body starts; the copies
    // on 1 and 2 do not have the flag, so their output still arrives.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        outcome.output = "cannot make a pipe";
        return outcome;
    }
    // Text still buffered at the fork would be written twice, once by each process.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) runChild(body, pipeFds[1]);
    ::close(pipeFds[1]);
    if (pid < 0) {
        ::close(pipeFds[0]);
        outcome.output = "cannot fork";
        return outcome;
    }
    // The parent has closed its own write end by now; otherwise the end of the output would never
    // come.
    outcome.finished = readUntil(pipeFds[0], monotonicSeconds() + seconds, outcome.output);
    ::close(pipeFds[0]);
    // The kill must come before waitpid, which would otherwise block on a hung child.
    if (!outcome.finished) ::kill(pid, SIGKILL);
    int wstatus = 0;
    while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(wstatus)) outcome.exitStatus = WEXITSTATUS(wstatus);
    return outcome;
}

void expectInChild(const std::function<void()>& body, int seconds) {
    ChildOutcome outcome = runExpectationsInChild(body, seconds);
    if (!outcome.finished)
        ADD_FAILURE() << "the child was still running after " << seconds << " s and was killed:\n"
                      << outcome.output;
    else
        EXPECT_EQ(outcome.exitStatus, 0) << "the child failed:\n" << outcome.output;
}

}  // namespace testsupport
