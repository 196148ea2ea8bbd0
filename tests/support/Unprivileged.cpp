#include "Unprivileged.h"

#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include <gtest/gtest.h>

namespace testsupport {

namespace {

// A child that could not drop its rights exits with this status, after
// writing why.
constexpr int kCannotDrop = 125;

const struct passwd* nobodyUser() { return ::getpwnam("nobody"); }

uid_t chownUid;
gid_t chownGid;

int chownEntry(const char* path, const struct stat*, int, struct FTW*) {
    return ::lchown(path, chownUid, chownGid) == 0 ? 0 : -1;
}

// Empty when the drop worked, else why it did not.
std::string dropToNobody() {
    const struct passwd* nobody = nobodyUser();
    if (!nobody) return "there is no user 'nobody' to drop to";
    if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
        ::setuid(nobody->pw_uid) != 0)
        return std::string("cannot become 'nobody': ") + std::strerror(errno);
    if (::setuid(0) == 0) return "the rights of root could be taken back";
    return "";
}

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) text.append(buffer, static_cast<size_t>(n));
    return text;
}

[[noreturn]] void runChild(const std::function<void()>& body, bool unprivileged, int outFd) {
    ::dup2(outFd, 1);
    ::dup2(outFd, 2);
    ::close(outFd);
    if (unprivileged && ::geteuid() == 0) {
        std::string why = dropToNobody();
        if (!why.empty()) {
            std::fputs(why.c_str(), stderr);
            _exit(kCannotDrop);
        }
    }
    body();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
}

void expectInChildOf(const std::function<void()>& body, bool unprivileged) {
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0) << "fork failed";
    if (pid == 0) runChild(body, unprivileged, pipeFds[1]);
    ::close(pipeFds[1]);
    std::string output = readAll(pipeFds[0]);
    ::close(pipeFds[0]);
    int wstatus = 0;
    while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == kCannotDrop)
        GTEST_SKIP() << "no unprivileged child can be made here: " << output;
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0)
        << (unprivileged ? "the unprivileged child failed:\n" : "the child failed:\n") << output;
}

}  // namespace

void giveToUnprivilegedUser(const std::string& path) {
    if (::geteuid() != 0) return;
    const struct passwd* nobody = nobodyUser();
    if (!nobody) return;  // the child reports why it cannot run
    chownUid = nobody->pw_uid;
    chownGid = nobody->pw_gid;
    ASSERT_EQ(::nftw(path.c_str(), chownEntry, 16, FTW_PHYS), 0) << "cannot hand " << path
                                                                 << " to 'nobody'";
}

void expectInUnprivilegedChild(const std::function<void()>& body) {
    expectInChildOf(body, true);
}

void expectInChild(const std::function<void()>& body) { expectInChildOf(body, false); }

}  // namespace testsupport
