// The Tcl script finder over a map-backed environment, settings of the
// test's own, a fixed executable and an existence test that records what
// it is asked; then the process form over a temporary tree.
#include <Kw/scriptfinder>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>
#include <utility>
#include <string>
#include <vector>

#include "AppDirsSettings.h"
#include "MapEnv.h"
#include "ScopedVariable.h"
#include "StrTexts.h"
#include "TestSupport.h"

using strtest::text;
using strtest::texts;
using testenv::MapEnv;
using testenv::Vars;

namespace {

using Paths = std::vector<std::string>;

// Its fixed path is where the "/opt/app/lib/tcl" entry of the default search path comes from: the
// program's bin directory is exchanged for lib/tcl.
class FixedExecutable : public KwTclScriptFinder::ExecutableFinder {
public:
    KwStr executablePath() override { return "/opt/app/bin/prog"; }
};

// Answers true for the paths it is given and keeps every question.
class RecordingChecker : public KwTclScriptFinder::ExistenceChecker {
public:
    explicit RecordingChecker(std::set<std::string> existing) : _existing(std::move(existing)) {}
    // The question is noted before it is answered, so paths that do not exist are recorded too and
    // the order of asking can be checked.
    bool exists(const KwStr& path) override {
        asked.push_back(path.cStr());
        return _existing.count(path.cStr()) > 0;
    }
    Paths asked;

private:
    std::set<std::string> _existing;
};

// Members are built in the order they are declared. The context is made from settings and env, and
// the finder points to the context and the executable, so those must come first. These pointers
// lead into the object itself, which makes a copied Finder refer to the one it was copied from.
struct Finder {
    explicit Finder(const Vars& vars, const KwStr& dataDir = KwStr()) : env(vars) {
        // Runs after the context has been built, so the tests rely on the data directory being
        // looked up when a search path is asked for.
        settings.data = dataDir;
    }
    MapEnv env;
    testenv::AppDirsSettings settings;
    KwAppDirs context = settings.over(&env);
    FixedExecutable executable;
    KwTclScriptFinder finder{&context, &executable, "s"};
};

// A variable that is set but empty gives no entries at all, and the defaults apply only when it is
// not set. A '/' written at the end of an entry stays, while one at the end of a substituted value
// goes, so "$HOME/tcl" does not become "/home/u//tcl". Unset names are left as written.
TEST(KwTclScriptFinder, SearchPath) {
    struct Case {
        const char* name;
        Vars env;
        KwStr dataDir;
        Paths searchPath;
    } cases[] = {
        {"two entries", {{"VORSK_TCL", "/a:/b/"}}, KwStr(), {"/a", "/b/"}},
        {"empty entries", {{"VORSK_TCL", ":/a::"}}, KwStr(), {"/a"}},
        {"set but empty", {{"VORSK_TCL", ""}}, KwStr(), {}},
        {"values lose their trailing '/'",
         {{"VORSK_TCL", "$HOME/tcl"}, {"HOME", "/home/u/"}}, KwStr(), {"/home/u/tcl"}},
        {"the context's directories and unset names",
         {{"VORSK_TCL", "$VORSK_DIR/s:$UNSET/x"}, {"VORSK_DIR", "/b/"}}, KwStr(),
         {"/b/s", "$UNSET/x"}},
        {"defaults", {{"VORSK_DIR", "/b/"}}, "/w/", {"/w/tcl", "/b/lib/tcl", "/opt/app/lib/tcl"}},
        {"default data directory", {{"VORSK_DIR", "/b"}}, KwStr(),
         {"/b/workspace/default/tcl", "/b/lib/tcl", "/opt/app/lib/tcl"}},
    };
    for (const Case& c : cases) {
        Finder f(c.env, c.dataDir);
        EXPECT_EQ(texts(f.finder.searchPath()), c.searchPath) << c.name;
    }
}

// Asking for the default search path has a side effect: the data directory it works out is also
// written to the environment. The returned path itself is of no interest here.
TEST(KwTclScriptFinder, DefaultSearchPathResolvesTheDataDirectoryWithItsExports) {
    Finder f(Vars{{"VORSK_DIR", "/b"}});
    f.finder.searchPath();
    EXPECT_EQ(f.env.vars["VORSK_DATA_DIR"], "/b/workspace/default");
}

TEST(KwTclScriptFinder, CandidatesInOrder) {
    Finder f(Vars{{"VORSK_TCL", "/a:/b/"}});
    EXPECT_EQ(texts(f.finder.candidates("x")), (Paths{"/a/s/x", "/a/x", "/b/s/x", "/b/x"}));
    f.finder.setTryUpperCase(true);
    // The directory list keeps "/b/" as it was written, but joining a name to it adds no second
    // '/'. The upper-case directory comes directly after the lower-case one and before the bare
    // entry.
    EXPECT_EQ(texts(f.finder.candidateDirs()), (Paths{"/a/s", "/a/S", "/a", "/b/s", "/b/S", "/b/"}));
    EXPECT_EQ(texts(f.finder.candidates("x")),
              (Paths{"/a/s/x", "/a/S/x", "/a/x", "/b/s/x", "/b/S/x", "/b/x"}));
}

TEST(KwTclScriptFinder, FindAsksInOrderUpToTheFirstThatExists) {
    struct Case {
        std::set<std::string> existing;
        const char* found;
        // The exact list of questions shows where the search stopped. In the first row "/b/x"
        // exists as well but is never asked for, because "/b/S/x" comes before it.
        Paths asked;
    } cases[] = {
        {{"/b/S/x", "/b/x"}, "/b/S/x", {"/a/s/x", "/a/S/x", "/a/x", "/b/s/x", "/b/S/x"}},
        {{"/a/s/x", "/a/x"}, "/a/s/x", {"/a/s/x"}},
        {{}, "(null)", {"/a/s/x", "/a/S/x", "/a/x", "/b/s/x", "/b/S/x", "/b/x"}},
    };
    for (const Case& c : cases) {
        Finder f(Vars{{"VORSK_TCL", "/a:/b"}});
        f.finder.setTryUpperCase(true);
        RecordingChecker checker(c.existing);
        EXPECT_EQ(text(f.finder.find("x", checker)), c.found);
        EXPECT_EQ(checker.asked, c.asked);
    }
}

// Only the upper-case directory is created, so the second lookup fails only on a file system that
// tells "lib" from "LIB". The last lookup falls through to the bare entry "one".
TEST(KwFindTclScript, FindsOnTheFileSystem) {
    testsupport::TempDir dir;
    ASSERT_EQ(mkdir(dir.file("one").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("two").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("two/LIB").c_str(), 0755), 0);
    testsupport::writeFile(dir.file("two/LIB/x.tcl"), "");
    ASSERT_EQ(mkdir(dir.file("one/pkg").c_str(), 0755), 0);
    testenv::ScopedVariable path("VORSK_TCL", dir.file("one") + ":" + dir.file("two"));

    EXPECT_EQ(text(KwFindTclScript("x.tcl", "lib", true)), dir.file("two/LIB/x.tcl"));
    EXPECT_EQ(text(KwFindTclScript("x.tcl", "lib", false)), "(null)");
    EXPECT_EQ(text(KwFindTclScript("pkg", "lib", false)), dir.file("one/pkg"));  // a directory
}

}  // namespace
