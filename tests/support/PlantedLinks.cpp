/*
 * Builds small directory trees as root, with links, files and pipes handed to chosen owners, and
 * pairs each with the outcome the kernel's rules call for. A test takes a row from one of the case
 * tables, has the tree planted under a fresh root directory, runs its code in a child as the row's
 * user and compares the result. Separately, a replacement lstat lets a test change a path at the
 * moment right after it was checked. That change waits in one file-wide slot, which is armed first
 * and emptied by the first matching lstat.
 */
#include "PlantedLinks.h"

#include "ForkedChild.h"
#include "TestSupport.h"
#include "Unprivileged.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <functional>

#include <gtest/gtest.h>

namespace testsupport {

namespace {

// Must differ from root's 0 and from nobody's id; chown takes the bare number, so no account has
// to exist for it.
const uid_t kStranger = 4242;
// Sticky and writable by all. The kernel's rule needs both, and the 0777 and 01775 rows of the
// tables each lack one of them.
const mode_t kShared = 01777;

// Root falls through to the initial 0; the group id is fetched but unused, as ownership by user
// decides these cases.
uid_t uidOf(Someone someone) {
    uid_t uid = 0;
    gid_t gid = 0;
    if (someone == Someone::Nobody) nobodyIds(&uid, &gid);
    return someone == Someone::Stranger ? kStranger : uid;
}

// The chmod also makes the mode exact, since mkdir's mode is cut by the umask. A failed ASSERT
// leaves just this helper, so the caller goes on with the test already marked as failed.
void makeDirectory(const std::string& path, mode_t mode, Someone owner) {
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
    ASSERT_EQ(::chown(path.c_str(), uidOf(owner), gid_t(-1)), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;  // after chown, which may clear bits
}

// lchown gives away the link itself, where chown would follow it and change the target's owner.
void makeLink(const std::string& target, const std::string& path, Someone owner) {
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
    ASSERT_EQ(::lchown(path.c_str(), uidOf(owner), gid_t(-1)), 0) << path;
}

// As the kernel's MAXSYMLINKS.
const int kMostLinksFollowed = 40;

// Fills in target alone; the callers set path and link. The mkdir expects no targets directory
// yet, so each case needs its own root.
PlantedLink plantTarget(const std::string& root, const std::string& name, const std::string& bytes) {
    PlantedLink planted;
    EXPECT_EQ(::mkdir((root + "/targets").c_str(), 0755), 0);
    planted.target = root + "/targets/" + name;
    writeFile(planted.target, bytes);
    return planted;
}

// root/link1 -> link2 -> ... -> linkN -> targets/file.
PlantedLink plantChain(const std::string& root, int links, const std::string& bytes) {
    PlantedLink planted = plantTarget(root, "file", bytes);
    for (int i = 1; i <= links; ++i) {
        // The texts are relative and resolve from root, where the links lie: with 3 links, link1
        // holds "link2", link2 holds "link3" and link3 holds "targets/file".
        std::string next = i == links ? "targets/file" : "link" + std::to_string(i + 1);
        EXPECT_EQ(::symlink(next.c_str(), (root + "/link" + std::to_string(i)).c_str()), 0);
    }
    planted.path = planted.link = root + "/link1";
    return planted;
}

// A link deep under root whose text climbs back up to root/targets: its
// directory, a '/' and its text make `joined` bytes (the terminating 0
// not counted). The target's name is longer than the replacement's
// temporary names, which then fit beside it.
PlantedLink plantLongJoin(const std::string& root, size_t joined, const std::string& bytes) {
    const std::string name = "a-name-longer-than-a-temporary-one";
    PlantedLink planted = plantTarget(root, name, bytes);
    const std::string component(250, 'd');
    std::string directory = root, climb;
    // Stops well under PATH_MAX, so the directories can still be made by their full path. Each
    // round adds 251 bytes: a root of 20 bytes gets 13 levels and ends at 3283.
    while (directory.size() + 1 + component.size() < 3500) {
        directory += "/" + component;
        EXPECT_EQ(::mkdir(directory.c_str(), 0755), 0);
        climb += "../";
    }
    const std::string rest = "targets/" + name;
    size_t used = directory.size() + 1 + climb.size() + rest.size();
    EXPECT_LE(used, joined) << "the temporary directory's path is too long for the case";
    // Extra slashes pad the join to the exact length without changing where it leads. With that
    // root, used is 3283 + 1 + 39 + 42 = 3365, so a join of 4095 bytes takes 730 slashes.
    std::string text = climb + std::string(joined - used, '/') + rest;  // "..///x" is "../x"
    planted.path = planted.link = directory + "/link";
    EXPECT_EQ(::symlink(text.c_str(), planted.link.c_str()), 0);
    return planted;
}

}  // namespace

const std::vector<NameCase>& nameCases() {
    using S = Someone;
    const NameKind file = NameKind::File, pipe = NameKind::Pipe;
    // After the kind and mode, each row names the directory's owner, the name's owner and the
    // writer, then whether the writer's own link is used and whether the write goes through.
    static const std::vector<NameCase> cases = {
        {"another user's file in a shared sticky directory", file, kShared, S::Root, S::Nobody, S::Root, false, false},
        {"the same behind a link of the writer's own", file, kShared, S::Root, S::Nobody, S::Root, true, false},
        {"the writer's own file there", file, kShared, S::Root, S::Root, S::Root, false, true},
        {"a file of the directory's owner", file, kShared, S::Nobody, S::Nobody, S::Root, false, true},
        {"a world-writable directory that is not sticky", file, 0777, S::Root, S::Nobody, S::Root, false, true},
        {"a sticky directory that others may not write", file, 01775, S::Root, S::Nobody, S::Root, false, true},
        {"as nobody, a stranger's file", file, kShared, S::Root, S::Stranger, S::Nobody, false, false},
        {"as nobody, its own file", file, kShared, S::Root, S::Nobody, S::Nobody, false, true},
        {"another user's pipe in a shared sticky directory", pipe, kShared, S::Root, S::Nobody, S::Root, false, false},
        {"the writer's own pipe there", pipe, kShared, S::Root, S::Root, S::Root, false, true},
        {"a pipe of the directory's owner", pipe, kShared, S::Nobody, S::Nobody, S::Root, false, true},
        {"as nobody, a stranger's pipe", pipe, kShared, S::Root, S::Stranger, S::Nobody, false, false},
    };
    return cases;
}

PlantedName plantName(const std::string& root, const NameCase& c, const std::string& bytes) {
    PlantedName planted;
    planted.name = root + "/shared/name";
    planted.path = c.reachedThroughOwnLink ? root + "/own" : planted.name;
    planted.reader = -1;
    EXPECT_EQ(::chmod(root.c_str(), 0755), 0);
    makeDirectory(root + "/shared", c.directoryMode, c.directoryOwner);
    if (c.kind == NameKind::File) {
        writeFile(planted.name, bytes);
        EXPECT_EQ(::chmod(planted.name.c_str(), 0666), 0);
    } else {
        EXPECT_EQ(::mkfifo(planted.name.c_str(), 0666), 0);
        // Opening a pipe for both reading and writing does not wait for a peer on Linux, and it
        // gives a non-blocking writer the reader without which its open fails with ENXIO.
        if (c.written) planted.reader = ::open(planted.name.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }
    // The name changes hands last, after root has filled or opened it.
    EXPECT_EQ(::chown(planted.name.c_str(), uidOf(c.nameOwner), gid_t(-1)), 0);
    if (c.reachedThroughOwnLink) makeLink(planted.name, planted.path, c.writer);
    return planted;
}

// Call it once for each planted pipe with a reader: the descriptor is closed here, but its number
// stays in planted.
std::string heldBy(const PlantedName& planted) {
    if (planted.reader < 0) {
        struct stat info;
        // Checked without following links and before opening: a pipe without a writer would block
        // the read, and a link put in the name's place counts as holding nothing.
        bool file = ::lstat(planted.name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
        return file ? readFile(planted.name) : "";
    }
    // The reader holds the write end too, so no end of file ever comes; the loop ends when the
    // emptied non-blocking pipe makes read return -1.
    std::string held;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(planted.reader, buffer, sizeof buffer)) > 0) held.append(buffer, size_t(n));
    ::close(planted.reader);
    return held;
}

const std::vector<LinkWalkCase>& linkWalkCases() {
    using namespace std::placeholders;
    // PATH_MAX counts the terminating 0, so a join of PATH_MAX - 1 bytes is the longest that fits.
    // bind fixes the link count or length and leaves root and bytes to the caller.
    static const std::vector<LinkWalkCase> cases = {
        {"a chain of as many links as the kernel follows", std::bind(plantChain, _1, kMostLinksFollowed, _2), true, 0},
        {"a chain of one link more", std::bind(plantChain, _1, kMostLinksFollowed + 1, _2), false, ELOOP},
        {"a link joined to a path one byte short of PATH_MAX", std::bind(plantLongJoin, _1, PATH_MAX - 1, _2), true,
         0},
        {"a link joined to a path of PATH_MAX bytes", std::bind(plantLongJoin, _1, PATH_MAX, _2), false,
         ENAMETOOLONG},
    };
    return cases;
}

const std::vector<LinkCase>& linkCases() {
    using S = Someone;
    // Ownership is compared with the follower first, then with the directory: nobody may follow
    // root's link in root's directory, but not the stranger's link there.
    static const std::vector<LinkCase> cases = {
        {"another user's link in a shared sticky directory", kShared, S::Root, S::Nobody, S::Root, false, false},
        {"the same behind a link of the follower's own", kShared, S::Root, S::Nobody, S::Root, true, false},
        {"the follower's own link there", kShared, S::Root, S::Root, S::Root, false, true},
        {"a link of the directory's owner", kShared, S::Nobody, S::Nobody, S::Root, false, true},
        {"a world-writable directory that is not sticky", 0777, S::Root, S::Nobody, S::Root, false, true},
        {"a sticky directory that others may not write", 01775, S::Root, S::Nobody, S::Root, false, true},
        {"as nobody, a link of the directory's owner", kShared, S::Root, S::Root, S::Nobody, false, true},
        {"as nobody, a stranger's link", kShared, S::Root, S::Stranger, S::Nobody, false, false},
        {"as nobody, its own link", kShared, S::Root, S::Nobody, S::Nobody, false, true},
    };
    return cases;
}

// The link texts are built from root, so root must be an absolute path; a relative one would be
// resolved from the directory holding the link.
PlantedLink plantLink(const std::string& root, const LinkCase& c, const std::string& bytes) {
    PlantedLink planted;
    planted.link = root + "/shared/link";
    planted.target = root + "/targets/file";
    planted.path = c.reachedThroughOwnLink ? root + "/own" : planted.link;
    EXPECT_EQ(::chmod(root.c_str(), 0755), 0);
    makeDirectory(root + "/targets", 0755, c.follower);
    writeFile(planted.target, bytes);
    EXPECT_EQ(::chown(planted.target.c_str(), uidOf(c.follower), gid_t(-1)), 0);
    makeDirectory(root + "/shared", c.directoryMode, c.directoryOwner);
    makeLink(planted.target, planted.link, c.linkOwner);
    if (c.reachedThroughOwnLink) makeLink(planted.link, planted.path, c.follower);
    return planted;
}

// A change armed inside body lives in the child's copy of the slot and is gone when the child
// ends.
void expectAsFollower(Someone follower, const std::function<void()>& body) {
    if (follower == Someone::Nobody)
        expectInUnprivilegedChild(body);
    else
        expectInChild(body);
}

namespace {

// The single pending change; being static, it starts out zeroed and so unarmed.
struct ChangeAfterCheck {
    bool armed;
    std::string path;
    Found what;
    std::function<void()> change;

    bool isDue(const char* checked, int result, const struct stat& info) const {
        // The result is tested first because info is filled on success alone and errno means
        // something on failure alone. Other errors, such as ENOTDIR, do not count as Nothing.
        bool found = what == Found::Pipe ? result == 0 && S_ISFIFO(info.st_mode) : result != 0 && errno == ENOENT;
        // Paths are compared as text, so the code under test must pass the very spelling that was
        // armed.
        return armed && found && path == checked;
    }
};
ChangeAfterCheck changeAfterCheck;

}  // namespace

// Replaces any change still waiting. Whatever change captures by reference must live until it has
// run.
void changeAfterItsCheck(const std::string& path, Found what, const std::function<void()>& change) {
    changeAfterCheck = {true, path, what, change};
}

// The name has to be removed first, as symlink fails with EEXIST on an existing one.
void swapPipeForLink(const std::string& path, const std::string& target) {
    EXPECT_EQ(::unlink(path.c_str()), 0);
    EXPECT_EQ(::symlink(target.c_str(), path.c_str()), 0);
}

// Compares the link's text, not where it leads. readlink adds no terminating 0, so the length
// comes from its result; a name that is missing or not a link gives -1 and so false.
bool isLinkTo(const std::string& path, const std::string& target) {
    char held[4096];
    ssize_t n = ::readlink(path.c_str(), held, sizeof held);
    return n >= 0 && std::string(held, size_t(n)) == target;
}

}  // namespace testsupport

// C linkage makes this definition stand in for the C library's, and RTLD_NEXT finds that one
// behind it. The caller gets the answer from before the change: info may still describe a pipe
// that is already a link.
extern "C" int lstat(const char* path, struct stat* info) {
    typedef int (*Lstat)(const char*, struct stat*);
    static Lstat real = reinterpret_cast<Lstat>(dlsym(RTLD_NEXT, "lstat"));
    int result = real(path, info);
    testsupport::ChangeAfterCheck& pending = testsupport::changeAfterCheck;
    if (pending.isDue(path, result, *info)) {
        int error = errno;
        // Disarmed before the call, so that an lstat made inside the change cannot start it again.
        pending.armed = false;
        pending.change();
        // The change's own calls may overwrite errno, and a caller told that nothing is there
        // still has to read ENOENT.
        errno = error;
    }
    return result;
}
