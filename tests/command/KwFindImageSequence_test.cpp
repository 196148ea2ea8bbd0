// The frame-sequence matcher over real temporary directories: numeric
// order, one frame per number, gaps, ranges and steps, and a pattern whose
// characters match only themselves.
#include <gtest/gtest.h>

#include "KwFindImageSequence.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "TestSupport.h"

using testsupport::TempDir;
using testsupport::writeFile;

namespace {

using Names = std::vector<std::string>;
using Numbers = std::vector<int>;

// One directory listing and one search over it. A first or last of -1 leaves that end of the range
// open. The names and numbers lists are the expected outputs, index for index, and an empty
// numbers list means the search must return 0.
struct Case {
    const char* what;
    Names files;
    const char* pattern;
    int first, last, step;
    Names names;
    Numbers numbers;
};

// In the step case, frames 1, 3, 7 and 8 with step 3 give 1 and 7: 7 is 1 + 2 * 3, while 3 and 8
// are not a multiple of 3 away from 1. In "a#1.jpg" the number is read from index 1 of the name,
// so the 1 written in the pattern belongs to it and a0051.jpg is frame 51. In "[abc]{1}#" the '#'
// stands at index 8, past the end of the two-character name a1, and the number comes out as 0.
const Case kCases[] = {
    {"numeric, not name order", {"img10.jpg", "img2.jpg", "img1.jpg"}, "img#.jpg", -1, -1, 1,
     {"img1.jpg", "img2.jpg", "img10.jpg"}, {1, 2, 10}},
    {"gaps stay gaps", {"f5.jpg", "f1.jpg", "f2.jpg"}, "f#.jpg", -1, -1, 1,
     {"f1.jpg", "f2.jpg", "f5.jpg"}, {1, 2, 5}},
    {"range and step", {"s1.j", "s2.j", "s3.j", "s4.j", "s5.j", "s6.j"}, "s#.j", 2, 4, 2,
     {"s2.j", "s4.j"}, {2, 4}},
    {"first only", {"s1.j", "s2.j", "s3.j"}, "s#.j", 2, -1, 1, {"s2.j", "s3.j"}, {2, 3}},
    {"last only", {"s1.j", "s2.j", "s3.j"}, "s#.j", -1, 2, 1, {"s1.j", "s2.j"}, {1, 2}},
    {"numbers between steps are skipped", {"s1.j", "s3.j", "s7.j", "s8.j"}, "s#.j", -1, -1, 3,
     {"s1.j", "s7.j"}, {1, 7}},
    {"match is case-sensitive", {"img1.jpg"}, "img#.JPG", -1, -1, 1, {}, {}},
    {"'*' matches only itself", {"a*3.jpg", "ab3.jpg"}, "a*#.jpg", -1, -1, 1, {"a*3.jpg"}, {3}},
    {"'.' matches only itself", {"img1xjpg", "img2.jpg"}, "img#.jpg", -1, -1, 1, {"img2.jpg"}, {2}},
    {"other specials match themselves", {"a(b)+$^?7.jpg", "abb7.jpg"}, "a(b)+$^?#.jpg", -1, -1, 1,
     {"a(b)+$^?7.jpg"}, {7}},
    {"backslash matches itself", {"a\\4.jpg", "a4.jpg"}, "a\\#.jpg", -1, -1, 1, {"a\\4.jpg"}, {4}},
    {"no trailing text", {"img12a.jpg", "img12.jpg.bak", "xim1.jpg"}, "img#.jpg", -1, -1, 1, {}, {}},
    {"at least one digit", {"img.jpg"}, "img#.jpg", -1, -1, 1, {}, {}},
    {"digits after the '#' count", {"a0051.jpg"}, "a#1.jpg", -1, -1, 1, {"a0051.jpg"}, {51}},
    {"leading zeros", {"img0042.jpg"}, "img#.jpg", -1, -1, 1, {"img0042.jpg"}, {42}},
    {"unbalanced '[' matches nothing", {"img1[.jpg", "img1.jpg"}, "img#[.jpg", -1, -1, 1, {}, {}},
    {"brackets keep their meaning", {"img12a.jpg", "img3c.jpg"}, "img#[ab].jpg", -1, -1, 1,
     {"img12a.jpg"}, {12}},
    // the digits are read where the '#' stands in the pattern, here past the name
    {"digit position past a short name", {"a1"}, "[abc]{1}#", -1, -1, 1, {"a1"}, {0}},
    {"empty directory", {}, "img#.jpg", -1, -1, 1, {}, {}},
};

// Copies the list into standard strings, so that one EXPECT_EQ compares length, order and content
// together and prints both lists when they differ.
Names toNames(KwArray<KwStr>& list) {
    Names names;
    for (int i = 0; i < list.size(); ++i) names.push_back(list[i].cStr());
    return names;
}

Numbers toNumbers(KwDArray<int>& list) {
    Numbers numbers;
    for (int i = 0; i < list.size(); ++i) numbers.push_back(list[i]);
    return numbers;
}

TEST(KwFindImageSequence, Cases) {
    for (const Case& c : kCases) {
        // A new directory for each case, because many cases share the pattern img#.jpg and would
        // otherwise match each other's files.
        TempDir dir;
        for (const std::string& name : c.files) writeFile(dir.file(name), "frame");
        KwDArray<KwStr> names;
        KwDArray<int> numbers;
        // Both outputs start with an entry that no case expects. It tells a list that was replaced
        // from one that was appended to, and an untouched list from an emptied one.
        names.append(KwStr("stale"));
        numbers.append(-7);
        int count = KwFindImageSequence(dir.path().c_str(), c.pattern, c.first, c.last, c.step,
                                        &names, &numbers);
        EXPECT_EQ(count, static_cast<int>(c.numbers.size())) << c.what;
        if (c.numbers.empty()) {  // untouched when nothing is taken
            EXPECT_EQ(toNames(names), Names{"stale"}) << c.what;
            // The comparison below would fail here: c.names is empty while the list still holds
            // its earlier entry.
            continue;
        }
        EXPECT_EQ(toNames(names), c.names) << c.what;
        EXPECT_EQ(toNumbers(numbers), c.numbers) << c.what;
    }
}

// Three of the names read as the number 1, and just one of them may be kept. Which one is left
// open, so the test accepts any of the three and fixes only the count and the numbers.
TEST(KwFindImageSequence, OneFramePerNumber) {
    TempDir dir;
    for (const char* name : {"img001.jpg", "img1.jpg", "img01.jpg", "img2.jpg"})
        writeFile(dir.file(name), "frame");
    KwDArray<KwStr> names;
    KwDArray<int> numbers;
    // Fatal on a wrong count, since names[0] and names[1] are read below.
    ASSERT_EQ(KwFindImageSequence(dir.path().c_str(), "img#.jpg", -1, -1, 1, &names, &numbers), 2);
    EXPECT_EQ(toNumbers(numbers), (Numbers{1, 2}));
    std::string one = names[0].cStr();
    EXPECT_TRUE(one == "img001.jpg" || one == "img1.jpg" || one == "img01.jpg") << one;
    EXPECT_EQ(std::string(names[1].cStr()), "img2.jpg");
}

TEST(KwFindImageSequence, DirectoriesAndNullOutputs) {
    TempDir dir;
    writeFile(dir.file("img2.jpg"), "frame");
    ASSERT_EQ(mkdir(dir.file("img1.jpg").c_str(), 0755), 0);  // taken like a file
    KwDArray<KwStr> names;
    EXPECT_EQ(KwFindImageSequence(dir.path().c_str(), "img#.jpg", -1, -1, 1, &names, nullptr), 2);
    EXPECT_EQ(toNames(names), (Names{"img1.jpg", "img2.jpg"}));
    // With both outputs null the search still counts the frames, so a caller can ask for the
    // number alone.
    EXPECT_EQ(KwFindImageSequence(dir.path().c_str(), "img#.jpg", -1, -1, 1, nullptr, nullptr), 2);
    EXPECT_EQ(KwFindImageSequence(dir.file("missing").c_str(), "img#.jpg", -1, -1, 1, &names,
                                  nullptr),
              0);
    // A range past every number empties the outputs.
    EXPECT_EQ(KwFindImageSequence(dir.path().c_str(), "img#.jpg", 5, -1, 1, &names, nullptr), 0);
    EXPECT_EQ(names.size(), 0);
}

// EXPECT_EXIT runs each search in a child process, so the exit with status 1 does not end the test
// program. The message is a regular expression matched against the child's stderr, and its anchors
// leave no room for any other output.
TEST(KwFindImageSequence, PatternErrorsEndTheProcess) {
    TempDir dir;
    writeFile(dir.file("img1.jpg"), "frame");
    const char* path = dir.path().c_str();
    struct Case { const char* pattern; const char* message; };
    const Case cases[] = {
        {"img.jpg", "^No '#' found in pattern\\.\n$"},
        {"", "^No '#' found in pattern\\.\n$"},
        {"img##.jpg", "^More than one '#' found in pattern\\.\n$"},
        {"a#b#c", "^More than one '#' found in pattern\\.\n$"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(KwFindImageSequence(path, c.pattern, -1, -1, 1, nullptr, nullptr),
                    ::testing::ExitedWithCode(1), c.message)
            << c.pattern;
    }
}

TEST(KwFindImageSequence, NumbersPast32BitsKeepTheirOrder) {
    TempDir dir;
    // Time-stamp numbers: narrowed to 32 bits they would wrap, sort out of
    // order and collide with small numbers.
    const Names files{"f4294967297.jpg", "f2147483648.jpg", "f1.jpg", "f2147483647.jpg",
                      "f20231031120001.jpg", "f4294967296.jpg", "f20231031120000.jpg"};
    for (const auto& name : files) writeFile(dir.file(name), "frame");
    KwDArray<KwStr> names;
    EXPECT_EQ(KwFindImageSequence(dir.path().c_str(), "f#.jpg", -1, -1, 1, &names, nullptr), 7);
    // Narrowed to 32 bits, 4294967297 would become 1 and collide with f1.jpg, 4294967296 would
    // become 0, and 2147483648 would turn negative and sort first. The order is checked through
    // the names because an int list cannot hold these numbers.
    EXPECT_EQ(toNames(names), (Names{"f1.jpg", "f2147483647.jpg", "f2147483648.jpg", "f4294967296.jpg",
                                     "f4294967297.jpg", "f20231031120000.jpg", "f20231031120001.jpg"}));
}

}  // namespace
