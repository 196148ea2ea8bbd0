// File tests and the readable/writable checks, whose message texts and
// order are what users see. Permission denials are checked in a child that
// runs without the rights of root.
#include <gtest/gtest.h>

#include <Kw/files>
#include <Kw/messages>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "FileFixtures.h"
#include "TestSupport.h"
#include "Unprivileged.h"

using testsupport::TempDir;
using testsupport::writeFile;

using filefixtures::makeSocket;
using filefixtures::setModificationTime;

namespace {

// The chain's texts, newest first.
std::vector<std::string> texts(const KwMessageChain& chain) {
    std::vector<std::string> result;
    // The walk starts at the newest message, so the expected lists below read in reverse order of
    // adding. Each message must also be an error, so a warning or note on the chain fails the test
    // even if its text fits.
    for (const KwMessage* m = chain.newest(); m; m = m->older()) {
        EXPECT_TRUE(m->isError());
        result.push_back(m->text().cStr());
    }
    return result;
}

using Texts = std::vector<std::string>;

class KwFileChecks : public ::testing::Test {
protected:
    void SetUp() override {
        // The five bytes are what the size check for "plain" expects, so a change of this text
        // changes that number too.
        writeFile(file("plain"), "12345");
        ASSERT_EQ(mkdir(file("dir").c_str(), 0755), 0);
    }
    std::string file(const std::string& name) const { return _dir.file(name); }

    TempDir _dir;
};

TEST_F(KwFileChecks, AccessAndTypeTests) {
    ASSERT_EQ(mkfifo(file("fifo").c_str(), 0644), 0);
    makeSocket(file("sock"));
    // The script line is ten bytes with its newline, which is the size expected for "tool" below.
    writeFile(file("tool"), "#!/bin/sh\n");
    ASSERT_EQ(chmod(file("tool").c_str(), 0755), 0);
    // The target is relative and is resolved from the directory holding the link, so it leads to
    // the fixture's own dir.
    ASSERT_EQ(symlink("dir", file("dirlink").c_str()), 0);

    struct Case {
        const char* name;
        bool exists, isDirectory, isFifo, isExecutableFile;
        // A size of -1 means that the size is not checked, since that of a directory depends on
        // the file system. A missing file is expected to give 0, the same as the fifo, so the size
        // alone does not tell whether a path exists.
        long size;
    };
    const Case cases[] = {
        {"plain", true, false, false, false, 5},
        {"dir", true, true, false, false, -1},
        {"dirlink", true, true, false, false, -1},   // links are followed
        {"fifo", true, false, true, false, 0},
        {"sock", true, false, false, false, 0},      // not a directory
        {"tool", true, false, false, true, 10},
        {"missing", false, false, false, false, 0},
    };
    for (const Case& c : cases) {
        std::string path = file(c.name);
        EXPECT_EQ(KwFileExists(path.c_str()), c.exists) << c.name;
        EXPECT_EQ(KwIsDirectory(path.c_str()), c.isDirectory) << c.name;
        EXPECT_EQ(KwIsFifo(path.c_str()), c.isFifo) << c.name;
        // The directory has mode 0755 and so carries execute bits, yet it must give false: the
        // test asks for a file as well as for the permission.
        EXPECT_EQ(KwIsExecutableFile(path.c_str()), c.isExecutableFile) << c.name;
        if (c.size >= 0) {
            EXPECT_EQ(KwFileSize(path.c_str()), c.size) << c.name;
        }
    }
    EXPECT_TRUE(KwFileReadable(file("plain").c_str()));
    EXPECT_TRUE(KwFileWritable(file("plain").c_str()));
    EXPECT_TRUE(KwFileExecutable(file("tool").c_str()));
    EXPECT_FALSE(KwFileExecutable(file("plain").c_str()));
    FILE* opened = KwOpenFile(file("plain").c_str(), "r");
    ASSERT_NE(opened, nullptr);
    std::fclose(opened);
}

TEST_F(KwFileChecks, CompressedVariantsAndModificationTime) {
    writeFile(file("x.gz"), "g");
    writeFile(file("x.Z"), "z");
    // Each file gets a time of its own, so the time returned below tells which of them was
    // consulted.
    setModificationTime(file("x.gz"), 1000000);
    setModificationTime(file("x.Z"), 2000000);
    setModificationTime(file("plain"), 3000000);

    EXPECT_EQ(KwFindCompressedVariant(file("x").c_str()), file("x.gz").c_str());  // .gz wins
    // There is no file named "x" itself. With true the lookup goes on to x.gz and returns its
    // time; with false it stops at the plain name and returns 0.
    EXPECT_EQ(KwFileModificationTime(file("x").c_str(), true), 1000000);
    EXPECT_EQ(KwFileModificationTime(file("x").c_str(), false), 0);
    // Once x.gz is gone, the same call has to fall back to x.Z, hence 2000000.
    ASSERT_EQ(unlink(file("x.gz").c_str()), 0);
    EXPECT_EQ(KwFileModificationTime(file("x").c_str(), true), 2000000);
    EXPECT_EQ(KwFileModificationTime(file("plain").c_str(), true), 3000000);
    // When neither variant exists the path comes back unchanged, so the result is no proof that a
    // file is there.
    EXPECT_EQ(KwFindCompressedVariant(file("none").c_str()), file("none").c_str());
}

TEST(KwFileSuffixes, StripCompressionSuffix) {
    struct Case { const char* path; const char* stripped; const char* suffix; };  // "?": untouched
    const Case cases[] = {
        {"a.Z", "a", ".Z"},
        {"a.gz", "a", ".gz"},
        {".gz", "", ".gz"},
        {"ab", "ab", "?"},
        {"a.tgz", "a.tgz", nullptr},
    };
    for (const Case& c : cases) {
        // The "?" placed here tells three outcomes apart: a suffix was stored, null was stored as
        // for "a.tgz", or the argument was left alone as for "ab". The path comes back whole in
        // both of the latter cases.
        KwStr suffix("?");
        EXPECT_EQ(KwStripCompressionSuffix(c.path, &suffix), c.stripped) << c.path;
        EXPECT_EQ(suffix, c.suffix) << c.path;
    }
}

TEST(KwFileSuffixes, HasKnownSuffix) {
    struct Case { const char* path; bool known; const char* suffix; };  // "?": untouched
    // The suffix is reported without its dot, whereas KwStripCompressionSuffix stores it with the
    // dot. A name that is nothing but a suffix does not count here, so ".gz" is refused, although
    // the strip function turns it into an empty path.
    const Case cases[] = {
        {"x.Z", true, "Z"},     {"x.gz", true, "gz"}, {"x.jpeg", true, "jpeg"},
        {"x.jpg", false, "?"},  {".gz", false, "?"},  {".Z", false, "?"},
        {".jpeg", false, "?"},
    };
    for (const Case& c : cases) {
        KwStr suffix("?");
        EXPECT_EQ(KwHasKnownSuffix(c.path, &suffix), c.known) << c.path;
        EXPECT_EQ(suffix, c.suffix) << c.path;
    }
    // A caller that needs just the answer may pass null for the suffix.
    EXPECT_TRUE(KwHasKnownSuffix("a.gz", nullptr));
}

TEST_F(KwFileChecks, Readable) {
    std::string missing = file("missing");
    std::string dir = file("dir");
    struct Case { std::string path; bool ok; Texts messages; };
    // The texts are listed newest first, so for a missing file the cause "File does not exist."
    // was added before the line naming the path. A directory gives a single message.
    const Case cases[] = {
        {file("plain"), true, {}},
        {missing, false, {"Unable to open \"" + missing + "\".", "File does not exist."}},
        {dir, false, {dir + " is a directory."}},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh chain, because messages pile up and earlier ones would appear in
        // the comparison.
        KwMessageChain chain;
        EXPECT_EQ(KwCheckReadable(c.path.c_str(), &chain), c.ok) << c.path;
        EXPECT_EQ(texts(chain), c.messages) << c.path;
    }
}

TEST_F(KwFileChecks, ReadableWithoutPermission) {
    std::string locked = file("locked");
    writeFile(locked, "x");
    // The files are handed over first because the chmod in the child works only for their owner.
    // The child is needed because root can read a file whatever its mode.
    testsupport::giveToUnprivilegedUser(_dir.path());
    testsupport::expectInUnprivilegedChild([&] {
        ASSERT_EQ(chmod(locked.c_str(), 0), 0);
        KwMessageChain chain;
        EXPECT_FALSE(KwCheckReadable(locked.c_str(), &chain));
        EXPECT_EQ(texts(chain), (Texts{"Unable to read \"" + locked + "\".",
                                       "Insufficient access to read file.  Check permissions."}));
    });
}

TEST_F(KwFileChecks, ReadableOntoGlobalChain) {
    // Without a chain argument the messages go to the global one, which other code shares. It is
    // emptied first so that the count covers this call alone, again between the two calls, as the
    // second count would otherwise be 4, and at the end for the tests that follow.
    kwGlobalMessages.clear();
    EXPECT_FALSE(KwCheckReadable(file("missing").c_str()));
    EXPECT_EQ(texts(kwGlobalMessages).size(), 2u);
    kwGlobalMessages.clear();
    EXPECT_FALSE(KwCheckWritable(file("dir").c_str()));
    EXPECT_EQ(texts(kwGlobalMessages).size(), 2u);
    kwGlobalMessages.clear();
}

TEST_F(KwFileChecks, Writable) {
    std::string dir = file("dir");
    // Several levels are missing here, and the message is expected to name the file's direct
    // parent, no/such/dir, rather than the first level that is absent.
    std::string orphan = file("no/such/dir/out.mov");
    struct Case { std::string path; bool ok; Texts messages; };
    const Case cases[] = {
        {file("plain"), true, {}},
        {file("new.mov"), true, {}},
        {dir, false, {"File \"" + dir + "\" is unwritable.", "File is a directory."}},
        {orphan, false,
         {"File \"" + orphan + "\" is unwritable.",
          "Parent directory \"" + file("no/such/dir") + "\" does not exist."}},
    };
    for (const Case& c : cases) {
        KwMessageChain chain;
        EXPECT_EQ(KwCheckWritable(c.path.c_str(), &chain), c.ok) << c.path;
        EXPECT_EQ(texts(chain), c.messages) << c.path;
    }
    EXPECT_FALSE(testsupport::fileExists(file("new.mov")));  // nothing is created
}

TEST_F(KwFileChecks, WritableWithoutPermission) {
    std::string locked = file("locked");
    writeFile(locked, "x");
    std::string inLocked = file("dir/out.mov");
    testsupport::giveToUnprivilegedUser(_dir.path());
    testsupport::expectInUnprivilegedChild([&] {
        // The two modes lead to two different answers. The existing file is judged by its own
        // mode, 0444, while out.mov does not exist yet and is judged by whether its directory, now
        // 0555, allows a new entry.
        ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
        ASSERT_EQ(chmod(file("dir").c_str(), 0555), 0);

        KwMessageChain chain;
        EXPECT_FALSE(KwCheckWritable(locked.c_str(), &chain));
        EXPECT_EQ(texts(chain),
                  (Texts{"File \"" + locked + "\" is unwritable.",
                         "Insufficient access to write to existing file.  Check permissions."}));
        // Without this the two messages of the first check would follow the new ones in the list.
        chain.clear();
        EXPECT_FALSE(KwCheckWritable(inLocked.c_str(), &chain));
        EXPECT_EQ(texts(chain), (Texts{"File \"" + inLocked + "\" is unwritable.",
                                       "Insufficient access to create file in \"" + file("dir") +
                                           "\".  Check permissions."}));
    });
}

// Bare names are judged in the working directory, which each case changes
// only in its child.
using KwFileChecksInWorkingDirectory = KwFileChecks;

// The alias gives these tests a suite name of their own, while SetUp and _dir stay those of
// KwFileChecks.
TEST_F(KwFileChecksInWorkingDirectory, BareNameInUnwritableWorkingDirectory) {
    testsupport::giveToUnprivilegedUser(_dir.path());
    testsupport::expectInUnprivilegedChild([&] {
        ASSERT_EQ(chdir(file("dir").c_str()), 0);
        KwMessageChain chain;
        // The first check passes while the directory is still writable, so the later refusal comes
        // from the chmod alone. It must also add no message, since the chain is used again without
        // clearing and exactly two texts are expected.
        EXPECT_TRUE(KwCheckWritable("out.mov", &chain));

        // The expected text uses the path getcwd reports, which can differ from file("dir") when a
        // part of the temporary path is a symbolic link.
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        ASSERT_EQ(chmod(".", 0555), 0);
        EXPECT_FALSE(KwCheckWritable("out.mov", &chain));
        EXPECT_EQ(texts(chain), (Texts{"File \"out.mov\" is unwritable.",
                                       "Insufficient access to create file in \"" +
                                           std::string(cwd) + "\".  Check permissions."}));
    });
}

TEST_F(KwFileChecksInWorkingDirectory, BareNameWhenWorkingDirectoryIsGone) {
    testsupport::giveToUnprivilegedUser(_dir.path());
    testsupport::expectInUnprivilegedChild([&] {
        // The directory is made inside the child, so it belongs to the unprivileged user, who may
        // then change its mode and remove it.
        ASSERT_EQ(mkdir(file("gone").c_str(), 0755), 0);
        ASSERT_EQ(chdir(file("gone").c_str()), 0);
        ASSERT_EQ(chmod(".", 0555), 0);
        // Removing a directory needs write permission on its parent, not on itself, so mode 0555
        // does not stop this. The process keeps the removed directory as its working directory,
        // and "." still leads to it.
        ASSERT_EQ(rmdir(file("gone").c_str()), 0);
        // getcwd fails now; the parent is taken as ".".
        KwMessageChain chain;
        EXPECT_FALSE(KwCheckWritable("out.mov", &chain));
        EXPECT_EQ(texts(chain),
                  (Texts{"File \"out.mov\" is unwritable.",
                         "Insufficient access to create file in \".\".  Check permissions."}));
    });
}

}  // namespace
