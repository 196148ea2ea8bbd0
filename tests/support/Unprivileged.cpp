/*
 * Runs a test body in a forked child that first gives up root, and turns the child's exit status
 * and output into a pass, a skip or a failure of the calling test. Files must be handed over
 * before that, while the process is still root, because the child can no longer change their
 * owner.
 */
#include "Unprivileged.h"

#include "ForkedChild.h"

#include <ftw.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

namespace testsupport {

namespace {

// A child that could not drop its rights exits with this status, after
// writing why.
constexpr int kCannotDrop = 125;
constexpr int kChildSeconds = 120;

// The result points to storage that a later lookup may overwrite, so callers use it at once. It is
// null when the user is not found.
const struct passwd* nobodyUser() { return ::getpwnam("nobody"); }

// nftw passes no caller data to its callback, so the ids travel through these; they must be set
// before the walk.
uid_t chownUid;
gid_t chownGid;

// Changes a link itself, not its target. A nonzero result ends the walk.
int chownEntry(const char* path, const struct stat*, int, struct FTW*) {
    return ::lchown(path, chownUid, chownGid) == 0 ? 0 : -1;
}

// Empty when the drop worked, else why it did not.
std::string dropToNobody(const std::vector<gid_t>& groups) {
    const struct passwd* nobody = nobodyUser();
    if (!nobody) return "there is no user 'nobody' to drop to";
    // The user id goes last: once it is given up, the process may no longer set its groups. An
    // empty list also removes the extra groups inherited from root.
    if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(nobody->pw_gid) != 0 ||
        ::setuid(nobody->pw_uid) != 0)
        return std::string("cannot become 'nobody': ") + std::strerror(errno);
    // Succeeding here would mean that the drop can be undone, so success counts as failure.
    if (::setuid(0) == 0) return "the rights of root could be taken back";
    return "";
}

void dropRightsOrExit(const std::vector<gid_t>& groups) {
    std::string why;
    if (::geteuid() == 0)
        why = dropToNobody(groups);
    else if (!groups.empty())
        why = "only root can give a child groups of its own";
    if (why.empty()) return;
    std::fputs(why.c_str(), stderr);
    // _exit does not flush stdio, so the reason has to be written out first.
    std::fflush(stderr);
    _exit(kCannotDrop);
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

void expectInUnprivilegedChild(const std::function<void()>& body) { expectInUnprivilegedChild(body, {}); }

void expectInUnprivilegedChild(const std::function<void()>& body, const std::vector<gid_t>& groups) {
    ChildOutcome outcome = runExpectationsInChild(
        [&] {
            dropRightsOrExit(groups);
            body();
        },
        kChildSeconds);
    // Checked ahead of the general failure, since GTEST_SKIP returns from this function. A body
    // must not exit with this status itself.
    if (outcome.finished && outcome.exitStatus == kCannotDrop)
        GTEST_SKIP() << "no unprivileged child can be made here: " << outcome.output;
    EXPECT_TRUE(outcome.finished && outcome.exitStatus == 0)
        << "the unprivileged child failed:\n" << outcome.output;
}

// Leaves both outputs untouched when it returns false.
bool nobodyIds(uid_t* uid, gid_t* gid) {
    const struct passwd* nobody = nobodyUser();
    if (!nobody) return false;
    *uid = nobody->pw_uid;
    *gid = nobody->pw_gid;
    return true;
}

}  // namespace testsupport
