// Path texts: names, splitting, joining, absolute paths, the executable's
// path and the PATH search. A null expectation means the null string.
#include <gtest/gtest.h>

#include <Kw/files>
#include <Kw/messages>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "ScopedVariable.h"
#include "TestSupport.h"

using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Null-aware comparison of a result with an expectation (nullptr: null).
::testing::AssertionResult sameStr(const KwStr& got, const char* expected) {
    if (got == expected) return ::testing::AssertionSuccess();
    // The null check comes before the text is built, because making a std::string from a null
    // pointer is undefined.
    return ::testing::AssertionFailure()
           << "got " << (got.isNull() ? std::string("<null>") : "'" + std::string(got.cStr()) + "'")
           << ", expected "
           << (expected ? "'" + std::string(expected) + "'" : std::string("<null>"));
}

// One path with the results expected of both KwBaseName and KwDirName, so a row shows how the path
// is divided.
struct NameCase {
    const char* path;
    const char* base;
    const char* dir;
};

TEST(KwPaths, BaseAndDirName) {
    // One trailing slash is dropped when another separator comes before it: "a/b/" gives "b" and
    // "a", and "a//" becomes "a/", which splits into "" and "a". Without another separator the
    // slash stays, so "abc/" is its own base name and has no directory. A directory part that
    // would be empty becomes "/", as for "/a".
    const NameCase cases[] = {
        {nullptr, nullptr, nullptr},
        {"", nullptr, nullptr},
        {"/", "/", nullptr},
        {"abc", "abc", nullptr},
        {"abc/", "abc/", nullptr},
        {"/a", "a", "/"},
        {"//", "", "/"},
        {"a/b", "b", "a"},
        {"a/b/", "b", "a"},
        {"a//", "", "a"},
        {"a//b", "b", "a/"},
        {"a/b/c/", "c", "a/b"},
        {"a\\b", "b", "a"},
        {"\\a", "a", "/"},
        {"a\\b/c", "c", "a\\b"},       // a '/' anywhere wins over '\\'
        {"a/b\\c", "b\\c", "a"},
    };
    for (const NameCase& c : cases) {
        const char* shown = c.path ? c.path : "<null>";
        EXPECT_TRUE(sameStr(KwBaseName(c.path), c.base)) << "KwBaseName(" << shown << ")";
        EXPECT_TRUE(sameStr(KwDirName(c.path), c.dir)) << "KwDirName(" << shown << ")";
    }
}

TEST(KwPaths, SplitPath) {
    struct Case { const char* path; const char* dir; const char* stem; const char* ext; };
    // The last dot divides stem and extension, so "c.d.e" gives "c.d" and "e". No dot gives a null
    // extension, while a dot at the very end gives an empty one. After a backslash split the stem
    // keeps the backslash, as in "\\b".
    const Case cases[] = {
        {"/a/b/c.d.e", "/a/b", "c.d", "e"},
        {"/c.d", "/", "c", "d"},
        {"c", nullptr, "c", nullptr},
        {"x/", nullptr, "x/", nullptr},
        {"a\\b.c", "a", "\\b", "c"},
        {"name.tar.gz", nullptr, "name.tar", "gz"},
        {".rc", nullptr, "", "rc"},
        {"dir/.", "dir", "", ""},
        {"", nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // Starting from a text that is neither null nor expected shows that KwSplitPath writes all
        // three results, including those that come out null.
        KwStr dir("stale"), stem("stale"), ext("stale");
        KwSplitPath(c.path, &dir, &stem, &ext);
        EXPECT_TRUE(sameStr(dir, c.dir)) << "dir of '" << c.path << "'";
        EXPECT_TRUE(sameStr(stem, c.stem)) << "stem of '" << c.path << "'";
        EXPECT_TRUE(sameStr(ext, c.ext)) << "ext of '" << c.path << "'";
    }
    KwStr onlyExt;
    // A null pointer may be passed for a part the caller does not want.
    KwSplitPath("/a/b.c", nullptr, nullptr, &onlyExt);
    EXPECT_TRUE(sameStr(onlyExt, "c"));
}

TEST(KwPaths, JoinPath) {
    struct Case { const char* dir; const char* name; const char* joined; };
    // A slash goes in unless the directory already ends in one. The name is not looked at, so "/a"
    // with "/b" gives two slashes, and an empty name still leaves "a/".
    const Case cases[] = {
        {"/a/", "b", "/a/b"},
        {"/a", "b", "/a/b"},
        {"/a", "/b", "/a//b"},
        {"a", "", "a/"},
    };
    for (const Case& c : cases) EXPECT_TRUE(sameStr(KwJoinPath(c.dir, c.name), c.joined));
    // KwJoinPathParts also puts the dot between the stem and the extension.
    EXPECT_TRUE(sameStr(KwJoinPathParts("/x", "clip", "wav"), "/x/clip.wav"));
    EXPECT_TRUE(KwIsAbsolutePath("/a"));
    EXPECT_FALSE(KwIsAbsolutePath("a/b"));
    EXPECT_FALSE(KwIsAbsolutePath(""));
}

TEST(KwPaths, AbsolutePathAgainstAbsoluteBase) {
    struct Case { const char* path; const char* base; const char* absolute; };
    // Worked through for "b/./c/../d" against "/x": b is appended, "." is dropped, ".." takes c
    // away again and d is appended, giving "/x/b/d". An absolute path ignores the base. From
    // "/x/y" two steps up reach "/", and a third gives null.
    const Case cases[] = {
        {"b/./c/../d", "/x", "/x/b/d"},
        {"/", "/anything", "/"},
        {"..", "/", nullptr},          // the root has no parent
        {"/..", "/x", nullptr},
        {"/../a", "/x", nullptr},      // and nothing can hang below it
        {"/../../a/b", "/x", nullptr},
        {"a/", "/x/", "/x/a"},
        {"/x//a/", "/y", "/x/a"},
        {".", "/x/y", "/x/y"},
        {"../..", "/x/y", "/"},
        {"../../..", "/x/y", nullptr},
        {"../z", "/x/y", "/x/z"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(sameStr(KwAbsolutePath(c.path, c.base), c.absolute))
            << c.path << " against " << c.base;
    }
}

// Runs each test in a fresh working directory and goes back afterwards.
class KwPathsInTempDir : public ::testing::Test {
protected:
    void SetUp() override {
        // The old directory must be saved before the change, or there would be no way back. The
        // new one is asked of getcwd instead of being taken from _dir, because getcwd gives a path
        // without symbolic links, which may differ from the one used to enter.
        ASSERT_NE(getcwd(_previous, sizeof _previous), nullptr);
        ASSERT_EQ(chdir(_dir.path().c_str()), 0);
        ASSERT_NE(getcwd(_cwd, sizeof _cwd), nullptr);
    }
    // TearDown runs before the fixture's members are destroyed, so the process has left the
    // directory by the time _dir goes.
    void TearDown() override { ASSERT_EQ(chdir(_previous), 0); }

    std::string cwd() const { return _cwd; }

    TempDir _dir;

private:
    char _previous[PATH_MAX];
    char _cwd[PATH_MAX];
};

TEST_F(KwPathsInTempDir, AbsolutePathAgainstWorkingDirectory) {
    // Nothing named "a" exists in the fresh directory, so "a/.." must be worked out on the text
    // alone.
    EXPECT_TRUE(sameStr(KwAbsolutePath("a/../b"), (cwd() + "/b").c_str()));
    EXPECT_TRUE(sameStr(KwCurrentDirectory(nullptr), cwd().c_str()));
    KwMessageChain chain;
    EXPECT_TRUE(sameStr(KwAbsolutePath("c", &chain), (cwd() + "/c").c_str()));
    EXPECT_FALSE(chain.hasMessages());
}

TEST_F(KwPathsInTempDir, RelativeBaseIsTakenAgainstWorkingDirectory) {
    // The base is made absolute first and the path is applied to it afterwards: "../b" on
    // "rel/sub" drops "sub" and ends at "rel/b" under the working directory.
    EXPECT_TRUE(sameStr(KwAbsolutePath("b", "rel"), (cwd() + "/rel/b").c_str()));
    EXPECT_TRUE(sameStr(KwAbsolutePath("../b", "rel/sub"), (cwd() + "/rel/b").c_str()));
    EXPECT_TRUE(sameStr(KwAbsolutePath("/abs", "rel"), "/abs"));
}

TEST_F(KwPathsInTempDir, ChainAlreadyHoldingAnErrorGivesNull) {
    KwMessageChain chain;
    // The path and base are good by themselves, so only the error already in the chain can cause
    // the null result. A caller that reuses a chain must expect this.
    chain.addError(KwStr("earlier failure"));
    EXPECT_TRUE(KwAbsolutePath("a", "/x", &chain).isNull());
}

TEST_F(KwPathsInTempDir, LostWorkingDirectory) {
    ASSERT_EQ(mkdir("gone", 0700), 0);
    ASSERT_EQ(chdir("gone"), 0);
    // Removing the directory the process stands in makes getcwd fail from here on. The full path
    // is used because the working directory is the one being removed.
    ASSERT_EQ(rmdir((_dir.path() + "/gone").c_str()), 0);

    KwMessageChain chain;
    EXPECT_TRUE(KwAbsolutePath("a", &chain).isNull());
    ASSERT_TRUE(chain.hasError());
    // The newest message tells what was asked for, and the older one behind it tells the cause.
    EXPECT_EQ(chain.newest()->text(), "Unable to determine absolute path for \"a\".");
    ASSERT_TRUE(chain.newest()->hasOlder());
    EXPECT_EQ(chain.newest()->older()->text(),
              "Could not get absolute path of current working directory.\n");

    // Without a chain to take the message, the failure is written to stderr and ends the process
    // with status 1, so the call is made in a child.
    EXPECT_EXIT(KwCurrentDirectory(nullptr), ::testing::ExitedWithCode(1),
                "^Could not get absolute path of current working directory\\.\n$");
}

TEST(KwPaths, ExecutablePath) {
    char expected[PATH_MAX] = {};
    // readlink adds no closing zero. The zeroed array and the byte held back by "- 1" supply it.
    ASSERT_GT(readlink("/proc/self/exe", expected, sizeof expected - 1), 0);
    EXPECT_TRUE(sameStr(KwExecutablePath(), expected));  // longer than the first try of 10
    EXPECT_STREQ(KwTempDirectory(), "/var/tmp");
}

TEST(KwSearchPath, FindsFirstExecutableAndSkipsEmptyEntries) {
    TempDir first, second;
    writeFile(first.file("tool"), "not executable");
    writeFile(second.file("tool"), "#!/bin/sh\n");
    ASSERT_EQ(chmod(second.file("tool").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(first.file("subdir").c_str(), 0755), 0);  // a directory is no program

    // The doubled colon makes the empty entry between the two directories. The search must pass
    // over the "tool" in the first one, which lacks execute permission, and find the second.
    testenv::ScopedVariable path("PATH", first.path() + "::" + second.path());
    EXPECT_TRUE(sameStr(KwSearchPathForExecutable("tool"), second.file("tool").c_str()));
    EXPECT_TRUE(KwSearchPathForExecutable("subdir").isNull());
    EXPECT_TRUE(KwSearchPathForExecutable("missing").isNull());

    // The same name was found a moment ago, so null here comes from the missing variable alone.
    unsetenv("PATH");
    EXPECT_TRUE(KwSearchPathForExecutable("tool").isNull());
}

}  // namespace
