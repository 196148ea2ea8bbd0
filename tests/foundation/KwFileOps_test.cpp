// File operations inside temporary directories: making directory trees,
// copying (also onto the source itself), removing, touching, taking
// permissions away; denials in an unprivileged child, the working directory
// and the default mode in a forked one.
#include <gtest/gtest.h>

#include <Kw/fileops>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "ForkedChild.h"
#include "MessageTexts.h"
#include "SignalInterrupter.h"
#include "TestSupport.h"
#include "Unprivileged.h"

using messagetest::texts;
using testsupport::fileExists;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

using Texts = std::vector<std::string>;

// Follows symbolic links, and answers false for a path that does not exist.
bool isDirectory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The mask drops the file type but keeps the set-user-ID, set-group-ID and sticky bits along with
// the nine permission bits.
mode_t modeOf(const std::string& path) {
    struct stat info;
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Bytes of every value, so that a copy that drops or shifts any shows.
std::string patternedBytes(size_t n) {
    // Stepping by 7 runs through all 256 values, and i / 251 adds a slow drift so that distant
    // blocks differ. Byte 0 is 0, but byte 65536 is 5: 65536 * 7 leaves nothing in the low eight
    // bits and 65536 / 251 is 261, which is 5 after the mask. A copy that repeated its first 64
    // KiB would show.
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return bytes;
}

}  // namespace

// The rows share one temporary directory and run in order: the second finds the tree that the
// first made.
TEST(KwMakeDirectories, MakesWhatIsMissing) {
    const char* const notADirectory = " already exists, but is not a directory.";
    struct Case {
        const char* path;
        bool made;
        const char* errorPath;  // the path the message names; nullptr: *error untouched
        const char* error;
        std::vector<std::string> directories;
    };
    const Case cases[] = {
        {"a/b/c", true, nullptr, nullptr, {"a", "a/b", "a/b/c"}},
        {"a/b/c", true, nullptr, nullptr, {"a/b/c"}},        // again: nothing to do
        {"existing", true, nullptr, nullptr, {"existing"}},
        {"x/y/", true, nullptr, nullptr, {"x", "x/y"}},      // the parent of "x/y/" is "x"
        {"file", false, "file", notADirectory, {}},
        {"file/sub/deeper", false, "file", notADirectory, {}},  // the ancestor's message
    };
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("existing").c_str(), 0755), 0);
    writeFile(dir.file("file"), "x");
    for (const Case& c : cases) {
        // The marker text shows that a success leaves the caller's string alone. For
        // "file/sub/deeper" the message must name "file", the ancestor that stopped the work, not
        // the path asked for.
        KwStr error("untouched");
        EXPECT_EQ(KwMakeDirectories(dir.file(c.path).c_str(), &error), c.made) << c.path;
        std::string expected = c.errorPath ? dir.file(c.errorPath) + c.error : "untouched";
        EXPECT_EQ(error.cStr(), expected) << c.path;
        for (const std::string& d : c.directories) EXPECT_TRUE(isDirectory(dir.file(d))) << d;
    }
    EXPECT_FALSE(fileExists(dir.file("file/sub")));
    // The error string is optional, also when there is something to report.
    EXPECT_FALSE(KwMakeDirectories(dir.file("file").c_str(), nullptr));
}

// Root passes over permission bits, so the refusal can only be seen as another user. That user
// makes "locked" itself with mode 0555, and so is refused as its owner. The message names the
// deepest directory that exists, and nothing is made below it.
TEST(KwMakeDirectories, ReportsAParentItCannotWriteTo) {
    TempDir dir;
    testsupport::giveToUnprivilegedUser(dir.path());
    testsupport::expectInUnprivilegedChild([&] {
        ASSERT_EQ(mkdir(dir.file("locked").c_str(), 0555), 0);
        KwStr error;
        EXPECT_FALSE(KwMakeDirectories(dir.file("locked/new/deeper").c_str(), &error));
        EXPECT_EQ(error.cStr(), dir.file("locked") + " is not writable.");
        EXPECT_FALSE(fileExists(dir.file("locked/new")));
    });
}

TEST(KwCopyFile, CopiesEveryByte) {
    TempDir dir;
    // The sizes cover an empty file, a single byte, exactly 64 KiB, one byte more, which leaves a
    // tiny remainder, and a length that needs several rounds.
    for (size_t size : {size_t(0), size_t(1), size_t(65536), size_t(65537), size_t(200000)}) {
        std::string src = dir.file("src" + std::to_string(size));
        std::string dst = dir.file("dst" + std::to_string(size));
        writeFile(src, patternedBytes(size));
        KwMessageChain chain;
        EXPECT_TRUE(KwCopyFile(src.c_str(), dst.c_str(), &chain)) << size;
        EXPECT_FALSE(chain.hasMessages()) << size;
        // Compared inside EXPECT_TRUE so that a failure does not print up to 200000 bytes of
        // binary data.
        EXPECT_TRUE(readFile(dst) == patternedBytes(size)) << size << " bytes differ";
    }
}

TEST(KwCopyFile, NewFilesGetMode0644LessTheMaskAndOldOnesAreTruncated) {
    TempDir dir;
    writeFile(dir.file("src"), "short");
    // A file created with a plain open gets the same mask applied, so the expected mode needs no
    // knowledge of the mask: with 022 it is 0644, with 077 it is 0600.
    int reference = open(dir.file("reference").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(reference, 0);
    close(reference);
    ASSERT_TRUE(KwCopyFile(dir.file("src").c_str(), dir.file("new").c_str(), nullptr));
    EXPECT_EQ(modeOf(dir.file("new")), modeOf(dir.file("reference")));

    // Far longer than the five bytes of "short", so a copy that did not truncate would leave a
    // tail of 'o'. The mode 0600 must survive, since overwriting a file is not creating one.
    writeFile(dir.file("old"), std::string(100000, 'o'));
    ASSERT_EQ(chmod(dir.file("old").c_str(), 0600), 0);
    ASSERT_TRUE(KwCopyFile(dir.file("src").c_str(), dir.file("old").c_str(), nullptr));
    EXPECT_EQ(readFile(dir.file("old")), "short");
    EXPECT_EQ(modeOf(dir.file("old")), 0600u);
}

// The copy's mode is the source's mode limited to 0644, less the mask: 0755 & 0644 gives 0644,
// while 0600 stays 0600, so a private file does not become readable to others through its copy.
TEST(KwCopyFile, CopiesKeepPermissionsTheSourceDoesNotGive) {
    struct Case {
        mode_t source, copy;  // the copy before the file-creation mask
    };
    const Case cases[] = {
        {0600, 0600}, {0640, 0640}, {0400, 0400}, {0755, 0644}, {0777, 0644},
    };
    // The mask can only be read by setting it, so it is set to 0 and put back at once.
    const mode_t mask = umask(0);
    umask(mask);
    TempDir dir;
    for (const Case& c : cases) {
        const std::string src = dir.file("src"), dst = dir.file("dst");
        writeFile(src, "private");
        ASSERT_EQ(chmod(src.c_str(), c.source), 0);
        EXPECT_TRUE(KwCopyFile(src.c_str(), dst.c_str(), nullptr)) << std::oct << c.source;
        EXPECT_EQ(modeOf(dst), c.copy & ~mask) << std::oct << c.source;
        // Both go before the next row: a destination that already exists would keep its old mode,
        // and a source left at 0400 could not be rewritten by an ordinary user.
        unlink(src.c_str());
        unlink(dst.c_str());
    }
}

// The source has to be found readable before the destination is truncated. The directory is the
// harder case: Linux lets it be opened read-only and fails only the read, so a successful open
// alone proves too little.
TEST(KwCopyFile, SourceThatCannotBeReadLeavesTheDestinationAsItWas) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("directory").c_str(), 0755), 0);
    const std::string keep = dir.file("keep.txt");
    writeFile(keep, "kept");
    for (const std::string& src : {dir.file("directory"), dir.file("missing")}) {
        KwMessageChain chain;
        EXPECT_FALSE(KwCopyFile(src.c_str(), keep.c_str(), &chain)) << src;
        EXPECT_EQ(texts(chain), Texts{"Couldn't open " + src});
        EXPECT_EQ(readFile(keep), "kept") << src;
    }
}

// Four ways to name one file: the same path, a hard link, a symbolic link and a path with "./" in
// it. Comparing path strings would catch only the first, and opening any of the others with
// truncation would empty the source before a byte was read.
TEST(KwCopyFile, RefusesToCopyAFileOntoItself) {
    TempDir dir;
    const std::string src = dir.file("src");
    writeFile(src, patternedBytes(70000));
    ASSERT_EQ(link(src.c_str(), dir.file("hard").c_str()), 0);
    ASSERT_EQ(symlink(src.c_str(), dir.file("soft").c_str()), 0);
    for (const std::string& dst : {src, dir.file("hard"), dir.file("soft"), dir.file("./src")}) {
        KwMessageChain chain;
        EXPECT_FALSE(KwCopyFile(src.c_str(), dst.c_str(), &chain)) << dst;
        EXPECT_EQ(texts(chain), Texts{"Couldn't create " + dst}) << dst;
        EXPECT_TRUE(readFile(src) == patternedBytes(70000)) << "the source was damaged through " << dst;
    }
}

TEST(KwCopyFile, Failures) {
    TempDir dir;
    writeFile(dir.file("src"), patternedBytes(65537));
    ASSERT_EQ(mkdir(dir.file("directory").c_str(), 0755), 0);
    struct Case {
        std::string src, dst;
        Texts messages;
        // Whether the destination exists afterwards; true only for the row whose destination is a
        // directory made beforehand.
        bool dstMade;
    };
    const Case cases[] = {
        {dir.file("missing"), dir.file("out1"), {"Couldn't open " + dir.file("missing")}, false},
        {dir.file("src"), dir.file("none/out2"), {"Couldn't create " + dir.file("none/out2")}, false},
        {dir.file("src"), dir.file("directory"), {"Couldn't create " + dir.file("directory")}, true},
        {dir.file("directory"), dir.file("out3"), {"Couldn't open " + dir.file("directory")}, false},
    };
    for (const Case& c : cases) {
        KwMessageChain chain;
        EXPECT_FALSE(KwCopyFile(c.src.c_str(), c.dst.c_str(), &chain)) << c.src << " to " << c.dst;
        EXPECT_EQ(texts(chain), c.messages) << c.src << " to " << c.dst;
        EXPECT_TRUE(chain.hasError());
        EXPECT_EQ(fileExists(c.dst), c.dstMade) << c.dst;
        // Failing again with no chain shows that the result does not depend on having somewhere to
        // put messages. The first attempt left nothing behind, so the second meets the same
        // conditions.
        EXPECT_FALSE(KwCopyFile(c.src.c_str(), c.dst.c_str(), nullptr)) << "without a chain";
    }
}

// Every write fails there; each of the two blocks says so. As `nobody`, who
// could not replace or remove the device should the copy ever try.
TEST(KwCopyFile, ToAFullDevice) {
    if (!fileExists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    TempDir dir;
    writeFile(dir.file("src"), patternedBytes(65537));
    testsupport::giveToUnprivilegedUser(dir.path());
    testsupport::expectInUnprivilegedChild([&] {
        KwMessageChain chain;
        EXPECT_FALSE(KwCopyFile(dir.file("src").c_str(), "/dev/full", &chain));
        // Two messages mean that the copy goes on to the second block after the first write
        // failed, and still returns false at the end.
        EXPECT_EQ(texts(chain), (Texts{"Error writing to /dev/full.", "Error writing to /dev/full."}));
        EXPECT_TRUE(chain.hasError());
        EXPECT_FALSE(KwCopyFile(dir.file("src").c_str(), "/dev/full", nullptr)) << "without a chain";
    });
}

// A short read of 5000 bytes and a read broken off by a signal must both be taken as "more may
// come"; only the feeder's close ends the copy. Taking either for the end would lose the second
// part, and taking the signal for an error would fail the copy.
TEST(KwCopyFile, FifoFedSlowlyThroughAnInterruptingSignal) {
    TempDir dir;
    const std::string fifo = dir.file("fifo"), dst = dir.file("dst");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string first = patternedBytes(5000), second = patternedBytes(70000);
    testsupport::expectInChild([&] {
        signal(SIGPIPE, SIG_IGN);  // a copy that gives up must not kill the feeder
        signaltest::SignalInterrupter interrupter;
        // Opening a FIFO for writing waits for a reader, and 70000 bytes are more than a pipe
        // usually holds, so the feeder needs a thread of its own while this one copies.
        std::thread feeder([&] {
            int fd = open(fifo.c_str(), O_WRONLY);
            ASSERT_GE(fd, 0);
            EXPECT_EQ(write(fd, first.data(), first.size()), static_cast<ssize_t>(first.size()));
            // The copy waits for more when the signal comes.
            EXPECT_TRUE(interrupter.interruptIn(SYS_read));
            EXPECT_EQ(write(fd, second.data(), second.size()), static_cast<ssize_t>(second.size()));
            close(fd);
        });
        KwMessageChain chain;
        EXPECT_TRUE(KwCopyFile(fifo.c_str(), dst.c_str(), &chain));
        feeder.join();
        EXPECT_EQ(texts(chain), Texts{});
        EXPECT_TRUE(readFile(dst) == first + second) << "the copy lost bytes";
    });
}

// Each function refuses the other's kind of entry, and a directory with something in it stays
// whole. The refusals come first, so the later removals also prove that the refused entries were
// still there. Removing a file a second time is a failure, not a quiet success.
TEST(KwRemoveFile, RemovesFilesAndEmptyDirectoriesOnly) {
    TempDir dir;
    writeFile(dir.file("file"), "x");
    ASSERT_EQ(mkdir(dir.file("empty").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("full").c_str(), 0755), 0);
    writeFile(dir.file("full/inside"), "x");

    EXPECT_FALSE(KwRemoveFile(dir.file("empty").c_str()));
    EXPECT_FALSE(KwRemoveDirectory(dir.file("file").c_str()));
    EXPECT_FALSE(KwRemoveDirectory(dir.file("full").c_str()));
    EXPECT_TRUE(fileExists(dir.file("full/inside")));
    EXPECT_TRUE(KwRemoveFile(dir.file("file").c_str()));
    EXPECT_FALSE(fileExists(dir.file("file")));
    EXPECT_FALSE(KwRemoveFile(dir.file("file").c_str()));
    EXPECT_TRUE(KwRemoveDirectory(dir.file("empty").c_str()));
    EXPECT_FALSE(fileExists(dir.file("empty")));
}

namespace {

// Changes the working directory, so it runs in a child; the exit status
// counts the failed checks.
int changeDirectoryInChild(const std::string& dir) {
    int failures = 0;
    // getcwd reports a path free of symbolic links, so the temporary directory's path is resolved
    // the same way before they are compared. The result is allocated by realpath and freed below;
    // if it is null, both comparisons count as failures.
    char* wanted = realpath(dir.c_str(), nullptr);
    if (!KwChangeDirectory(dir.c_str())) ++failures;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd) || !wanted || std::string(cwd) != wanted) ++failures;
    if (KwChangeDirectory((dir + "/missing").c_str())) ++failures;
    // A failed change must leave the process where the successful one put it.
    if (!getcwd(cwd, sizeof cwd) || !wanted || std::string(cwd) != wanted) ++failures;
    std::free(wanted);
    return failures;
}

}  // namespace

TEST(KwChangeDirectory, ChangesTheWorkingDirectoryOfTheProcess) {
    TempDir dir;
    // The working directory belongs to the whole process; changing it in the child leaves the
    // other tests where they were.
    EXPECT_EXIT(std::exit(changeDirectoryInChild(dir.path())), testing::ExitedWithCode(0), "");
}

TEST(KwTouchFile, SetsTheModificationTimeOnly) {
    TempDir dir;
    const std::string path = dir.file("file");
    writeFile(path, "x");
    // Two different times, both long past, so that a touch that also changed the access time, or
    // swapped the two, would show.
    struct timeval times[2] = {{2000, 0}, {1000, 0}};  // access, modification
    ASSERT_EQ(utimes(path.c_str(), times), 0);
    // Taken before the touch; with the clock read again afterwards it brackets the new
    // modification time, whose exact second cannot be foreseen.
    time_t before = time(nullptr);
    EXPECT_EQ(KwTouchFile(path.c_str()), 0);
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_atime, 2000);
    EXPECT_GE(info.st_mtime, before);
    EXPECT_LE(info.st_mtime, time(nullptr));

    // The result is 0 or -1, not a bool as with the other operations here. A missing file is not
    // created, unlike with the touch command.
    EXPECT_EQ(KwTouchFile(dir.file("missing").c_str()), -1);
    EXPECT_FALSE(fileExists(dir.file("missing")));
}

TEST(KwRemovePermissions, ClearsOnlyTheGivenBits) {
    struct Case {
        mode_t mode;
        bool (*remove)(const char*);
        int bits;  // when remove is null
        mode_t expected;
    };
    // Each row clears bits from a known mode: 0644 without 0400 is 0244. In the row with 0170400,
    // the mask 07777 leaves 0400, so 0640 becomes 0240. Taking away a permission that is already
    // gone, as from 0444, still succeeds.
    const Case cases[] = {
        {0644, KwRemoveUserReadPermission, 0, 0244},
        {0644, KwRemoveUserWritePermission, 0, 0444},
        {0444, KwRemoveUserWritePermission, 0, 0444},
        {0755, nullptr, 0, 0755},
        {0777, nullptr, 0022, 0755},
        {0640, nullptr, 0170400, 0240},   // bits beyond 07777 are masked off
        {01777, nullptr, 0002, 01775},    // the sticky bit stays
    };
    TempDir dir;
    const std::string path = dir.file("entry");
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    for (const Case& c : cases) {
        // Set afresh for each row, so no row depends on what the one before it left.
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        bool removed = c.remove ? c.remove(path.c_str()) : KwRemovePermissions(path.c_str(), c.bits);
        EXPECT_TRUE(removed) << std::oct << c.mode;
        EXPECT_EQ(modeOf(path), c.expected) << std::oct << c.mode;
    }
}

// These functions report on standard error and take no message chain, so the stream is captured;
// the two calls give two identical lines.
TEST(KwRemovePermissions, MissingFileIsReported) {
    TempDir dir;
    const std::string path = dir.file("missing");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(KwRemovePermissions(path.c_str(), 0400));
    EXPECT_FALSE(KwRemoveUserWritePermission(path.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unable to stat file " + path + "\nUnable to stat file " + path + "\n");
}

// The child makes the files itself and so owns them, which shows that the owner's own bits were
// cleared. As root both opens would succeed whatever the mode.
TEST(KwRemovePermissions, TheOwnerIsDeniedAfterwards) {
    TempDir dir;
    testsupport::giveToUnprivilegedUser(dir.path());
    testsupport::expectInUnprivilegedChild([&] {
        const std::string unreadable = dir.file("unreadable"), unwritable = dir.file("unwritable");
        writeFile(unreadable, "secret");
        writeFile(unwritable, "kept");
        ASSERT_TRUE(KwRemoveUserReadPermission(unreadable.c_str()));
        ASSERT_TRUE(KwRemoveUserWritePermission(unwritable.c_str()));
        // Cleared before each open, so that EACCES cannot be left over from an earlier call.
        errno = 0;
        EXPECT_LT(open(unreadable.c_str(), O_RDONLY), 0);
        EXPECT_EQ(errno, EACCES);
        errno = 0;
        EXPECT_LT(open(unwritable.c_str(), O_WRONLY), 0);
        EXPECT_EQ(errno, EACCES);
        EXPECT_EQ(readFile(unwritable), "kept");
    });
}

TEST(KwRemovePermissions, AnotherUsersFileIsReported) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can make a file that belongs to someone else here";
    TempDir dir;
    testsupport::giveToUnprivilegedUser(dir.path());
    const std::string path = dir.file("roots");
    writeFile(path, "x");  // made after the hand-over: it stays root's
    // Fixes the mode whatever the file-creation mask is, so that the check after the child has a
    // definite value to compare with.
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    testsupport::expectInUnprivilegedChild([&] {
        testing::internal::CaptureStderr();
        // Only a file's owner or root may change its mode, so here the file can be looked up but
        // the change is refused.
        EXPECT_FALSE(KwRemoveUserReadPermission(path.c_str()));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to remove permission\n");
    });
    EXPECT_EQ(modeOf(path), 0644u);
}

namespace {

// Returns the number of failed checks, which becomes the child's exit status; 0 means that all
// three held.
int defaultModeInChild() {
    int failures = KwDefaultFileMode() == 0666 ? 0 : 1;
    KwSetDefaultFileMode(0600);
    failures += KwDefaultFileMode() == 0600 ? 0 : 1;
    // 0100755 is the mode of a regular file as stat gives it; only the 0755 part may come back.
    KwSetDefaultFileMode(0100755);  // a file type is no permission
    failures += KwDefaultFileMode() == 0755 ? 0 : 1;
    return failures;
}

}  // namespace

TEST(KwDefaultFileMode, StartsAt0666AndKeepsWhatIsSet) {
    // 438 is 0666 in decimal: 6 * 64 + 6 * 8 + 6. The child starts from a copy of this value, and
    // what it sets ends with it, so this process keeps the starting mode.
    EXPECT_EQ(KwDefaultFileMode(), 438);
    EXPECT_EXIT(std::exit(defaultModeInChild()), testing::ExitedWithCode(0), "");
}
