// Replacing a file by a complete new one, beyond what the image writers'
// tests show: the new file is private while it is written, a writer killed
// half way and names taken in advance are in no later one's way, the
// rename is synced, ownership is kept as far as the
// writer may give it, and links planted in shared directories are not
// followed.
#include "KwReplaceFile.h"

#include "ForkedChild.h"
#include "PlantedLinks.h"
#include "TestSupport.h"
#include "Unprivileged.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

typedef std::vector<std::string> Names;

// The names in a directory, sorted.
Names names(const std::string& directory) {
    Names found;
    DIR* listing = opendir(directory.c_str());
    if (!listing) return found;
    while (const struct dirent* entry = readdir(listing)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") found.push_back(name);
    }
    closedir(listing);
    std::sort(found.begin(), found.end());
    return found;
}

struct stat statusOf(const std::string& path) {
    struct stat info = {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info;
}

bool replace(const std::string& path, const std::string& bytes) {
    return KwReplaceFile(path.c_str(), bytes.data(), bytes.size());
}

// What the watched file held whenever its directory was synced.
struct SyncWatch {
    std::string directory, file;
    std::vector<std::string> heldAtDirectorySyncs;
};
SyncWatch* syncWatch = nullptr;

bool sameFile(int fd, const std::string& path) {
    struct stat open, named;
    return fstat(fd, &open) == 0 && stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

// Whether the replacement's syncs of files fail, as on a disk that cannot
// take the bytes.
bool fileSyncsFail = false;

bool isRegularFile(int fd) {
    struct stat info;
    return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

// The replacement's fsync, which notes the directory syncs for the watch
// and fails the file syncs when told to.
extern "C" int fsync(int fd) {
    if (syncWatch && sameFile(fd, syncWatch->directory))
        syncWatch->heldAtDirectorySyncs.push_back(readFile(syncWatch->file));
    if (fileSyncsFail && isRegularFile(fd)) {
        errno = EIO;
        return -1;
    }
    typedef int (*Sync)(int);
    static Sync real = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fsync"));
    return real(fd);
}

namespace {

// What the replacement met of the umask: how often it was set, and
// whether the kernel's report of it could be read.
struct UmaskWatch {
    int sets;
    bool statusHidden;
};
UmaskWatch* umaskWatch = nullptr;

}  // namespace

extern "C" mode_t umask(mode_t mask) {
    if (umaskWatch) ++umaskWatch->sets;
    typedef mode_t (*Umask)(mode_t);
    static Umask real = reinterpret_cast<Umask>(dlsym(RTLD_NEXT, "umask"));
    return real(mask);
}

extern "C" FILE* fopen(const char* path, const char* mode) {
    if (umaskWatch && umaskWatch->statusHidden && std::strcmp(path, "/proc/self/status") == 0) {
        errno = ENOENT;
        return nullptr;
    }
    typedef FILE* (*Open)(const char*, const char*);
    static Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "fopen"));
    return real(path, mode);
}

namespace {

const int kKilledWhileWriting = 3;

void endAtOnce(int) { _exit(kKilledWhileWriting); }

}  // namespace

// Killed by the signal of a file-size limit, the writer leaves its half
// written file: no one else may read it, though the file it was to replace
// may be read by all, and a later writer does not stumble on it.
TEST(KwReplaceFile, WriterKilledWhileWriting) {
    TempDir dir;
    const std::string path = dir.file("x.img");
    writeFile(path, "old");
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    const std::string image(100000, 'n');
    ChildOutcome killed = runExpectationsInChild(
        [&] {
            umask(022);
            signal(SIGXFSZ, endAtOnce);
            struct rlimit limit = {4096, RLIM_INFINITY};
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
            replace(path, image);
        },
        30);
    ASSERT_EQ(killed.exitStatus, kKilledWhileWriting) << killed.output;
    Names left = names(dir.path());
    ASSERT_EQ(left.size(), 2u);
    ASSERT_EQ(left[1], "x.img");
    const std::string stale = dir.file(left[0]);
    EXPECT_EQ(statusOf(stale).st_mode & 077, 0u) << "the half-written file is open to others";
    EXPECT_EQ(readFile(path), "old");

    EXPECT_TRUE(replace(path, "new"));
    EXPECT_EQ(readFile(path), "new");
    EXPECT_EQ(statusOf(path).st_mode & 07777, 0644u);
    EXPECT_EQ(names(dir.path()), left) << "the stale file is another writer's and stays";
    EXPECT_TRUE(readFile(stale) == image.substr(0, 4096));
}

// The rename is made to last as well as the bytes: the directory is synced
// once the new file is under its name, for a file replaced or made anew.
TEST(KwReplaceFile, DirectoryIsSyncedAfterTheRename) {
    for (bool older : {true, false}) {
        SCOPED_TRACE(older ? "replaced" : "made anew");
        TempDir dir;
        const std::string path = dir.file("x.img");
        if (older) writeFile(path, "old");
        SyncWatch watch{dir.path(), path, {}};
        syncWatch = &watch;
        EXPECT_TRUE(replace(path, "new"));
        syncWatch = nullptr;
        EXPECT_EQ(watch.heldAtDirectorySyncs, Names{"new"});
    }
}

// A new file gets what the umask leaves, and the umask is read as the
// kernel reports it, never set: a file that another thread made while it
// was set would get none. Only where the kernel does not report it is it
// set and put back at once.
TEST(KwReplaceFile, UmaskIsReadWithoutSettingIt) {
    for (bool reported : {true, false}) {
        SCOPED_TRACE(reported ? "reported by the kernel" : "not reported");
        TempDir dir;
        const std::string path = dir.file("x.img");
        expectInChild([&] {
            umask(027);
            UmaskWatch watch = {0, !reported};
            umaskWatch = &watch;
            EXPECT_TRUE(replace(path, "new"));
            umaskWatch = nullptr;
            EXPECT_EQ(watch.sets == 0, reported);
            EXPECT_EQ(umask(027), 027u);
        });
        EXPECT_EQ(statusOf(path).st_mode & 07777, 0640u);
    }
}

// A new file whose bytes cannot be synced to the disk is not put in place.
TEST(KwReplaceFile, FileThatCannotBeSyncedLeavesTheOldOne) {
    TempDir dir;
    const std::string path = dir.file("x.img");
    writeFile(path, "old");
    fileSyncsFail = true;
    EXPECT_FALSE(replace(path, "new"));
    fileSyncsFail = false;
    EXPECT_EQ(readFile(path), "old");
    EXPECT_EQ(names(dir.path()), Names{"x.img"});
}

// A pipe swapped for a link right after its check: the write in place
// does not follow the link.
TEST(KwReplaceFile, PipeSwappedForALinkAfterItsCheck) {
    TempDir dir;
    const std::string pipe = dir.file("pipe"), file = dir.file("file");
    writeFile(file, "old");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    expectInChild([&] {
        changeAfterItsCheck(pipe, Found::Pipe, [&] { swapPipeForLink(pipe, file); });
        EXPECT_FALSE(replace(pipe, "new"));
    });
    EXPECT_EQ(readFile(file), "old");
    EXPECT_TRUE(isLinkTo(pipe, file));
}

// Names that someone who knows the writer's process id could make in a
// shared directory ahead of it: they are in no write's way and stay.
TEST(KwReplaceFile, NamesTakenInAdvance) {
    TempDir dir;
    const std::string path = dir.file("x.img");
    expectInChild([&] {
        for (int n = 0; n < 200; ++n)
            writeFile(dir.file(".kwreplace-" + std::to_string(getpid()) + "-" + std::to_string(n)), "taken");
        EXPECT_TRUE(replace(path, "new"));
    });
    EXPECT_EQ(readFile(path), "new");
    EXPECT_EQ(names(dir.path()).size(), 201u);
}

// Root gives the new file the old one's owner and group; a writer that may
// not give the owner keeps the group where it is one of its own.
TEST(KwReplaceFile, OwnerAndGroupAsFarAsTheWriterMayGiveThem) {
    if (geteuid() != 0) GTEST_SKIP() << "files of other users are made as root";
    uid_t nobody;
    gid_t nogroup;
    ASSERT_TRUE(nobodyIds(&nobody, &nogroup)) << "there is no user 'nobody'";
    const uid_t owner = 4242;
    const gid_t group = 4243;
    struct Case {
        const char* what;
        bool asRoot;
        std::vector<gid_t> writersGroups;  // besides nobody's own
        mode_t mode;
        uid_t ownerAfter;
        gid_t groupAfter;
    } cases[] = {
        {"root", true, {}, 0660, owner, group},
        {"a member of the file's group", false, {group}, 0660, nobody, group},
        {"a writer outside the file's group", false, {}, 0666, nobody, nogroup},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        giveToUnprivilegedUser(dir.path());
        const std::string path = dir.file("x.img");
        writeFile(path, "old");
        ASSERT_EQ(chown(path.c_str(), owner, group), 0);
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        auto write = [&] { EXPECT_TRUE(replace(path, "new")); };
        if (c.asRoot)
            expectInChild(write);
        else
            expectInUnprivilegedChild(write, c.writersGroups);
        struct stat after = statusOf(path);
        EXPECT_EQ(readFile(path), "new");
        EXPECT_EQ(after.st_uid, c.ownerAfter);
        EXPECT_EQ(after.st_gid, c.groupAfter);
        EXPECT_EQ(after.st_mode & 07777, c.mode);
    }
}

// As the kernel's protected_symlinks would have it, whatever this
// machine's setting: a refused link leaves everything as it was.
TEST(KwReplaceFile, LinksPlantedInSharedDirectoriesAreNotFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "links and directories of other users are made as root";
    for (const LinkCase& c : linkCases()) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        PlantedLink planted = plantLink(dir.path(), c, "old");
        expectAsFollower(c.follower, [&] { EXPECT_EQ(replace(planted.path, "new"), c.followed); });
        EXPECT_EQ(readFile(planted.target), c.followed ? "new" : "old");
        EXPECT_TRUE(isLinkTo(planted.link, planted.target));
        EXPECT_EQ(names(dir.file("targets")), Names{"file"});
        EXPECT_EQ(names(dir.file("shared")), Names{"link"});
    }
}

// As far along links as the kernel's own lookup goes, and no further.
TEST(KwReplaceFile, LinksAreFollowedAsFarAsTheKernelFollowsThem) {
    for (const LinkWalkCase& c : linkWalkCases()) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        PlantedLink planted = c.plant(dir.path(), "old");
        EXPECT_EQ(replace(planted.path, "new"), c.followed);
        EXPECT_EQ(readFile(planted.target), c.followed ? "new" : "old");
        EXPECT_EQ(names(dir.file("targets")).size(), 1u);
        EXPECT_TRUE(S_ISLNK(statusOf(planted.path).st_mode));
    }
}

// As the kernel's protected_regular and protected_fifos would have it,
// whatever this machine's setting: a refused name keeps its bytes, no new
// file is made beside it, and a pipe without a reader does not hold the
// writer up.
TEST(KwReplaceFile, NamesOthersPlantedInSharedDirectoriesAreNotWritten) {
    if (geteuid() != 0) GTEST_SKIP() << "directories and names of other users are made as root";
    for (const NameCase& c : nameCases()) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        PlantedName planted = plantName(dir.path(), c, "old");
        expectAsFollower(c.writer, [&] { EXPECT_EQ(replace(planted.path, "new"), c.written); });
        std::string untouched = c.kind == NameKind::File ? "old" : "";
        EXPECT_EQ(heldBy(planted), c.written ? "new" : untouched);
        EXPECT_EQ(names(dir.file("shared")), Names{"name"});
    }
}
