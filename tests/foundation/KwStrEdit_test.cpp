// KwStr searching, in-place editing and substrings: the results of each
// operation, and that none of them disturbs another handle on the buffer.
#include <gtest/gtest.h>

#include <Kw/str>

#include <climits>
#include <cstring>
#include <string>

#include "KwStrProbe.h"

namespace {

// Positions count from 0, but findNth counts occurrences from 1: the a's of "banana" sit at 1, 3
// and 5, so the second is at 3 and a fourth does not exist.
TEST(KwStrSearch, FindsPositions)
{
    KwStr banana("banana");
    int pos = -1;
    EXPECT_TRUE(banana.find("nan", &pos));
    EXPECT_EQ(pos, 2);
    EXPECT_FALSE(banana.find("nab", &pos));
    EXPECT_TRUE(banana.find('n', &pos));
    EXPECT_EQ(pos, 2);
    // The terminator counts as a match for find, at the position equal to the length. findLast
    // below does not find it in an empty string.
    EXPECT_TRUE(banana.find('\0', &pos));
    EXPECT_EQ(pos, 6);
    EXPECT_TRUE(banana.findNth('a', 2, &pos));
    EXPECT_EQ(pos, 3);
    EXPECT_FALSE(banana.findNth('a', 4, &pos));
    EXPECT_TRUE(banana.findLast('b', &pos));
    EXPECT_EQ(pos, 0);
    EXPECT_TRUE(banana.find("ana"));  // no position wanted
    EXPECT_FALSE(KwStr("").findLast('\0', &pos));
    EXPECT_EQ(banana.lastIndexOf('a'), 5);
    // An absent character gives INT_MAX, not -1, so callers must not test for a negative result.
    EXPECT_EQ(KwStr("abc").lastIndexOf('x'), INT_MAX);
    EXPECT_EQ(banana.count('a'), 3);
    EXPECT_EQ(banana.count('z'), 0);

    // A suffix handle searches only its visible text.
    KwStr tail = banana.right(3);
    // The tail is "ana". Its 'n' is at 4 in "banana" and at 1 counted from the visible start, 4 -
    // 3. The 'b' before the offset must not be counted.
    EXPECT_TRUE(tail.find('n', &pos));
    EXPECT_EQ(pos, 1);
    EXPECT_EQ(tail.count('b'), 0);
}

// The comparison is case-sensitive, an empty tail fits every text, and a tail longer than the text
// fails.
TEST(KwStrSearch, EndsWith)
{
    struct Case {
        const char* text;
        const char* tail;
        bool ends;
    } cases[] = {
        {"image.jpg", ".jpg", true}, {"image.jpg", ".JPG", false}, {"abc", "", true},
        {"abc", "abcd", false},      {"abc", "abc", true},         {"", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KwStr(c.text).endsWith(KwStr(c.tail)), c.ends) << c.text << " " << c.tail;
}

// One row drives three tests: on a fresh string, on a copy of another handle, and on a suffix
// handle. A new row is therefore checked in all three situations.
struct EditCase {
    const char* name;
    const char* before;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*edit)(KwStr&);
    const char* after;
};

// Ranges are a start and a count: removeRange(1, 4) turns "abcdef" into "aef". The pad calls take
// the number of characters to add, so padLeft(3, '0') makes "0007" of "7", whereas setWidth takes
// the final length and appendPadded the width of the added piece. replaceAll goes from left to
// right and does not search its own insertions: "aa" by "b" turns "aaa" into "ba", and "a" by "aa"
// comes to an end. Case changes leave bytes outside ASCII as they are.
const EditCase kEdits[] = {
    {"stripLeading", " \t\n ab ", [](KwStr& s) { s.stripLeading(); }, "ab "},
    {"stripLeading keeps line breaks", " \t\r\n x", [](KwStr& s) { s.stripLeading(true); }, "\r\n x"},
    {"stripLeading nothing", "ab", [](KwStr& s) { s.stripLeading(); }, "ab"},
    {"stripTrailing", "ab \n\t\r", [](KwStr& s) { s.stripTrailing(); }, "ab"},
    {"stripTrailing all", "   ", [](KwStr& s) { s.stripTrailing(); }, ""},
    {"removeWhite", " a b\t\tc\n", [](KwStr& s) { s.removeWhite(); }, "abc"},
    {"removeAt", "abcd", [](KwStr& s) { s.removeAt(1); }, "acd"},
    {"removeRange", "abcdef", [](KwStr& s) { s.removeRange(1, 4); }, "aef"},
    {"removeFirst", "abcbc", [](KwStr& s) { s.removeFirst("bc"); }, "abc"},
    {"removeFirst absent", "abc", [](KwStr& s) { s.removeFirst("x"); }, "abc"},
    {"replace growing", "abcd", [](KwStr& s) { s.replace(1, 2, "XYZ"); }, "aXYZd"},
    {"replace shrinking", "abcdefgh", [](KwStr& s) { s.replace(1, 5, "-"); }, "a-gh"},
    {"replace same", "abcd", [](KwStr& s) { s.replace(0, 2, "xy"); }, "xycd"},
    {"replace by nothing", "abcd", [](KwStr& s) { s.replace(1, 2, ""); }, "ad"},
    {"replaceFirst same length", "a.b.c", [](KwStr& s) { s.replaceFirst(".", "/"); }, "a/b.c"},
    {"replaceFirst other length", "a.b.c", [](KwStr& s) { s.replaceFirst(".", "::"); }, "a::b.c"},
    {"replaceFirst absent", "abc", [](KwStr& s) { s.replaceFirst("x", "y"); }, "abc"},
    {"replaceAll longer", "aba", [](KwStr& s) { s.replaceAll("a", "aa"); }, "aabaa"},
    {"replaceAll same length", "abab", [](KwStr& s) { s.replaceAll("ab", "xy"); }, "xyxy"},
    {"replaceAll shorter", "abcb", [](KwStr& s) { s.replaceAll("b", ""); }, "ac"},
    {"replaceAll overlapping", "aaa", [](KwStr& s) { s.replaceAll("aa", "b"); }, "ba"},
    {"replaceAll glob", "*.so", [](KwStr& s) { s.replaceAll("*", ".*"); }, ".*.so"},
    {"replaceAll empty from", "abc", [](KwStr& s) { s.replaceAll("", "x"); }, "abc"},
    {"padLeft", "7", [](KwStr& s) { s.padLeft(3, '0'); }, "0007"},
    {"padLeft none", "7", [](KwStr& s) { s.padLeft(0, '0'); }, "7"},
    {"padRight", "ab", [](KwStr& s) { s.padRight(2, '.'); }, "ab.."},
    {"padRight negative", "ab", [](KwStr& s) { s.padRight(-1, '.'); }, "ab"},
    {"setWidth cuts", "abc", [](KwStr& s) { s.setWidth(2); }, "ab"},
    {"setWidth fills", "abc", [](KwStr& s) { s.setWidth(5); }, "abc  "},
    {"setWidth zero", "abc", [](KwStr& s) { s.setWidth(0); }, ""},
    {"appendPadded cut", "..", [](KwStr& s) { s.appendPadded("xyz", 2); }, "..xy"},
    {"appendPadded filled", "..", [](KwStr& s) { s.appendPadded("x", 3); }, "..x  "},
    {"toUpper", "aBc1-z\xe9", [](KwStr& s) { s.toUpper(); }, "ABC1-Z\xe9"},
    {"toLower", "AbC1-Z\xc9", [](KwStr& s) { s.toLower(); }, "abc1-z\xc9"},
};

TEST(KwStrEdit, EditsGiveTheirResults)
{
    for (const EditCase& c : kEdits) {
        KwStr s(c.before);
        c.edit(s);
        EXPECT_EQ(s, c.after) << c.name;
        // The length is checked apart from the text, to catch an edit that changes the characters
        // but leaves a stale length behind.
        EXPECT_EQ(s.length(), static_cast<long>(strlen(c.after))) << c.name;
    }
}

// Original and copy start from the same buffer, so an edit has to detach the copy before writing.
// An edit that wrote in place would show up in the original.
TEST(KwStrEdit, EditsLeaveAnotherHandleIntact)
{
    for (const EditCase& c : kEdits) {
        KwStr original(c.before);
        KwStr copy = original;
        c.edit(copy);
        EXPECT_EQ(copy, c.after) << c.name;
        EXPECT_EQ(original, c.before) << c.name;
    }
}

TEST(KwStrEdit, EditsWorkOnASuffixHandle)
{
    // The same edits on a string whose visible text starts at an offset.
    for (const EditCase& c : kEdits) {
        KwStr s(std::string("0123456789012").append(c.before).c_str());
        // Assigns the string a part of its own text: 13 filler characters are skipped and the
        // row's text remains.
        s.assign(s.cStr() + 13, static_cast<int>(strlen(c.before)));
        // Makes sure that the assignment moved the offset. Had it copied the text to the start of
        // a buffer, the loop would just repeat the plain case.
        ASSERT_EQ(KwStrProbe::offset(s), 13);
        c.edit(s);
        EXPECT_EQ(s, c.after) << c.name;
    }
}

TEST(KwStrEdit, TextFromTheOwnBufferIsCopiedFirst)
{
    KwStr s("abcd");
    // Replaces "a" by "bcd", which lies in the very buffer being edited. Moving the tail before
    // the replacement is saved would change the source while it is being read.
    s.replace(0, 1, s.cStr() + 1);
    EXPECT_EQ(s, "bcdbcd");

    KwStr t("yxa");
    // Both arguments point into t. The 'a' at position 2 becomes "yxa", which gives "yx" + "yxa".
    t.replaceAll(t.cStr() + 2, t.cStr());  // "a" by "yxa"
    EXPECT_EQ(t, "yxyxa");
}

// Three leading spaces are dropped by raising the offset to 3. The same record shows that no text
// was copied.
TEST(KwStrEdit, FrontStrippingMovesOnlyTheOffset)
{
    KwStr s("   word and more text");
    const KwStr_LocalData* record = KwStrProbe::record(s);
    s.stripLeading();
    EXPECT_EQ(s, "word and more text");
    EXPECT_EQ(KwStrProbe::record(s), record);
    EXPECT_EQ(KwStrProbe::offset(s), 3);
}

// There is no character to change here, yet the copy gets its own record and gives up its share of
// the old one, whose count is back to 1.
TEST(KwStrEdit, CaseChangesUnshareEvenAnEmptyString)
{
    KwStr empty("");
    KwStr copy = empty;
    copy.toUpper();
    EXPECT_NE(KwStrProbe::record(copy), KwStrProbe::record(empty));
    EXPECT_EQ(KwStrProbe::refCount(empty), 1);
}

// The families differ when asked for more than there is: left and mid fill with spaces up to the
// requested length, while right and sub shorten the request. So mid(1, 4) is "bc  " but sub(1, 10)
// is "bc". A mid length of 0 gives the whole text.
TEST(KwStrSub, Substrings)
{
    KwStr abc("abc");
    struct Case {
        const char* name;
        KwStr result;
        const char* expected;
    } cases[] = {
        {"left shorter", abc.left(5), "abc  "},
        {"left", abc.left(2), "ab"},
        {"right", abc.right(2), "bc"},
        {"right 0", abc.right(0), ""},
        {"right beyond the length", abc.right(10), "abc"},
        {"dropLeft", abc.dropLeft(1), "bc"},
        {"dropLeft all", abc.dropLeft(5), ""},
        {"dropRight", abc.dropRight(1), "ab"},
        {"dropRight all", abc.dropRight(3), ""},
        {"dropRight beyond the length", abc.dropRight(5), ""},
        {"mid without length", abc.mid(1, 0), "abc"},
        {"mid beyond the end", abc.mid(5, 2), "  "},
        {"mid", abc.mid(1, 1), "b"},
        {"mid filled", abc.mid(1, 4), "bc  "},
        {"sub lowered", abc.sub(1, 10), "bc"},
        {"sub at the end", abc.sub(3, 1), ""},
        {"sub", abc.sub(0, 2), "ab"},
        {"without", abc.without(1, 1), "ac"},
    };
    for (const Case& c : cases) {
        // An empty result such as right(0) must be an empty string and not a null handle, which
        // comparing the text alone might not reveal.
        EXPECT_FALSE(c.result.isNull()) << c.name;
        EXPECT_EQ(c.result, c.expected) << c.name;
    }
    EXPECT_EQ(abc, "abc");
}

// A suffix ends at the same terminator as its source, so it can share the record with offset 6 - 2
// = 4.
TEST(KwStrSub, RightSharesTheBuffer)
{
    KwStr s("abcdef");
    KwStr tail = s.right(2);
    EXPECT_EQ(KwStrProbe::record(tail), KwStrProbe::record(s));
    EXPECT_EQ(KwStrProbe::offset(tail), 4);

    KwStr shared = s;
    // A prefix needs a terminator after "ab". Writing it into the shared buffer would cut s short,
    // which the check on s would catch.
    KwStr cut = shared.left(2);
    EXPECT_EQ(cut, "ab");
    EXPECT_EQ(s, "abcdef");
}

}  // namespace
