// Finding programs along the application's directories and PATH, and
// starting them in the background: a stand-in program records what it was
// given, so that every word is seen to arrive as it was written and no
// shell to run any of it. PATH is changed for one test at a time and put
// back; the base directory only in a child.
#include <Kw/appfinder>

#include <Kw/files>
#include <Kw/kinddirs>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "RecordingProgram.h"
#include "ScopedVariable.h"
#include "StrTexts.h"
#include "TestSupport.h"
#include "ForkedChild.h"

using strtest::text;
using strtest::texts;
using testenv::ScopedVariable;
using testsupport::RecordingProgram;
using testsupport::TempDir;

namespace {

using Lines = std::vector<std::string>;

// Sets the mode with chmod after the write, so the umask has no say in it. A failed ASSERT_EQ
// returns from this helper only; the calling test goes on.
void writeProgram(const std::string& path, const std::string& text, mode_t mode) {
    testsupport::writeFile(path, text);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

// Cuts the path at its last slash, so "/x/y/test" gives "/x/y" with no slash at the end. The path
// has to contain a slash, because erase throws when rfind finds none.
std::string executableDir() {
    std::string path = text(KwExecutablePath());
    return path.erase(path.rfind('/'));
}

TEST(KwSplitSearchPath, PiecesWithoutTheEmptyOnes) {
    struct Case {
        KwStr path;
        Lines pieces;
    } cases[] = {
        {"/a:/b/", {"/a", "/b/"}},
        {":/a::/b:", {"/a", "/b"}},
        {"/only", {"/only"}},
        {"::", {}},
        {"", {}},
        {KwStr(), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(texts(KwSplitSearchPath(c.path)), c.pieces) << text(c.path);
}

// The colons around the directory in PATH make empty entries, which must be skipped rather than
// taken as the current directory.
TEST(KwFindInPath, OnlyExecutableFilesAlongTheNonEmptyEntries) {
    TempDir dir;
    writeProgram(dir.file("tool"), "#!/bin/sh\n", 0755);
    writeProgram(dir.file("plain"), "data\n", 0644);
    ScopedVariable path("PATH", ":" + dir.path() + "::");

    // The marker text shows whether a failed lookup writes to the result. It has to be set again
    // after the hit, which overwrote it.
    KwStr found = "untouched";
    EXPECT_TRUE(KwFindInPath("tool", &found));
    EXPECT_EQ(text(found), dir.file("tool"));
    found = "untouched";
    EXPECT_FALSE(KwFindInPath("plain", &found));
    EXPECT_FALSE(KwFindInPath("missing", &found));
    EXPECT_EQ(text(found), "untouched");
    EXPECT_TRUE(KwFindInPath("tool", nullptr));

    // An entry that already ends in a slash must not give a second one: the result is the same
    // path as before.
    ScopedVariable withSlash("PATH", dir.path() + "/");
    EXPECT_TRUE(KwFindInPath("tool", &found));
    EXPECT_EQ(text(found), dir.file("tool"));

    // An undefined PATH simply means not found here, whereas KwFindAppDir ends the process over it
    // (see PathIsRequired).
    ScopedVariable unset("PATH", nullptr);
    EXPECT_FALSE(KwFindInPath("tool", &found));
}

// "tool" lies both in the base's bin and on PATH, so the answer shows which is searched first.
// "other" lies on PATH only and shows that the search goes on to there.
TEST(KwFindAppDir, ApplicationDirectoriesBeforePath) {
    TempDir base, onPath;
    ASSERT_EQ(mkdir(base.file("bin").c_str(), 0755), 0);
    for (const std::string& dir : {base.file("bin"), onPath.path()})
        writeProgram(dir + "/tool", "", 0644);  // existence is all that counts
    writeProgram(onPath.file("other"), "", 0644);
    ScopedVariable path("PATH", "::/nonexistent:" + onPath.path() + ":");

    testsupport::expectInChild([&] {
        KwSetAppBaseDir(base.path().c_str());
        // The base's entry ends in a slash and the executable's does not. KwFindAppPath must cope
        // with both forms and put exactly one slash before the name.
        EXPECT_EQ(texts(KwAppSearchDirs()), (Lines{base.file("bin/"), executableDir()}));
        EXPECT_EQ(text(KwFindAppDir("tool")), base.file("bin/"));
        EXPECT_EQ(text(KwFindAppPath("tool")), base.file("bin/tool"));
        EXPECT_EQ(text(KwFindAppDir("other")), onPath.path());
        EXPECT_EQ(text(KwFindAppPath("other")), onPath.file("other"));
    });
}

// Looks for the test program's own file name. As PATH leads nowhere, the hit has to come from the
// application's directories.
TEST(KwFindAppDir, BesideTheRunningExecutable) {
    std::string self = text(KwBaseName(KwExecutablePath().cStr()));
    ScopedVariable path("PATH", "/nonexistent");
    EXPECT_EQ(text(KwFindAppDir(self.c_str())), executableDir());
}

TEST(KwFindAppDir, NotFoundListsEveryDirectoryTried) {
    ScopedVariable path("PATH", ":/p1::/p2/:");
    testsupport::expectInChild([&] {
        KwSetAppBaseDir("/nonexistent-base");
        testing::internal::CaptureStderr();
        EXPECT_EQ(text(KwFindAppPath("absent-tool")), "(null)");
        // The whole text is compared, so the order counts too: base, executable, then the PATH
        // entries as they were written. Of ":/p1::/p2/:" only "/p1" and "/p2/" are left.
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Couldn't find application absent-tool\n"
                  "  looked in /nonexistent-base/bin/\n"
                  "  looked in " + executableDir() + "\n"
                  "  looked in /p1\n"
                  "  looked in /p2/\n");
    });
}

// EXPECT_EXIT runs the call in a child process, so the exit does not end the test run. The
// anchored pattern allows no other output on standard error.
TEST(KwFindAppDir, PathIsRequired) {
    ScopedVariable path("PATH", nullptr);
    EXPECT_EXIT(KwFindAppDir("absent-tool"), testing::ExitedWithCode(1),
                "^Environment variable 'PATH' not defined\\.\n$");
}

class KwLaunchAppTest : public ::testing::Test {
protected:
    // Leaves nothing to wait for: the program is no child of this process.
    void launch(const std::string& commandLine) {
        testing::internal::CaptureStderr();
        KwLaunchApp(commandLine.c_str());
        errors = testing::internal::GetCapturedStderr();
        // WNOHANG keeps the call from blocking. A positive result is the id of a finished child
        // that nobody has collected, and -1 means that there is no child at all.
        EXPECT_LE(waitpid(-1, nullptr, WNOHANG), 0) << "a child is left to be waited for";
    }

    // The order of these members matters: path is initialised from dir, so dir must be declared
    // first. Destruction runs the other way, so PATH is dealt with before the directory.
    TempDir dir;
    ScopedVariable path{"PATH", dir.path()};
    std::string errors;
};

TEST_F(KwLaunchAppTest, StartsTheProgramWithTheWordsAsArguments) {
    RecordingProgram tool(dir.path(), dir.path(), "tool");
    launch("tool -x 1");
    EXPECT_EQ(tool.awaitRecord(), (Lines{dir.file("tool"), "-x", "1"}));
    EXPECT_EQ(errors, "");
}

TEST_F(KwLaunchAppTest, WordsSplitAtBlanksTabsAndLineEnds) {
    RecordingProgram tool(dir.path(), dir.path(), "tool");
    launch("  tool\t-x \r\n 1 ");
    EXPECT_EQ(tool.awaitRecord(), (Lines{dir.file("tool"), "-x", "1"}));
}

TEST_F(KwLaunchAppTest, NoShellRunsAnyWordOrTheDirectory) {
    std::string marker = dir.file("marker");
    // A PATH entry full of shell syntax is only a directory's name.
    std::string oddDir = dir.file("bin dir;$(x)`y`|z");
    ASSERT_EQ(mkdir(oddDir.c_str(), 0755), 0);
    // Hides the fixture's PATH for the rest of this test. The odd name may hold any shell
    // character but a colon, which would split it into two entries.
    ScopedVariable oddPath("PATH", oddDir);
    // Quotes and brackets do not group anything: "$(/usr/bin/touch M)" arrives as the two words
    // "$(/usr/bin/touch" and "M)". The full path of touch matters, since a shell would not find it
    // on this PATH and the marker would be missing for the wrong reason.
    struct Case {
        std::string commandLine;
        Lines arguments;
    } cases[] = {
        {"tool ;/usr/bin/touch " + marker, {";/usr/bin/touch", marker}},
        {"tool $(/usr/bin/touch " + marker + ")", {"$(/usr/bin/touch", marker + ")"}},
        {"tool `/usr/bin/touch " + marker + "` |x &&y >" + marker,
         {"`/usr/bin/touch", marker + "`", "|x", "&&y", ">" + marker}},
    };
    for (const Case& c : cases) {
        RecordingProgram tool(oddDir, dir.path(), "tool");
        launch(c.commandLine);
        Lines expected = c.arguments;
        expected.insert(expected.begin(), oddDir + "/tool");
        EXPECT_EQ(tool.awaitRecord(), expected) << c.commandLine;
        EXPECT_FALSE(testsupport::fileExists(marker)) << c.commandLine;
        // Each round records under the same directory and program name, so the old record must go
        // before the next round waits for its own.
        unlink(tool.record.c_str());
    }
}

// Both files are found, since existence is enough for the search, but neither can be executed:
// "data" lacks the execute permission and "orphan" names an interpreter that does not exist. The
// report repeats the command line as given, not the path found.
TEST_F(KwLaunchAppTest, ProgramThatCannotBeStartedIsReported) {
    writeProgram(dir.file("data"), "not a program\n", 0644);
    writeProgram(dir.file("orphan"), "#!/nonexistent/interpreter\n", 0755);
    for (const char* commandLine : {"data -x", "orphan -x 1"}) {
        launch(commandLine);
        EXPECT_EQ(errors, std::string("Couldn't execute ") + commandLine + "\n");
    }
}

TEST_F(KwLaunchAppTest, ProgramNotFoundStartsNothing) {
    launch("absent-tool -x");
    // rfind with position 0 tests only the start of the text, because the list of directories that
    // follows depends on where the test runs.
    EXPECT_EQ(errors.rfind("Couldn't find application absent-tool\n", 0), 0u) << errors;
    EXPECT_EQ(errors.find("Couldn't execute"), std::string::npos) << errors;
}

// With PATH undefined, a search for a program would end this process with exit code 1, so coming
// back from launch proves that none was made.
TEST_F(KwLaunchAppTest, CommandLineWithoutWordsStartsNothing) {
    ScopedVariable unset("PATH", nullptr);  // not even looked for
    for (const char* commandLine : {"", " \t\r\n"}) {
        launch(commandLine);
        EXPECT_EQ(errors, "");
    }
}

}  // namespace
