// Listing, searching and removing directories against temporary fixtures
// holding files, a subdirectory, a hidden file, a socket, a dangling link
// and a link to a directory outside the fixture.
#include <gtest/gtest.h>

#include <Kw/directory>

#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "FileFixtures.h"
#include "TestSupport.h"
#include "Unprivileged.h"

using testsupport::fileExists;
using testsupport::TempDir;
using testsupport::writeFile;

using filefixtures::makeSocket;
using filefixtures::setModificationTime;

namespace {

using Names = std::vector<std::string>;
using NameSet = std::set<std::string>;

// Order and duplicates are kept here, so tests of sorting compare this form; toSet drops both and
// suits listings whose order is not fixed.
Names toNames(const KwArray<KwStr>& list) {
    Names names;
    for (int i = 0; i < list.size(); ++i) names.push_back(list[i].cStr());
    return names;
}

NameSet toSet(const KwArray<KwStr>& list) {
    Names names = toNames(list);
    return NameSet(names.begin(), names.end());
}

// The array starts with a stale entry, so a listing that appended to the old content instead of
// replacing it would fail the comparisons in the callers.
Names list(const std::string& dir, int keep, int sortBy, const char* glob) {
    KwDArray<KwStr> out;
    out.append(KwStr("stale"));
    EXPECT_EQ(KwListDirectory(&out, dir.c_str(), keep, sortBy, glob), &out);
    return toNames(out);
}

// A failed ASSERT in a helper leaves only the helper; the failure is recorded, but the calling
// test goes on.
void makeDir(const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path; }
void makeLink(const std::string& target, const std::string& path) {
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
}

class KwDirectory : public ::testing::Test {
protected:
    // The root gets seven entries, and sub holds one more. The tests below count on exactly this
    // set, so a new entry here changes their expected lists and the total in the search test.
    void SetUp() override {
        writeFile(_outside.file("kept.so"), "must survive");
        writeFile(_fixture.file("a.so"), "");
        writeFile(_fixture.file("b.txt"), "");
        writeFile(_fixture.file(".hidden"), "");
        makeDir(_fixture.file("sub"));
        writeFile(_fixture.file("sub/c.so"), "");
        makeSocket(_fixture.file("sock"));
        makeLink("nowhere", _fixture.file("dangling"));
        makeLink(_outside.path(), _fixture.file("outside"));
    }
    const std::string& root() const { return _fixture.path(); }

    // This directory lies apart from the fixture and is reached from there only through the link
    // "outside". Its file kept.so shows whether a search or a removal went through that link.
    TempDir _outside;
    TempDir _fixture;
};

TEST_F(KwDirectory, KeepModesAndGlobs) {
    struct Case { int keep; const char* glob; NameSet expected; };
    // A glob may hold alternatives split by a bar: "s*|o*" matches sub, sock and outside, and
    // keeping directories then drops sock. In "?.*" one character must stand before the dot, so
    // a.so and b.txt match while .hidden does not.
    const Case cases[] = {
        {kwKeepAll, nullptr, {"a.so", "b.txt", ".hidden", "sub", "sock", "dangling", "outside"}},
        // stat fails on the dangling link: it counts as a file
        {kwKeepFiles, nullptr, {"a.so", "b.txt", ".hidden", "sock", "dangling"}},
        // stat follows the link to the outside directory
        {kwKeepDirectories, nullptr, {"sub", "outside"}},
        // with a glob, entries that do not exist for access() drop out
        {kwKeepAll, "*", {"a.so", "b.txt", ".hidden", "sub", "sock", "outside"}},
        {kwKeepFiles, "*", {"a.so", "b.txt", ".hidden", "sock"}},
        {kwKeepFiles, "*.so", {"a.so"}},
        {kwKeepDirectories, "*.so", {}},
        {kwKeepDirectories, "s*|o*", {"sub", "outside"}},
        {kwKeepFiles, "d*", {}},
        {kwKeepAll, "?.*", {"a.so", "b.txt"}},
    };
    for (const Case& c : cases) {
        // Without sorting the order is left open, so the names are compared as a set; the size
        // check after it catches duplicates, which a set would hide.
        Names got = list(root(), c.keep, kwSortNone, c.glob);
        EXPECT_EQ(NameSet(got.begin(), got.end()), c.expected)
            << "keep " << c.keep << " glob " << (c.glob ? c.glob : "<none>");
        EXPECT_EQ(got.size(), c.expected.size());
    }
}

TEST_F(KwDirectory, SortByName) {
    // Names are ordered by their bytes, and '.' comes before the letters, which puts .hidden
    // first.
    EXPECT_EQ(list(root(), kwKeepAll, kwSortByName, nullptr),
              (Names{".hidden", "a.so", "b.txt", "dangling", "outside", "sock", "sub"}));
    // A trailing slash on the directory makes no difference. The glob drops the dangling link, and
    // keeping files drops sub and outside.
    EXPECT_EQ(list(root() + "/", kwKeepFiles, kwSortByName, "*"),
              (Names{".hidden", "a.so", "b.txt", "sock"}));
}

TEST(KwDirectoryListing, SortByTimeNewestFirst) {
    TempDir dir;
    // The times are set explicitly, because files written in quick succession could carry equal
    // stamps. The order of creation matches neither the expected order nor its reverse.
    const std::pair<const char*, time_t> files[] = {
        {"old", 1000}, {"newest", 5000}, {"middle", 3000}, {"older", 2000}, {"newer", 4000}};
    for (const auto& [name, time] : files) {
        writeFile(dir.file(name), "");
        setModificationTime(dir.file(name), time);
    }
    EXPECT_EQ(list(dir.path(), kwKeepAll, kwSortByTime, nullptr),
              (Names{"newest", "newer", "middle", "older", "old"}));
}

TEST(KwDirectoryListing, MissingDirectoryListsEmpty) {
    TempDir dir;
    // The helper's stale entry must be gone here too, so a directory that cannot be listed still
    // empties the output array.
    EXPECT_TRUE(list(dir.file("missing"), kwKeepAll, kwSortByName, "*").empty());
    EXPECT_TRUE(list(dir.path(), kwKeepAll, kwSortByName, nullptr).empty());
}

TEST(KwDirectoryListing, UnknownSortAborts) {
    TempDir dir;
    writeFile(dir.file("x"), "");
    KwDArray<KwStr> out;
    // The call runs in a child process, so its abort does not end the test program; the pattern is
    // matched against what the child writes to stderr.
    EXPECT_DEATH(KwListDirectory(&out, dir.path().c_str(), kwKeepAll, 7, nullptr),
                 "Unknown sort by type\\.");
}

TEST_F(KwDirectory, FilterListingOverGivenNames) {
    KwDArray<KwStr> names;
    // The names are handed in rather than read from disk, and vanished.so does not exist there.
    // With the glob it drops out, along with sub as a directory and b.txt by its suffix. Without a
    // glob, and keeping everything, all four come back in the given order.
    for (const char* name : {"sub", "a.so", "vanished.so", "b.txt"}) names.append(KwStr(name));
    KwDArray<KwStr> out;
    KwFilterListing(&out, root().c_str(), names, kwKeepFiles, kwSortByName, "*.so");
    EXPECT_EQ(toNames(out), (Names{"a.so"}));
    KwFilterListing(&out, root().c_str(), names, kwKeepAll, kwSortNone, nullptr);
    EXPECT_EQ(toNames(out), (Names{"sub", "a.so", "vanished.so", "b.txt"}));
}

TEST_F(KwDirectory, FindFilesNeverFollowsLinks) {
    makeDir(_fixture.file("sub/deeper"));
    writeFile(_fixture.file("sub/deeper/d.so"), "");
    makeLink("..", _fixture.file("sub/deeper/loop"));  // would recurse forever if followed
    std::string r = root() + "/";

    KwArray<KwStr> so = KwFindFiles(root().c_str(), "*.so", kwFindOnlyFiles);
    // Results are paths that begin with the searched root, not bare names as in a listing.
    EXPECT_EQ(toSet(so), (NameSet{r + "a.so", r + "sub/c.so", r + "sub/deeper/d.so"}));

    KwArray<KwStr> everything = KwFindFiles(root().c_str(), "*", kwFindFilesAndDirectories);
    NameSet all = toSet(everything);
    EXPECT_EQ(all.count(r + "outside"), 1u);        // listed as a link ...
    EXPECT_EQ(all.count(r + "outside/kept.so"), 0u);  // ... and not entered
    EXPECT_EQ(all.count(r + "sub/deeper/loop"), 1u);
    // The seven entries of the fixture's root plus sub/c.so, sub/deeper, sub/deeper/d.so and
    // sub/deeper/loop make 11. The dangling link is among them, although a listing with the glob
    // "*" leaves it out.
    EXPECT_EQ(all.size(), 11u);

    Names dirs = toNames(KwFindFiles(root().c_str(), "*", kwFindOnlyDirectories));
    // The links outside and loop lead to directories but do not count as such here, unlike in
    // KwListDirectory, which follows them with stat.
    ASSERT_EQ(NameSet(dirs.begin(), dirs.end()), (NameSet{r + "sub", r + "sub/deeper"}));
    EXPECT_EQ(dirs, (Names{r + "sub/deeper", r + "sub"}));  // sub-directories first

    // A root that is a plain file, or that does not exist, gives an empty result rather than an
    // error.
    EXPECT_EQ(KwFindFiles(_fixture.file("a.so").c_str(), "*", kwFindFilesAndDirectories).size(), 0);
    EXPECT_EQ(KwFindFiles(_fixture.file("missing").c_str(), "*", kwFindFilesAndDirectories).size(),
              0);
}

TEST_F(KwDirectory, RemoveTreeRemovesLinksNotTheirTargets) {
    // This link leads from sub back to the root of the tree, so a removal that followed links
    // would enter the tree again. The fixture's link to the outside directory covers the other
    // danger, the loss of files beyond the tree.
    makeLink("..", _fixture.file("sub/loop"));
    EXPECT_TRUE(KwRemoveTree(root().c_str()));
    EXPECT_FALSE(fileExists(root()));
    EXPECT_TRUE(fileExists(_outside.file("kept.so")));
}

TEST(KwRemoveTree, RefusesWhatIsNoDirectory) {
    TempDir dir;
    writeFile(dir.file("file"), "x");
    makeDir(dir.file("target"));
    writeFile(dir.file("target/inside"), "x");
    makeLink(dir.file("target"), dir.file("link"));

    EXPECT_FALSE(KwRemoveTree(dir.file("file").c_str()));
    EXPECT_TRUE(fileExists(dir.file("file")));
    EXPECT_FALSE(KwRemoveTree(dir.file("link").c_str()));   // a link is no directory here
    EXPECT_TRUE(fileExists(dir.file("target/inside")));
    EXPECT_FALSE(KwRemoveTree(dir.file("missing").c_str()));

    // The refusals above concern the kind of path, not its content: an empty real directory is
    // removed like a full one.
    makeDir(dir.file("empty"));
    EXPECT_TRUE(KwRemoveTree(dir.file("empty").c_str()));
    EXPECT_FALSE(fileExists(dir.file("empty")));
}

TEST(KwRemoveTree, StopsAtWhatItCannotRemove) {
    TempDir dir;
    makeDir(dir.file("tree"));
    makeDir(dir.file("tree/locked"));
    writeFile(dir.file("tree/locked/file"), "x");
    // Only the owner may change a file's mode, so the tree is handed over before the child calls
    // chmod.
    testsupport::giveToUnprivilegedUser(dir.path());
    testsupport::expectInUnprivilegedChild([&] {
        // Deleting a file needs write permission on its directory. Mode 0555 takes that away from
        // locked, so its file stays and the removal has to report failure. Root would pass over
        // the mode, hence the unprivileged child.
        ASSERT_EQ(chmod(dir.file("tree/locked").c_str(), 0555), 0);
        EXPECT_FALSE(KwRemoveTree(dir.file("tree").c_str()));
        EXPECT_TRUE(fileExists(dir.file("tree/locked/file")));
    });
}

}  // namespace
