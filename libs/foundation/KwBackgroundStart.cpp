#include "KwBackgroundStart.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

[[noreturn]] void reportAndExit(int reportFd, int err) {
    while (write(reportFd, &err, sizeof err) < 0 && errno == EINTR) {
    }
    _exit(127);
}

// The report pipe closes on exec, so the parent reads nothing when the
// program started and the errno of the failure when it did not. As after
// a shell's '&', a Ctrl-C or Ctrl-\ in the starting terminal does not end
// the program.
[[noreturn]] void execProgram(const char* program, char* const* argv, int reportFd) {
    int input = open("/dev/null", O_RDONLY);
    if (input < 0 || dup2(input, 0) < 0) reportAndExit(reportFd, errno);
    if (input != 0) close(input);
    signal(SIGINT, SIG_IGN);
    signal(SIGQUIT, SIG_IGN);
    execv(program, argv);
    reportAndExit(reportFd, errno);
}

// The middle child exits at once, leaving the program to init.
[[noreturn]] void startGrandchild(const char* program, char* const* argv, int reportFd) {
    pid_t pid = fork();
    if (pid == 0) execProgram(program, argv, reportFd);
    if (pid < 0) reportAndExit(reportFd, errno);
    _exit(0);
}

}  // namespace

bool kwStartInBackground(const KwStr& program, const KwDArray<KwStr>& args) {
    // Made before forking: the children only exec.
    std::vector<char*> argv;
    for (int i = 0; i < args.size(); ++i) argv.push_back(args[i].cStr());
    argv.push_back(nullptr);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return false;
    pid_t middle = fork();
    if (middle == 0) {
        close(report[0]);
        startGrandchild(program.cStr(), argv.data(), report[1]);
    }
    int forkErr = errno;
    close(report[1]);
    if (middle < 0) {
        close(report[0]);
        errno = forkErr;
        return false;
    }
    while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
    int err = 0;
    ssize_t n;
    while ((n = read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (n == 0) return true;
    errno = n == static_cast<ssize_t>(sizeof err) ? err : EIO;
    return false;
}
